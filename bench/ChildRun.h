// Runs one program to its end and measures it from outside: wall time from its start to its
// exit, the processor time it used, and its peak resident memory.
#pragma once

#include <string>
#include <vector>

namespace quillon::bench {

struct ChildResult {
    bool started = false;
    int exitStatus = -1; // -1 when it did not exit by itself (a signal ended it)
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    double peakMiB = 0;
};

// Starts argv[0] with `environment` (NAME=value entries), standard input from /dev/null and
// standard output and error into `logFile`, and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::string& logFile);

// This process's environment less the variables named in `removed`, plus `added` (NAME=value).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added);

} // namespace quillon::bench
