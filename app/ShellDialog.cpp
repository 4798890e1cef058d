#include "app/ShellDialog.h"

#include "resources/Ids.h"

#include <QDialog>
#include <QPushButton>

namespace quillon {

TemplateControls BuildShellDialog(QDialog& dialog, int templateId) {
    TemplateControls controls(dialog, templateId);
    controls.Build();
    if (controls.HasControl(IDOK)) {
        QObject::connect(controls.FindControl<QPushButton>(IDOK), &QPushButton::clicked, &dialog,
                         &QDialog::accept);
    }
    if (controls.HasControl(IDCANCEL)) {
        QObject::connect(controls.FindControl<QPushButton>(IDCANCEL), &QPushButton::clicked,
                         &dialog, &QDialog::reject);
    }
    return controls;
}

int RunModal(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace quillon
