// Runs a command of the user's through "/bin/sh -c" without blocking: its standard input is
// /dev/null, its first lines of standard output and standard error are kept, and its end is
// reported through the event loop. It has no time limit of its own: its owner kills it.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace quillon {

struct ShellCommandResult {
    enum class End {
        Exited,     // `status` is its exit status
        Signalled,  // `status` is the signal that ended it
        NotStarted, // the shell could not be started; `problem` says why
    };
    End end = End::NotStarted;
    int status = 0;
    std::string firstOutputLine; // without its line end (LF, or CR LF)
    std::string firstErrorLine;
    std::string problem;
};

class ShellCommand {
public:
    using Done = std::function<void(const ShellCommandResult& result)>;

    ShellCommand();
    // A command still running is killed.
    ~ShellCommand();
    ShellCommand(const ShellCommand&) = delete;
    ShellCommand& operator=(const ShellCommand&) = delete;

    // Starts `command`; `done` is called once, from the event loop, when it has ended (once the
    // shell has ended, what it wrote is read; what a program it left running writes later is
    // not). A command still running is killed first, without its report. Needs a running Qt
    // application on this thread.
    void Start(const std::string& command, Done done);
    // Ends the running command with SIGKILL; its `done` is not called.
    void Kill();
    bool running() const;

    // The most bytes of the first output line that are kept.
    static constexpr std::size_t kLineLimit = std::size_t{64} * 1024;

private:
    struct Run;
    void Deliver(ShellCommandResult result);

    std::unique_ptr<Run> m_run;
    std::unique_ptr<QObject> m_deliveries; // a report queued for the event loop ends with it
};

} // namespace quillon
