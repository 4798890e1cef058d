#include "tests/support/DovecotServer.h"

#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillon::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the server may take to start or to stop; generous for loaded machines.
constexpr auto kStartDeadline = std::chrono::seconds(30);
// Once this has passed, Stop turns from SIGTERM to SIGKILL.
constexpr auto kStopDeadline = std::chrono::seconds(15);
constexpr auto kPollGap = std::chrono::milliseconds(20);

std::optional<std::string> FindDovecot() {
    // The sbin folders are searched first because an ordinary user's PATH often leaves them out.
    std::vector<std::string> folders = {"/usr/sbin", "/usr/local/sbin"};
    if (const char* path = std::getenv("PATH")) {
        std::stringstream entries(path);
        for (std::string folder; std::getline(entries, folder, ':');) {
            folders.push_back(folder);
        }
    }
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/dovecot";
        // An empty PATH entry is skipped; it would otherwise turn into "/dovecot" in the root
        // folder.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int ConnectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port on 127.0.0.1 that was free a moment ago.
uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    // The port in `address` is still 0 here, which lets the kernel choose a free one; getsockname
    // then reads the choice back. If a step fails the result stays 0, which Start treats as an
    // error.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

std::string CurrentUserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    // A user id without a passwd entry, as can happen in a container, is written as a number
    // instead.
    return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

std::string CurrentGroupName() {
    const group* entry = ::getgrgid(::getegid());
    return entry != nullptr ? entry->gr_name : std::to_string(::getegid());
}

} // namespace

// m_maildir is built from m_root, which works because m_root is declared first in the class. The
// mail ids start as those of this process and change only when it runs as root and a "nobody"
// account exists.
DovecotServer::DovecotServer(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password)),
      m_maildir(m_root.File("home/Maildir")), m_mailUid(::geteuid()), m_mailGid(::getegid()) {
    // Dovecot will not deliver mail as root: run the mailbox as an ordinary user.
    if (::geteuid() == 0) {
        if (const passwd* nobody = ::getpwnam("nobody")) {
            m_mailUid = nobody->pw_uid;
            m_mailGid = nobody->pw_gid;
        }
    }
}

DovecotServer::~DovecotServer() {
    // The child has to end before the members go, since m_root holds the folder it is working in.
    Stop();
}

// A port free a moment ago may be taken by another test before the server listens on it (the
// kernel hands out the same ports to every bind to port 0): then the server starts again on
// other ports.
std::string DovecotServer::Start() {
    constexpr int kAttempts = 5;
    std::string problem;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        problem = StartOnFreePorts();
        if (problem.find("Address already in use") == std::string::npos) {
            break;
        }
    }
    return problem;
}

