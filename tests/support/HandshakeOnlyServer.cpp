#include "tests/support/HandshakeOnlyServer.h"

#include "tests/support/ScriptedPop3Server.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace quillon::test {

namespace {

constexpr auto kStartPatience = std::chrono::seconds(15);

bool Answers(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

HandshakeOnlyServer::~HandshakeOnlyServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

// Security level 0 lets the server use what the client's default level refuses. It serves any
// number of connections, the probe of WaitUntilAccepting among them.
std::string HandshakeOnlyServer::Start(const ServerIdentity& identity) {
    m_port = ScriptedPop3Server::UnusedPort();
    std::vector<std::string> args = {"openssl", "s_server",
                                     "-accept", "127.0.0.1:" + std::to_string(m_port),
                                     "-cert",   identity.certificate,
                                     "-key",    identity.key,
                                     "-cipher", "DEFAULT:@SECLEVEL=0",
                                     "-quiet"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string log = m_dir.File("s_server.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawnp(&m_pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        return "cannot start openssl s_server";
    }
    return WaitUntilAccepting() ? std::string()
                                : "openssl s_server did not answer: " + ReadFileBytes(log);
}

bool HandshakeOnlyServer::WaitUntilAccepting() const {
    const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Answers(m_port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace quillon::test
