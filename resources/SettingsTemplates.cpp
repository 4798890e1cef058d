#include "resources/DialogTemplate.h"

namespace quillon {

std::span<const DialogTemplate> SettingsDialogTemplates() { return {}; }

} // namespace quillon
