#include "app/ShellDialog.h"

#include "resources/Ids.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QWindow>

namespace quillon {

namespace {

// The active window when it is a main window, else the first main window on screen.
QWidget* ShownMainWindow() {
    QWidget* active = QApplication::activeWindow();
    if (qobject_cast<QMainWindow*>(active)) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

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

void AttachToMainWindow(QDialog& dialog) {
    QWidget* main = ShownMainWindow();
    if (dialog.parentWidget() || !main) {
        return;
    }
    dialog.winId(); // creates the dialog's window, so that it can name its owner
    if (QWindow* window = dialog.windowHandle()) {
        window->setTransientParent(main->windowHandle());
    }
    dialog.move(main->frameGeometry().center() - dialog.rect().center());
}

int RunModal(QDialog& dialog) {
    AttachToMainWindow(dialog);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace quillon
