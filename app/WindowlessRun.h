// A run that nobody sees, made on Qt Core alone: the document, its one-second tick and the
// unattended run's lines and exit status, without the frame, views, fonts or display platform.
// A --check-now run behaves as a hidden run of the application does: the same start-up checks,
// status texts, lines on standard error, exit statuses and stored settings, and the same one
// close path. A --authorize run signs the mailbox in on another device (DeviceSignIn).
#pragma once

#include "app/DeviceSignIn.h"
#include "app/UnattendedRun.h"
#include "platform/Clock.h"
#include "platform/Store.h"
#include "session/DocumentHost.h"
#include "session/QLCommandLineInfo.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class QLDoc;

struct WindowlessRunOptions {
    const Clock* clock = nullptr;        // the system clock when null
    std::function<bool()> initSockets;   // InitSocketLayer when empty
    UnattendedRun::LineWriter writeLine; // standard error when empty
};

class WindowlessRun final : public DocumentHost {
public:
    // `info` as main() screened it (its password file read); `store` as the start-up chose it,
    // outliving the run. A QCoreApplication must exist.
    WindowlessRun(const Store& store, QLCommandLineInfo info, WindowlessRunOptions options = {});
    ~WindowlessRun() override;
    WindowlessRun(const WindowlessRun&) = delete;
    WindowlessRun& operator=(const WindowlessRun&) = delete;

    // The start-up sequence; false when the program must end at once, with startFailureStatus().
    bool Start();
    // 64 for a refused command-line option, 78 for a store that is not safe to use, else 1.
    int startFailureStatus() const { return m_startFailureStatus; }
    // The event loop until the run has closed; the process's exit status.
    int Run();
    // The one close path (the end of the run, a signal): the tick stops, the document is closed
    // down (its connection dropped, its settings stored when a check was attempted). Runs once.
    // A sign-in closed before it ended has not signed in: 75, try again later.
    void Close();

    QLDoc* document() const { return m_doc.get(); }

    // DocumentHost
    void SetStatusText(const std::string& text) override;
    void ClearSendViews() override {}
    void PostCloseRequest() override;
    void OnCheckEnded(const CheckReport& report) override;

private:
    bool StoreIsSafe() const;
    // --authorize: the document alone, no check; the sign-in decides the exit status.
    bool StartDeviceSignIn();
    void WriteLine(const std::string& line) const;

    const Store& m_store;
    const QLCommandLineInfo m_info;
    WindowlessRunOptions m_options;
    SystemClock m_systemClock;
    QObject m_context; // the queued calls' receiver: none arrives after the run is gone
    QTimer m_tick;
    std::unique_ptr<QLDoc> m_doc;
    std::unique_ptr<UnattendedRun> m_run;
    std::unique_ptr<DeviceSignIn> m_deviceSignIn;
    std::optional<int> m_signInStatus; // of --authorize, once it has ended
    bool m_closed = false;
    int m_startFailureStatus = 1;
};

} // namespace quillon
