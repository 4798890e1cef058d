// What one benchmark run measures, from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::bench {

struct BenchOptions {
    std::string program; // the quillon binary
    int runs = 3;        // each figure is the median of this many runs
    std::vector<uint32_t> sizes = {1000, 10000, 50000};
    uint32_t bigMiB = 100; // one message of this size; 0 leaves that case out
    // A mailbox of this many small messages that the store already knows; 0 leaves it out.
    uint32_t known = 200000;
    // Words put before each Quillon run's command line, for profiles ("strace -c -f -o FILE").
    std::vector<std::string> wrapper;
};

// Empty on success, else what is wrong with the arguments.
std::string ParseBenchOptions(int argc, char** argv, BenchOptions& options);

inline constexpr const char* kBenchUsage =
    "usage: quillon_bench --program=QUILLON [--runs=N] [--sizes=N,N,...] [--big-mib=N]\n"
    "                     [--known=N] [--wrapper=WORDS]\n"
    "  --sizes=1000,10000,50000  mailboxes of that many 3-5 KiB messages (--sizes= for none)\n"
    "  --big-mib=100             one more mailbox of one message that large (0 for none)\n"
    "  --known=200000            one more mailbox of that many small messages, all known to\n"
    "                            the store: only the nothing-new check and the listing (0 for\n"
    "                            none)\n"
    "  --runs=3                  each figure is the median of that many runs\n"
    "  --wrapper='perf record'   each Quillon run under this command, for a profile (its\n"
    "                            figures then measure the wrapper too)\n";

} // namespace quillon::bench
