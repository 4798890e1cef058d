// Runs one program to its end and measures it from outside: wall time from its start to its
// exit, the processor time it used, and its peak resident memory. Each program is started
// through bench_launcher, which measures it.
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

// Where the benchmark's programs are: bench_launcher and pop3_reference.
void SetBenchProgramFolder(const std::string& folder);
std::string BenchProgram(const std::string& name);

// Starts argv[0] (looked up in PATH when it holds no "/") with `environment` (NAME=value
// entries), standard input from /dev/null and standard output and error into `logFile`, and
// waits for it.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::string& logFile);

// This process's environment less the variables named in `removed`, plus `added` (NAME=value).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added);

} // namespace quillon::bench
