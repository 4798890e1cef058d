#include "resources/DialogTemplate.h"

namespace quillon {

const DialogTemplate* FindDialogTemplate(int id) {
    for (auto templates : {SettingsDialogTemplates(), ShellDialogTemplates()}) {
        for (const DialogTemplate& t : templates) {
            if (t.id == id) {
                return &t;
            }
        }
    }
    return nullptr;
}

} // namespace quillon
