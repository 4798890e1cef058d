// One case of the benchmark: a private Dovecot with one mailbox, and every client timed against
// it in turn, each run's result checked before its figures count.
#pragma once

#include "bench/BenchMailbox.h"
#include "bench/BenchOptions.h"
#include "bench/ChildRun.h"

#include <array>
#include <string>
#include <vector>

namespace quillon::bench {

enum class Client {
    QuillonFirst,       // --check-now with an empty store: every message is new
    QuillonAgain,       // the same store once more: nothing is new
    ReferenceOne,       // one RETR at a time
    ReferencePipelined, // every RETR sent at once
    ReferenceListing,   // the listing only, as a client that finds nothing new
};
inline constexpr std::size_t kClientCount = 5;

struct CaseResult {
    std::string label;
    uint32_t messages = 0;
    std::array<std::vector<ChildResult>, kClientCount> samples;

    std::vector<ChildResult>& Of(Client client) {
        return samples[static_cast<std::size_t>(client)];
    }
    const std::vector<ChildResult>& Of(Client client) const {
        return samples[static_cast<std::size_t>(client)];
    }
};

// Empty on success, else the fault that made the case worthless; `result` holds the runs.
std::string RunMailboxBench(const BenchOptions& options, const BenchMailbox& mailbox,
                            CaseResult& result);

} // namespace quillon::bench
