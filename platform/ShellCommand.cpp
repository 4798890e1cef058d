#include "platform/ShellCommand.h"

#include "platform/ChildProcess.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillon {

namespace {

constexpr const char* kShell = "/bin/sh";
// The most bytes of the first line of standard error that are kept.
constexpr std::size_t kErrorLineLimit = 1024;
constexpr std::size_t kReadPiece = 4096;

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int WaitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// One stream of the command: the first line of what it wrote, as far as it is kept.
struct FirstLine {
    int fd = -1;
    std::size_t limit = 0;
    std::string line;
    bool complete = false; // the line has ended, or reached its limit
    std::unique_ptr<QSocketNotifier> notifier;

    // Reads what is there; at the stream's end closes it. False once it is closed.
    bool Drain() {
        char piece[kReadPiece];
        while (fd >= 0) {
            const ssize_t count = ::read(fd, piece, sizeof piece);
            if (count > 0) {
                Take(std::string_view(piece, static_cast<std::size_t>(count)));
            } else if (count == 0 || errno != EINTR) {
                if (count < 0 && errno == EAGAIN) {
                    return true;
                }
                if (notifier) {
                    notifier->setEnabled(false); // it goes with the run, not inside its signal
                }
                CloseFd(fd);
            }
        }
        return false;
    }

    void Take(std::string_view bytes) {
        if (complete) {
            return;
        }
        const std::size_t end = bytes.find('\n');
        const std::size_t room = limit - std::min(limit, line.size());
        line.append(bytes.substr(0, std::min(end, room)));
        complete = end != std::string_view::npos || line.size() >= limit;
        if (complete && line.ends_with('\r')) {
            line.pop_back();
        }
    }
};

bool SpawnShell(const std::string& command, int outWrite, int errWrite, pid_t& pid,
                std::string& problem) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite, 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    PrepareChildSignals(attr);
    const char* argv[] = {kShell, "-c", command.c_str(), nullptr};
    const int error =
        ::posix_spawn(&pid, kShell, &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        problem = std::string(kShell) + ": " + std::strerror(error);
    }
    return error == 0;
}

// Both ends of a pipe that this process keeps are closed in the programs it starts; its own end
// does not block.
bool MakePipe(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC) == 0 && ::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
}

} // namespace

// A command under way: its streams, and how its end is noticed. With a pidfd the end of the shell
// ends the run; without one (an old kernel) the end of both streams does, and the shell is then
// waited for.
struct ShellCommand::Run {
    pid_t pid = -1;
    int pidfd = -1;
    FirstLine output;
    FirstLine error;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    Done done;
    std::function<void(ShellCommandResult)> ended; // hands the result to the command

    ~Run() {
        output.notifier.reset();
        error.notifier.reset();
        exitNotifier.reset();
        CloseFd(output.fd);
        CloseFd(error.fd);
        CloseFd(pidfd);
    }

    void Watch() {
        for (FirstLine* stream : {&output, &error}) {
            stream->notifier = std::make_unique<QSocketNotifier>(stream->fd, QSocketNotifier::Read);
            QObject::connect(stream->notifier.get(), &QSocketNotifier::activated,
                             stream->notifier.get(), [this, stream] { OnReadable(*stream); });
        }
        pidfd = OpenPidFd(pid);
        if (pidfd >= 0) {
            exitNotifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
            QObject::connect(exitNotifier.get(), &QSocketNotifier::activated, exitNotifier.get(),
                             [this] { OnExit(); });
        }
    }

    void OnReadable(FirstLine& stream) {
        if (!stream.Drain() && pidfd < 0 && output.fd < 0 && error.fd < 0) {
            OnExit();
        }
    }

    void OnExit() {
        if (exitNotifier) {
            exitNotifier->setEnabled(false);
        }
        output.Drain();
        error.Drain();
        const int status = WaitStatus(std::exchange(pid, -1));
        ShellCommandResult result;
        result.end = WIFSIGNALED(status) ? ShellCommandResult::End::Signalled
                                         : ShellCommandResult::End::Exited;
        result.status = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        result.firstOutputLine = std::move(output.line);
        result.firstErrorLine = std::move(error.line);
        ended(std::move(result));
    }
};

ShellCommand::ShellCommand() : m_deliveries(std::make_unique<QObject>()) {}

ShellCommand::~ShellCommand() {
    Kill();
}

bool ShellCommand::running() const {
    return m_run != nullptr && m_run->pid > 0;
}

void ShellCommand::Start(const std::string& command, Done done) {
    Kill();
    m_run = std::make_unique<Run>();
    m_run->done = std::move(done);
    m_run->output.limit = kLineLimit;
    m_run->error.limit = kErrorLineLimit;
    m_run->ended = [this](ShellCommandResult result) { Deliver(std::move(result)); };
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    std::string problem = "no pipe can be made";
    const bool piped = MakePipe(out) && MakePipe(err);
    const bool started = piped && SpawnShell(command, out[1], err[1], m_run->pid, problem);
    CloseFd(out[1]);
    CloseFd(err[1]);
    m_run->output.fd = out[0];
    m_run->error.fd = err[0];
    if (!started) {
        ShellCommandResult failed;
        failed.problem = problem;
        return Deliver(std::move(failed));
    }
    m_run->Watch();
}

// The report goes through the event loop, so that `done` may start another command or end this
// object; the run's notifiers are gone by then.
void ShellCommand::Deliver(ShellCommandResult result) {
    QMetaObject::invokeMethod(
        m_deliveries.get(),
        [this, result = std::move(result)] {
            const Done done = std::move(m_run->done);
            m_run.reset();
            done(result);
        },
        Qt::QueuedConnection);
}

// The shell is killed and reaped; a program it started and left running is not waited for.
void ShellCommand::Kill() {
    if (!m_run) {
        return;
    }
    m_deliveries = std::make_unique<QObject>(); // a report already queued is dropped
    if (const pid_t pid = std::exchange(m_run->pid, -1); pid > 0) {
        ::kill(pid, SIGKILL);
        std::thread(WaitStatus, pid).detach();
    }
    m_run.reset();
}

} // namespace quillon
