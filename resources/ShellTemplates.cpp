#include "resources/DialogTemplate.h"

namespace quillon {

std::span<const DialogTemplate> ShellDialogTemplates() { return {}; }

} // namespace quillon
