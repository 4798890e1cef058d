#include "tests/support/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace quillon::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStopDeadline = std::chrono::seconds(5);
constexpr auto kPollGap = std::chrono::milliseconds(10);

std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            entries.push_back(name);
            entries.back().append("=").append(value);
        }
    }
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::string& log, int keepOpen) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (keepOpen >= 0) {
        // dup2 onto itself clears close-on-exec in the child.
        posix_spawn_file_actions_adddup2(&actions, keepOpen, keepOpen);
    }
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = Environment(environment);
    const int spawned = posix_spawnp(&m_pid, arguments[0].c_str(), &actions, nullptr,
                                     Pointers(arguments).data(), Pointers(variables).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
    }
    return spawned == 0;
}

bool ChildProcess::Running() {
    int status = 0;
    if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
    }
    return m_pid > 0;
}

void ChildProcess::Stop() {
    EndChild(m_pid, kStopDeadline);
}

void EndChild(pid_t& pid, std::chrono::milliseconds deadline) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto end = Clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollGap);
    }
    pid = -1;
}

bool WaitWithin(const std::function<bool()>& done, int deadlineMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (Clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(kPollGap);
    }
    return true;
}

std::string ReadLineWithin(int fd, int deadlineMs) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) {
            continue;
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
    return {};
}

std::string LogTail(const std::string& log) {
    const std::string text = ReadFileBytes(log);
    const std::size_t from = text.size() > 2000 ? text.size() - 2000 : 0;
    return text.substr(from);
}

} // namespace quillon::test
