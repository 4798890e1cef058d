// A D-Bus bus of the test's own (dbus-daemon, with nothing to start on demand), and on it when
// asked a real notification service (dunst, on the display DISPLAY names) and dbus-monitor
// writing down every message to or from the notification service, and every error. All are child
// processes ended by their PIDs.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace quillon::test {

class PrivateBus {
public:
    PrivateBus() = default;
    // Ends dunst, dbus-monitor and the bus.
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Each: empty on success, else what went wrong. Start first; the others need the bus.
    std::string Start();
    // Starts dbus-monitor and waits until it watches.
    std::string Watch();
    // Starts dunst and waits until it owns the service's name. Its notices never expire.
    std::string StartDunst();

    // "unix:path=...", for a client of the bus.
    const std::string& address() const { return m_address; }
    // What dbus-monitor wrote of each message so far whose header line holds `member` (such as
    // "member=Notify"): the header line and its arguments' lines, as it printed them.
    std::vector<std::string> Messages(const std::string& member) const;

private:
    TempDir m_folder;
    std::string m_address;
    ChildProcess m_dunst;
    ChildProcess m_monitor;
    ChildProcess m_daemon;
};

} // namespace quillon::test
