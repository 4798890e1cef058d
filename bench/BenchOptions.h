// What one benchmark run measures, from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::bench {

struct BenchOptions {
    std::string program;   // the quillon binary
    std::string reference; // the pop3_reference binary
    int runs = 3;          // each figure is the median of this many runs
    std::vector<uint32_t> sizes = {1000, 10000, 50000};
    uint32_t bigMiB = 100; // one message of this size; 0 leaves that case out
};

// Empty on success, else what is wrong with the arguments.
std::string ParseBenchOptions(int argc, char** argv, BenchOptions& options);

inline constexpr const char* kBenchUsage =
    "usage: quillon_bench --program=QUILLON --reference=POP3_REFERENCE [--runs=N]\n"
    "                     [--sizes=N,N,...] [--big-mib=N]\n"
    "  --sizes=1000,10000,50000  mailboxes of that many 3-5 KiB messages (--sizes= for none)\n"
    "  --big-mib=100             one more mailbox of one message that large (0 for none)\n"
    "  --runs=3                  each figure is the median of that many runs\n";

} // namespace quillon::bench
