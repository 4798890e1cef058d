#include "app/CSplashDlg.h"

#include "app/ShellDialog.h"
#include "resources/Ids.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillon {

CSplashDlg::CSplashDlg(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    BuildShellDialog(*this, IDD_SPLASH);
    // The template's size follows the dialog font; the window fits the picture it shows.
    const QRect picture = childrenRect();
    setFixedSize(picture.right() + 1, picture.bottom() + 1);
}

bool CSplashDlg::Create() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    repaint();
    return true;
}

} // namespace quillon
