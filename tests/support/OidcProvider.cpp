#include "tests/support/OidcProvider.h"

#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

extern char** environ;

namespace quillon::test {

namespace {

using Clock = std::chrono::steady_clock;

// Node's start with the provider's modules takes about a second; generous for loaded machines.
constexpr int kStartDeadlineMs = 60000;
constexpr int kCommandDeadlineMs = 15000;
constexpr auto kStopDeadline = std::chrono::seconds(15);

constexpr const char* kTestClientId = "quillon-test";
constexpr const char* kIntrospectionCredentials = "mail-server:mail-server-secret";

std::optional<std::string> FindNode() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream entries(path);
        for (std::string folder; std::getline(entries, folder, ':');) {
            folders.push_back(folder);
        }
    }
    folders.emplace_back("/usr/bin");
    for (const std::string& folder : folders) {
        for (const char* name : {"/node", "/nodejs"}) {
            const std::string candidate = folder + name;
            if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> ServerArguments(const std::string& node, const OidcOptions& options) {
    std::vector<std::string> arguments = {
        node,
        std::string(QUILLON_OIDC_SERVER_DIR) + "/server.mjs",
        "--access-ttl=" + std::to_string(options.accessSeconds),
        "--refresh-ttl=" + std::to_string(options.refreshSeconds),
        "--device-ttl=" + std::to_string(options.deviceSeconds),
        "--interval=" + std::to_string(options.pollSeconds),
        "--slow-down=" + std::to_string(options.slowDowns),
    };
    if (options.tls != nullptr) {
        arguments.push_back("--tls-cert=" + options.tls->certificate);
        arguments.push_back("--tls-key=" + options.tls->key);
    }
    return arguments;
}

} // namespace

OidcProvider::OidcProvider(OidcOptions options) : m_options(options) {}

OidcProvider::~OidcProvider() {
    Stop();
}

std::string OidcProvider::Start() {
    const std::optional<std::string> node = FindNode();
    if (!node) {
        return "node is not installed (Debian package nodejs; scripts/test.sh installs it)";
    }
    if (!Spawn(*node)) {
        Stop();
        return "cannot start " + *node;
    }
    std::string line;
    if (!ReadLine(line, kStartDeadlineMs) || line.rfind("listening ", 0) != 0) {
        const std::string state = ProcessState();
        Stop();
        return "the provider did not start (" + line + "; " + state + ")\n" + LogTail();
    }
    m_port = static_cast<uint16_t>(std::stoi(line.substr(10)));
    return "";
}

// Node with the server script, its standard input and output on pipes to the test, its standard
// error in the log.
bool OidcProvider::Spawn(const std::string& node) {
    int toServer[2];
    int fromServer[2];
    if (::pipe2(toServer, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        return false;
    }
    const std::string log = m_root.File("oidc.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<std::string> arguments = ServerArguments(node, m_options);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, node.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toServer[0]);
    ::close(fromServer[1]);
    m_toServer = toServer[1];
    m_fromServer = fromServer[0];
    if (spawned != 0) {
        m_pid = -1;
    }
    return spawned == 0;
}

// Whether the server still runs, and what it waits for: for the report of a start that failed.
std::string OidcProvider::ProcessState() const {
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) != 0) {
        return "the server has ended";
    }
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(m_pid) + "/stat");
    const std::string wchan = ReadFileBytes("/proc/" + std::to_string(m_pid) + "/wchan");
    const std::size_t close = stat.rfind(')');
    return "the server runs, state " +
           (close != std::string::npos ? stat.substr(close + 2, 1) : std::string("?")) +
           ", waiting in " + wchan;
}

void OidcProvider::Stop() {
    EndChild(m_pid, kStopDeadline);
    for (int* fd : {&m_toServer, &m_fromServer}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    m_received.clear();
}

std::string OidcProvider::Issuer() const {
    return (m_options.tls != nullptr ? "https://localhost:" : "http://127.0.0.1:") +
           std::to_string(m_port);
}

OAuthProvider OidcProvider::Settings() const {
    OAuthProvider provider;
    provider.kind = OAuthProviderKind::Other;
    provider.clientId = kTestClientId;
    provider.authorizationUrl = Issuer() + "/auth";
    provider.tokenUrl = Issuer() + "/token";
    provider.deviceUrl = Issuer() + "/device/auth";
    provider.scope = "mail offline_access";
    return provider;
}

std::string OidcProvider::IntrospectionUrl() const {
    return std::string("http://") + kIntrospectionCredentials +
           "@127.0.0.1:" + std::to_string(m_port) + "/token/introspection";
}

int OidcProvider::Expire(const std::string& model) {
    const std::string reply = Command("expire " + model);
    return reply.rfind("ok expire ", 0) == 0 ? std::stoi(reply.substr(10)) : -1;
}

int OidcProvider::Revoke(const std::string& token) {
    const std::string reply = Command("revoke " + token);
    return reply.rfind("ok revoke ", 0) == 0 ? std::stoi(reply.substr(10)) : -1;
}

std::string OidcProvider::Command(const std::string& line) {
    const std::string text = line + "\n";
    // A server that has ended would answer the write with SIGPIPE.
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) != 0 ||
        ::write(m_toServer, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return "";
    }
    std::string reply;
    return ReadLine(reply, kCommandDeadlineMs) ? reply : "";
}

// Waits for the server's next line on its standard output, at most until the deadline.
bool OidcProvider::ReadLine(std::string& line, int deadlineMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (m_received.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{m_fromServer, POLLIN, 0};
        if (m_fromServer < 0 || left.count() <= 0) {
            return false;
        }
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return false;
        }
        char buffer[512];
        const ssize_t count = ::read(m_fromServer, buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        m_received.append(buffer, static_cast<std::size_t>(count));
    }
    const std::size_t end = m_received.find('\n');
    line = m_received.substr(0, end);
    m_received.erase(0, end + 1);
    return true;
}

std::string OidcProvider::LogTail() const {
    const std::string content = ReadFileBytes(m_root.File("oidc.log"));
    return "oidc.log:\n" +
           (content.size() > 4000 ? content.substr(content.size() - 4000) : content);
}

} // namespace quillon::test
