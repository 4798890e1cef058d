// Quillon: settles what the command line can settle alone; a run that needs a window becomes the
// window program (quillon-window), any other checks on Qt Core alone, so that a run from cron
// loads nothing of the window.
#include "app/CommandLineScreen.h"
#include "app/ExitStatus.h"
#include "app/ProgramStartUp.h"
#include "app/WindowChoice.h"
#include "app/WindowlessRun.h"
#include "platform/CompanionProgram.h"
#include "platform/RuntimeFolder.h"
#include "platform/SignalCloser.h"
#include "platform/Store.h"
#include "platform/Undumpable.h"
#include "session/QLCommandLineInfo.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// The window program is installed beside this one in a build folder, and in the folder of the
// programs that only other programs run once installed.
int BecomeWindowProgram(char** argv) {
    const std::string program =
        quillon::FindCompanionProgram({QUILLON_WINDOW_PROGRAM, QUILLON_INSTALLED_WINDOW_PROGRAM});
    if (program.empty()) {
        std::fprintf(stderr, "quillon: cannot show a window: %s is not installed\n",
                     QUILLON_WINDOW_PROGRAM);
        return 1;
    }
    const int error = quillon::ReplaceProcessWith(program, argv);
    std::fprintf(stderr, "quillon: cannot start %s: %s\n", program.c_str(), std::strerror(error));
    return 1;
}

int RunWithoutWindow(int argc, char** argv, quillon::QLCommandLineInfo info) {
    quillon::EnsureRuntimeFolder();
    quillon::SetApplicationIdentity();
    QCoreApplication application(argc, argv);
    quillon::SignalCloser signalCloser;
    // The one place where the store is chosen; everything that reads or writes it is handed it.
    const std::optional<quillon::Store> store = quillon::ChosenStore(info);
    if (!store) {
        return quillon::kExitUsage;
    }
    quillon::WindowlessRun run(*store, std::move(info));
    QObject::connect(&signalCloser, &quillon::SignalCloser::closeRequested, &application,
                     [&run] { run.Close(); });
    if (!run.Start()) {
        return run.startFailureStatus();
    }
    return run.Run();
}

} // namespace

int main(int argc, char** argv) {
    // Before any secret is read (the password file, the keyring): no core dump, no ptrace by
    // the user's other programs. A kernel that refuses leaves the process as it always was.
    static_cast<void>(quillon::MakeProcessUndumpable());
    quillon::QLCommandLineInfo info;
    info.ParseCommandLine(argc, argv);
    if (const std::optional<quillon::EarlyEnd> end = quillon::ScreenOptions(info)) {
        return quillon::EndEarly(*end);
    }
    // The window program screens the command line again and reads the password file itself.
    if (quillon::NeedsWindow(info)) {
        return BecomeWindowProgram(argv);
    }
    if (const std::optional<quillon::EarlyEnd> end = quillon::ScreenCommandLine(info)) {
        return quillon::EndEarly(*end);
    }
    return RunWithoutWindow(argc, argv, std::move(info));
}
