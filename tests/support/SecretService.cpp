#include "tests/support/SecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace quillon::test {

namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kUnlockPassword = "quillon-test-keyring";
// Starting the daemon takes a fraction of a second; this bounds a daemon that never comes.
constexpr auto kStartPatience = std::chrono::seconds(15);

// The program's environment with the daemon's folders in `home`.
std::vector<std::string> DaemonEnvironment(const TempDir& home) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) {
            environment.push_back(text);
        }
    }
    environment.push_back("HOME=" + home.path());
    environment.push_back("XDG_DATA_HOME=" + home.File("data"));
    environment.push_back("XDG_CONFIG_HOME=" + home.File("config"));
    environment.push_back("XDG_RUNTIME_DIR=" + home.File("run"));
    return environment;
}

} // namespace

const SecretService& SecretService::Get() {
    static SecretService service;
    return service;
}

SecretService::SecretService() {
    mkdir(m_home.File("run").c_str(), 0700);
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        m_problem = "no session bus: the keyring tests run under dbus-run-session (see "
                    "tests/CMakeLists.txt)";
        return;
    }
    if (Spawn() && !WaitUntilRegistered()) {
        m_problem = "gnome-keyring-daemon did not appear on the session bus; its log is in " +
                    m_home.File("daemon.log");
    }
}

SecretService::~SecretService() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

// The unlock password goes through a pipe that is closed at once: the daemon reads it to its end.
bool SecretService::Spawn() {
    int input[2];
    if (pipe(input) != 0) {
        m_problem = "no pipe for the daemon";
        return false;
    }
    const std::string log = m_home.File("daemon.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {"gnome-keyring-daemon", "--foreground", "--unlock",
                                     "--components=secrets"};
    std::vector<std::string> environment = DaemonEnvironment(m_home);
    std::vector<char*> argv;
    std::vector<char*> envp;
    argv.reserve(args.size() + 1);
    envp.reserve(environment.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    if (spawned != 0) {
        close(input[1]);
        m_pid = -1;
        m_problem = "cannot start gnome-keyring-daemon (Debian package gnome-keyring; "
                    "scripts/test.sh installs it)";
        return false;
    }
    const std::string password = kUnlockPassword;
    const bool written =
        write(input[1], password.data(), password.size()) == static_cast<ssize_t>(password.size());
    close(input[1]);
    return written;
}

bool SecretService::WaitUntilRegistered() {
    const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    while (bus != nullptr && std::chrono::steady_clock::now() < deadline) {
        if (bus->isServiceRegistered(QString::fromLatin1(kServiceName))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace quillon::test
