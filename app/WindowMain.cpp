// quillon-window: the program of every run that needs a window (see WindowChoice), started in
// place of quillon. Settles what the command line can settle alone, then starts the application
// and runs its message loop until the main window closes.
#include "app/CommandLineScreen.h"
#include "app/DisplayPlatform.h"
#include "app/ExitStatus.h"
#include "app/MessageBox.h"
#include "app/ProgramStartUp.h"
#include "app/QLApp.h"
#include "platform/RuntimeFolder.h"
#include "platform/SignalCloser.h"
#include "platform/Store.h"
#include "platform/Undumpable.h"
#include "resources/Version.h"
#include "session/QLCommandLineInfo.h"

#include <QApplication>

#include <optional>
#include <utility>

int main(int argc, char** argv) {
    // Before any secret is read (the password file, the keyring): no core dump, no ptrace by
    // the user's other programs. A kernel that refuses leaves the process as it always was.
    static_cast<void>(quillon::MakeProcessUndumpable());
    // Parsed before QApplication takes the arguments it knows out of argv.
    quillon::QLCommandLineInfo info;
    info.ParseCommandLine(argc, argv);
    if (const std::optional<quillon::EarlyEnd> end = quillon::ScreenCommandLine(info)) {
        return quillon::EndEarly(*end);
    }
    quillon::EnsureRuntimeFolder();
    const quillon::PlatformChoice platform = quillon::SelectPlatformForDisplay();
    quillon::SetApplicationIdentity();
    // The desktop file name lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(quillon::kApplicationId));
    QApplication application(argc, argv);
    quillon::ReportPlatformChoice(platform);
    if (quillon::IsHeadlessPlatform()) {
        quillon::QuietHeadlessPlatform();
        quillon::SetMessageBoxFunction(quillon::WriteMessageToStandardError);
    }

    quillon::SignalCloser signalCloser;
    // The one place where the store is chosen; everything that reads or writes it is handed it.
    const std::optional<quillon::Store> store = quillon::ChosenStore(info);
    if (!store) {
        return quillon::kExitUsage;
    }
    quillon::QLAppOptions options;
    options.commandLine = std::move(info);
    quillon::QLApp app({argv[0]}, *store, std::move(options));
    QObject::connect(&signalCloser, &quillon::SignalCloser::closeRequested, &application,
                     [&app] { app.CloseMainWindow(); });
    if (!app.InitInstance()) {
        return app.startFailureStatus();
    }
    return app.Run();
}
