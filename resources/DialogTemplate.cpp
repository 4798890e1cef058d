#include "resources/DialogTemplate.h"

namespace quillon {

const DialogTemplate* FindDialogTemplate(int) { return nullptr; }

} // namespace quillon
