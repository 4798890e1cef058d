// Quillon: starts the application and runs its message loop until the main window closes.
#include "app/DisplayPlatform.h"
#include "app/MessageBox.h"
#include "app/QLApp.h"
#include "platform/SignalCloser.h"
#include "resources/Version.h"

#include <QApplication>

#include <string>
#include <vector>

namespace {

// Name, maker and version as the build set them; the desktop file name lets the desktop match
// the window to its entry and icon.
void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QString::fromUtf8(quillon::kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromUtf8(quillon::kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(quillon::kOrganizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(quillon::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(quillon::kApplicationId));
}

} // namespace

int main(int argc, char** argv) {
    // Our own copy: QApplication takes the arguments it knows out of argv.
    std::vector<std::string> args(argv, argv + argc);
    quillon::SelectPlatformForDisplay();
    SetApplicationIdentity();
    QApplication application(argc, argv);
    if (quillon::IsHeadlessPlatform()) {
        quillon::SetMessageBoxFunction(quillon::WriteMessageToStandardError);
    }

    quillon::SignalCloser signalCloser;
    quillon::QLApp app(std::move(args));
    QObject::connect(&signalCloser, &quillon::SignalCloser::closeRequested, &application,
                     [&app] { app.CloseMainWindow(); });
    if (!app.InitInstance()) {
        return app.startFailureStatus();
    }
    return app.Run();
}