std::string DovecotServer::StartOnFreePorts() {
    const std::optional<std::string> dovecot = FindDovecot();
    if (!dovecot) {
        return "dovecot is not installed (Debian packages dovecot-core and dovecot-pop3d; "
               "scripts/test.sh installs them)";
    }
    // Each attempt's log is its own, so that an earlier attempt's failure is not read again.
    ::unlink(m_root.File("dovecot.log").c_str());
    m_port = FreeLoopbackPort();
    m_pop3sPort = m_tls ? FreeLoopbackPort() : 0;
    if (m_port == 0 || (m_tls && (m_pop3sPort == 0 || m_pop3sPort == m_port)) ||
        !WriteConfiguration()) {
        return "cannot lay out the server's folders in " + m_root.path();
    }
    const std::string config = m_root.File("dovecot.conf");
    const std::string output = m_root.File("dovecot.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const char* argv[] = {dovecot->c_str(), "-F", "-c", config.c_str(), nullptr};
    const int spawned = posix_spawn(&m_pid, dovecot->c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        return "cannot start " + *dovecot;
    }
    if (!WaitUntilAnswering()) {
        Stop();
        return "dovecot did not start answering on 127.0.0.1:" + std::to_string(m_port) + "\n" +
               LogTail();
    }
    if (m_everyMechanism && !MakeRawlogFolders()) {
        Stop();
        return "cannot make the folders for what the server receives in " + m_root.path();
    }
    return "";
}

bool DovecotServer::WriteConfiguration() {
    const std::string root = m_root.path();
    std::error_code error;
    for (const char* folder :
         {"run", "state", "home/Maildir/new", "home/Maildir/cur", "home/Maildir/tmp"}) {
        fs::create_directories(m_root.File(folder), error);
        if (error) {
            return false;
        }
    }
    // The mail user must be able to pass through the test's folder to its home.
    ::chmod(root.c_str(), 0711);
    for (const char* path :
         {"home", "home/Maildir", "home/Maildir/new", "home/Maildir/cur", "home/Maildir/tmp"}) {
        if (!GiveToMailUser(m_root.File(path))) {
            return false;
        }
    }
    const std::string passwdFile = m_root.File("passwd");
    std::ofstream(passwdFile) << m_user << ":{PLAIN}" << m_password << ":" << m_mailUid << ":"
                              << m_mailGid << "::" << m_root.File("home") << "::\n";

    std::ofstream config(m_root.File("dovecot.conf"));
    config << "protocols = pop3\n"
           << "listen = 127.0.0.1\n"
           << "base_dir = " << m_root.File("run") << "\n"
           << "state_dir = " << m_root.File("state") << "\n"
           << "log_path = " << m_root.File("dovecot.log") << "\n"
           << "ssl = " << (m_tls ? "yes" : "no") << "\n"
           << "disable_plaintext_auth = no\n"
           << "auth_failure_delay = 0\n"
           << "mail_location = maildir:~/Maildir\n"
           << "first_valid_uid = " << m_mailUid << "\n"
           << "last_valid_uid = " << m_mailUid << "\n";
    if (!WriteMechanisms(config, passwdFile)) {
        return false;
    }
    config << "userdb {\n  driver = passwd-file\n  args = username_format=%u " << passwdFile
           << "\n}\n";
    if (m_tls) {
        config << "ssl_cert = <" << m_root.File("server.pem") << "\n"
               << "ssl_key = <" << m_root.File("server.key") << "\n";
    }
    WriteServices(config);
    return static_cast<bool>(config);
}

// The mechanisms and the password databases: PLAIN from the passwd file, or with every
// mechanism the same file for those that use a password and the introspection endpoint for the
// token mechanisms. Dovecot refuses APOP when no passdb but oauth2 could serve it.
bool DovecotServer::WriteMechanisms(std::ostream& config, const std::string& passwdFile) const {
    const std::string passwords = "plain login cram-md5 scram-sha-1 scram-sha-256 apop";
    const bool tokens = !m_introspectionUrl.empty();
    if (!m_everyMechanism) {
        config << "auth_mechanisms = plain\n";
    } else {
        config << "auth_mechanisms = " << passwords << (tokens ? " xoauth2 oauthbearer" : "")
               << "\nauth_verbose = yes\n";
    }
    if (tokens) {
        const std::string settings = m_root.File("oauth2.conf.ext");
        if (!WriteFileBytes(settings,
                            "introspection_mode = post\nintrospection_url = " + m_introspectionUrl +
                                "\nusername_attribute = sub\nactive_attribute = active"
                                "\nactive_value = true\nforce_introspection = yes\n")) {
            return false;
        }
        config << "passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n  args = "
               << settings << "\n}\n";
    }
    config << "passdb {\n  driver = passwd-file\n";
    if (m_everyMechanism) {
        config << "  mechanisms = " << passwords << "\n";
    }
    config << "  args = scheme=PLAIN username_format=%u " << passwdFile << "\n}\n";
    return true;
}

// The login service with its listeners; without root everything runs as this user. With every
// mechanism the login processes keep what they receive, and anvil's penalty for failed logins,
// which would hold up the next login from 127.0.0.1 by seconds, is switched off.
void DovecotServer::WriteServices(std::ostream& config) const {
    const bool root = ::geteuid() == 0;
    config << "service pop3-login {\n";
    if (m_everyMechanism) {
        config << "  executable = pop3-login -R rawlog\n";
    }
    WriteListeners(config);
    config << (root ? "" : "  chroot =\n") << "}\n";
    if (!root || m_everyMechanism) {
        config << "service anvil {\n" << (root ? "" : "  chroot =\n");
        if (m_everyMechanism) {
            config << "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n";
        }
        config << "}\n";
    }
    if (!root) {
        const std::string me = CurrentUserName();
        config << "default_internal_user = " << me << "\n"
               << "default_internal_group = " << CurrentGroupName() << "\n"
               << "default_login_user = " << me << "\n";
    }
}

// Inside the pop3-login service: POP3 (with STLS when TLS is on), and POP3S only with TLS.
void DovecotServer::WriteListeners(std::ostream& config) const {
    // Without TLS the pop3s port is 0, which makes Dovecot leave that listener out. The entry is
    // still written, as it overrides the built-in one.
    config << "  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " << m_port << "\n  }\n"
           << "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = " << m_pop3sPort
           << "\n  }\n";
}

void DovecotServer::OfferEveryMechanism(std::string introspectionUrl) {
    m_everyMechanism = true;
    m_introspectionUrl = std::move(introspectionUrl);
}

bool DovecotServer::UseTls(const ServerIdentity& identity) {
    // The copies get the names WriteConfiguration refers to. m_tls becomes true only if both files
    // were written and the key was restricted to its owner, so after a failure Start would run
    // without TLS.
    m_tls = WriteFileBytes(m_root.File("server.pem"), ReadFileBytes(identity.certificate)) &&
            WriteFileBytes(m_root.File("server.key"), ReadFileBytes(identity.key)) &&
            ::chmod(m_root.File("server.key").c_str(), 0600) == 0;
    return m_tls;
}

// The login processes write into "rawlog" beside them: in their chroot (base_dir/login) with root,
// else in the folder they run in. Anyone may write there: the login user is not the test's.
bool DovecotServer::MakeRawlogFolders() const {
    for (const char* folder : {"run/login/rawlog", "run/rawlog"}) {
        std::error_code error;
        fs::create_directories(m_root.File(folder), error);
        if (error || ::chmod(m_root.File(folder).c_str(), 0777) != 0) {
            return false;
        }
    }
    return true;
}

std::string DovecotServer::ReceivedBeforeLogin() const {
    std::vector<std::string> files;
    for (const char* folder : {"run/login/rawlog", "run/rawlog"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_root.File(folder), error)) {
            if (entry.path().extension() == ".in") {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end()); // named after their time and process
    std::string received;
    for (const std::string& file : files) {
        received += ReadFileBytes(file);
    }
    return received;
}

std::vector<std::string> DovecotServer::LogLines(const std::string& text) const {
    std::vector<std::string> lines;
    // The log is read afresh on each call, so a caller can repeat the call until an expected line
    // turns up.
    std::stringstream log(ReadFileBytes(m_root.File("dovecot.log")));
    for (std::string line; std::getline(log, line);) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> DovecotServer::AwaitLogLines(const std::string& text,
                                                      std::size_t count) const {
    const auto deadline = Clock::now() + kStopDeadline;
    std::vector<std::string> lines = LogLines(text);
    while (lines.size() < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(kPollGap);
        lines = LogLines(text);
    }
    return lines;
}

bool DovecotServer::GiveToMailUser(const std::string& path) const {
    if (::geteuid() != 0) {
        // Without root the mail user is this process's own user, who already owns what it creates.
        return true;
    }
    return ::chown(path.c_str(), m_mailUid, m_mailGid) == 0;
}

bool DovecotServer::WaitUntilAnswering() {
    const auto deadline = Clock::now() + kStartDeadline;
    while (Clock::now() < deadline) {
        int status = 0;
        // The child is checked before the port, so that an early exit is noticed at once instead
        // of after 30 seconds. waitpid has reaped it by then, and clearing m_pid keeps Stop from
        // signalling a pid the system may have given to another process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1; // it ended on its own
            return false;
        }
        const int fd = ConnectLoopback(m_port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(kPollGap);
    }
    return false;
}

void DovecotServer::Stop() {
    EndChild(m_pid, kStopDeadline);
}

std::string DovecotServer::LogTail() const {
    std::string text;
    for (const char* name : {"dovecot.out", "dovecot.log"}) {
        // dovecot.out holds what the program printed itself, such as complaints about its
        // configuration. At most the last 4000 bytes of each file are kept, so a text may begin in
        // the middle of a line.
        const std::string content = ReadFileBytes(m_root.File(name));
        text += std::string(name) + ":\n" +
                (content.size() > 4000 ? content.substr(content.size() - 4000) : content) + "\n";
    }
    return text;
}

bool DovecotServer::Deliver(const std::string& content) {
    // Counting up even when delivery fails keeps a name from being used twice. The first message
    // is called 1700000001.M1P, then this process's pid, then ".quillon".
    ++m_delivered;
    // Written in tmp/ and moved into new/, as a delivery agent does, so the server never sees
    // a half-written file.
    const std::string name = std::to_string(1700000000 + m_delivered) + ".M" +
                             std::to_string(m_delivered) + "P" + std::to_string(::getpid()) +
                             ".quillon";
    const std::string temporary = m_maildir + "/tmp/" + name;
    // Ownership is settled before the move, because the server may open the file as soon as it
    // appears in new/.
    if (!WriteFileBytes(temporary, content) || !GiveToMailUser(temporary)) {
        return false;
    }
    return ::rename(temporary.c_str(), (m_maildir + "/new/" + name).c_str()) == 0;
}

std::vector<std::string> DovecotServer::MessageFiles() const {
    std::vector<std::string> files;
    // The server moves messages from new/ to cur/ once it has seen them, so both folders count.
    // The order of the result is unspecified, and a folder that cannot be opened adds nothing
    // instead of throwing.
    for (const char* folder : {"/new", "/cur"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_maildir + folder, error)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
    }
    return files;
}

} // namespace quillon::test
