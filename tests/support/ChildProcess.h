// A helper program a test starts (an X server, a window manager, a bus): started without a shell,
// its output in a log file, and ended by its PID alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillon::test {

class ChildProcess {
public:
    ChildProcess() = default;
    // Ends the program if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH) with the environment changed as `environment` says (an
    // empty value removes the variable); standard output and error go to `log`. The descriptor
    // `keepOpen` (-1 for none) stays open in the program under its own number. False when it
    // cannot be started.
    bool Start(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment, const std::string& log,
               int keepOpen = -1);
    // SIGTERM, then SIGKILL if it has not ended within a few seconds; waits for it either way.
    void Stop();
    bool Running();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Ends the program `pid` (nothing for -1): SIGTERM, then SIGKILL once `deadline` has passed;
// waits for it either way and sets `pid` to -1.
void EndChild(pid_t& pid, std::chrono::milliseconds deadline);

// Waits, without an event loop, until `done` holds or `deadlineMs` have passed; returns done().
bool WaitWithin(const std::function<bool()>& done, int deadlineMs);

// Reads one line (without its line end) from `fd`, waiting at most `deadlineMs`; empty when none
// came.
std::string ReadLineWithin(int fd, int deadlineMs);

// The last lines of a log file, for a failure's message.
std::string LogTail(const std::string& log);

} // namespace quillon::test
