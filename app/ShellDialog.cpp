#include "app/ShellDialog.h"

#include "resources/Ids.h"

#include <QAbstractButton>
#include <QDialog>

namespace quillon {

namespace {

QAbstractButton* ButtonOf(const DialogControls& controls, int id) {
    const auto control = controls.find(id);
    return control == controls.end() ? nullptr : qobject_cast<QAbstractButton*>(control->second);
}

} // namespace

DialogControls BuildShellDialog(QDialog& dialog, int templateId) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(templateId);
    if (!dialogTemplate) {
        return {};
    }
    DialogControls controls = BuildDialog(&dialog, *dialogTemplate);
    if (auto* ok = ButtonOf(controls, IDOK)) {
        QObject::connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    }
    if (auto* cancel = ButtonOf(controls, IDCANCEL)) {
        QObject::connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    }
    return controls;
}

int RunModal(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace quillon
