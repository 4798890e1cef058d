#include "tests/support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace quillon::test {

namespace {

constexpr int kStartDeadlineMs = 30000;

// A session bus that starts nothing on demand (no service folders) and lets the monitor watch.
constexpr const char* kBusConfiguration = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@FOLDER@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// dunst's defaults, but it reads the body as markup (and says so, as the service's capability
// "body-markup"), and notices stay until they are closed or clicked.
constexpr const char* kDunstConfiguration = "[global]\nmarkup = full\n"
                                            "[urgency_low]\ntimeout = 0\n"
                                            "[urgency_normal]\ntimeout = 0\n"
                                            "[urgency_critical]\ntimeout = 0\n";

bool StartsMessage(const std::string& line) {
    for (const char* kind : {"method call ", "method return ", "signal ", "error "}) {
        if (line.starts_with(kind)) {
            return true;
        }
    }
    return false;
}

} // namespace

PrivateBus::~PrivateBus() {
    m_dunst.Stop();
    m_monitor.Stop();
    m_daemon.Stop();
}

std::string PrivateBus::Start() {
    std::string configuration = kBusConfiguration;
    configuration.replace(configuration.find("@FOLDER@"), 8, m_folder.path());
    const std::string config = m_folder.File("bus.conf");
    WriteFileBytes(config, configuration);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return "cannot make a pipe";
    }
    const std::string log = m_folder.File("dbus-daemon.log");
    const bool started = m_daemon.Start({"dbus-daemon", "--nofork", "--config-file=" + config,
                                         "--print-address=" + std::to_string(ready[1])},
                                        {}, log, ready[1]);
    ::close(ready[1]);
    m_address = started ? ReadLineWithin(ready[0], kStartDeadlineMs) : "";
    ::close(ready[0]);
    if (m_address.empty()) {
        return started ? "dbus-daemon did not start:\n" + LogTail(log)
                       : "cannot start dbus-daemon (Debian package dbus-daemon)";
    }
    return {};
}

// Once it watches, dbus-monitor has been given a name by the bus and lost it again.
std::string PrivateBus::Watch() {
    const std::string log = m_folder.File("monitor.log");
    if (!m_monitor.Start({"dbus-monitor", "--address", m_address,
                          "interface='org.freedesktop.Notifications'",
                          "sender='org.freedesktop.Notifications'", "type='error'"},
                         {}, log)) {
        return "cannot start dbus-monitor (Debian package dbus-bin)";
    }
    const auto watching = [&] {
        return ReadFileBytes(log).find("member=NameLost") != std::string::npos;
    };
    if (!WaitWithin(watching, kStartDeadlineMs)) {
        return "dbus-monitor did not start watching:\n" + LogTail(log);
    }
    return {};
}

std::string PrivateBus::StartDunst() {
    const std::string config = m_folder.File("dunstrc");
    WriteFileBytes(config, kDunstConfiguration);
    const std::string log = m_folder.File("dunst.log");
    if (!m_dunst.Start({"dunst", "-config", config},
                       {{"DBUS_SESSION_BUS_ADDRESS", m_address}, {"HOME", m_folder.path()}}, log)) {
        return "cannot start dunst (Debian package dunst; scripts/test.sh installs it)";
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(m_address),
                                                        QStringLiteral("test-dunst-watch"));
    const bool owned = WaitWithin(
        [&] {
            return bus.interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                .value();
        },
        kStartDeadlineMs);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-dunst-watch"));
    return owned ? std::string() : "dunst did not take the notification service:\n" + LogTail(log);
}

std::vector<std::string> PrivateBus::Messages(const std::string& member) const {
    std::istringstream log(ReadFileBytes(m_folder.File("monitor.log")));
    std::vector<std::string> messages;
    bool inMatch = false;
    for (std::string line; std::getline(log, line);) {
        if (StartsMessage(line)) {
            inMatch = line.find(member) != std::string::npos;
            if (inMatch) {
                messages.push_back(line);
            }
        } else if (inMatch) {
            messages.back() += "\n" + line;
        }
    }
    return messages;
}

} // namespace quillon::test
