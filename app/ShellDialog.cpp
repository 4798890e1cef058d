#include "app/ShellDialog.h"

#include "resources/Ids.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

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

// The widths of the frame the window manager draws around the main window; a dialog's is taken
// to be the same, since its own is drawn only once it is shown.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// The nearest position of `frame` wholly within `area`; a frame larger than the area keeps its
// top-left corner (the title bar) within it.
QPoint KeptWithin(const QRect& frame, const QRect& area) {
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

// The screen's area that windows may use (without panels and task bars) where the main window is.
QRect AvailableArea(const QWidget& main) {
    const QScreen* screen = QGuiApplication::screenAt(main.frameGeometry().center());
    if (screen == nullptr) {
        screen = main.screen();
    }
    return screen ? screen->availableGeometry() : QRect();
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
    // Centred on the main window, then moved as little as keeps the whole frame on the screen: a
    // small main window near a corner would leave the title bar off it.
    const QMargins margins = FrameMargins(*main);
    QRect frame = QRect(QPoint(), dialog.size()).marginsAdded(margins);
    frame.moveCenter(main->frameGeometry().center());
    const QRect area = AvailableArea(*main);
    const QPoint corner = area.isEmpty() ? frame.topLeft() : KeptWithin(frame, area);
    // The client area's place, not the frame's: window managers agree on where a window goes
    // that asks to stay where it is put, and differ on where its frame goes.
    dialog.setGeometry(QRect(corner + QPoint(margins.left(), margins.top()), dialog.size()));
}

int RunModal(QDialog& dialog) {
    AttachToMainWindow(dialog);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace quillon
