// The application object: starts the program, holds the parsed command line, owns the document
// and the main frame, and runs the message loop until the main frame closes.
#pragma once

#include "app/CommandRouter.h"
#include "app/UnattendedRun.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifier.h"
#include "platform/Store.h"
#include "session/QLCommandLineInfo.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class CMainFrame;
class QLDoc;

struct QLAppOptions {
    const Clock* clock = nullptr;      // the system clock when null
    std::function<bool()> initSockets; // InitSocketLayer when empty
    std::chrono::milliseconds splashTime{500};
    UnattendedRun::LineWriter writeLine; // standard error when empty
    // The command line as main() parsed it (its password file read); the arguments are then not
    // parsed again.
    std::optional<QLCommandLineInfo> commandLine;
    // The D-Bus of the desktop's notification service; empty for the session bus.
    std::string notificationBus;
};

class QLApp final {
public:
    // `args` as main() received them, the program name first; `store` as the start-up chose it,
    // outliving the application. A QApplication must exist.
    QLApp(std::vector<std::string> args, const Store& store, QLAppOptions options = {});
    ~QLApp();
    QLApp(const QLApp&) = delete;
    QLApp& operator=(const QLApp&) = delete;

    // The start-up sequence; false when the program must end at once.
    bool InitInstance();
    // The exit status after InitInstance returned false: 64 (the usage error of sysexits) for a
    // refused command-line option, 78 for a store that is not safe to use, else 1.
    int startFailureStatus() const { return m_startFailureStatus; }
    // The message loop until the main frame has closed; the process's exit status (with
    // --check-now, the result of its check).
    int Run();
    // The close request from outside (a signal): the main frame's close path.
    void CloseMainWindow();

    void OnAppAbout();

    const QLCommandLineInfo& commandLineInfo() const { return m_cmdInfo; }
    QLDoc* document() const { return m_pDocument.get(); }
    CMainFrame* mainFrame() const { return m_pMainWnd.get(); }

private:
    void ParseCommandLine();
    // False, and said why, when the store could have been written by another user.
    bool StoreIsSafe() const;
    bool OnFileNew();
    // What the run tells a script; with --check-now, its one check starts once the loop runs.
    void StartRun();
    void OnCheckEnded(const CheckReport& report);
    // A run with a window that stays open tells the desktop of the new messages its checks save.
    void StartNotices();
    void OnMainFrameClosed();

    std::vector<std::string> m_args;
    const Store& m_store;
    QLAppOptions m_options;
    SystemClock m_systemClock;
    QLCommandLineInfo m_cmdInfo;
    CommandTable m_commands;
    std::unique_ptr<QLDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainWnd; // destroyed before the document
    std::unique_ptr<UnattendedRun> m_run;
    std::unique_ptr<DesktopNotifier> m_notifier; // none when no notice is ever shown
    bool m_bMainFrameClosed = false;
    int m_startFailureStatus = 1;
};

} // namespace quillon
