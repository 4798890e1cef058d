#include "app/TemplateControls.h"

#include <cstdio>

namespace quillon {

TemplateControls::TemplateControls(QWidget& owner, int templateId)
    : m_owner(&owner), m_templateId(templateId) {}

bool TemplateControls::Build() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_templateId);
    if (!dialogTemplate) {
        std::fprintf(stderr, "quillon: dialog template %d not found\n", m_templateId);
        return false;
    }
    m_controls = BuildDialog(m_owner, *dialogTemplate);
    m_bBuilt = true;
    return true;
}

QWidget* TemplateControls::Lookup(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// One line per failed look-up, so a template and the code that uses it cannot drift apart
// unnoticed.
void TemplateControls::ReportMissing(int id, const QWidget* found,
                                     const QMetaObject& wanted) const {
    if (found) {
        std::fprintf(stderr, "quillon: dialog template %d: control %d is a %s, not a %s\n",
                     m_templateId, id, found->metaObject()->className(), wanted.className());
    } else {
        std::fprintf(stderr, "quillon: dialog template %d: no control %d (wanted a %s)\n",
                     m_templateId, id, wanted.className());
    }
}

} // namespace quillon
