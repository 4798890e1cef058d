// quillon_bench: times Quillon's --check-now against the reference clients on a private Dovecot,
// for each mailbox size, checks every result byte for byte, and prints the table.
#include "bench/BenchMailbox.h"
#include "bench/BenchOptions.h"
#include "bench/ChildRun.h"
#include "bench/MailboxBench.h"
#include "bench/ResultTable.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    using namespace quillon::bench;
    BenchOptions options;
    if (const std::string problem = ParseBenchOptions(argc, argv, options); !problem.empty()) {
        std::fputs(problem.c_str(), stderr);
        return 64;
    }
    // The launcher and the reference client are built beside this program.
    std::error_code error;
    SetBenchProgramFolder(std::filesystem::read_symlink("/proc/self/exe", error).parent_path());
    std::vector<BenchMailbox> mailboxes;
    for (const uint32_t size : options.sizes) {
        mailboxes.push_back(BenchMailbox::Small(size));
    }
    if (options.bigMiB > 0) {
        mailboxes.push_back(BenchMailbox::Single(std::size_t{options.bigMiB} * 1024 * 1024));
    }
    if (options.known > 0) {
        mailboxes.push_back(BenchMailbox::Known(options.known));
    }
    std::vector<CaseResult> cases;
    // Every case's files stay until the last figure is taken.
    std::vector<std::unique_ptr<MailboxBench>> benches;
    for (const BenchMailbox& mailbox : mailboxes) {
        MailboxBench& bench =
            *benches.emplace_back(std::make_unique<MailboxBench>(options, mailbox));
        if (const std::string fault = bench.Run(cases.emplace_back()); !fault.empty()) {
            std::fprintf(stderr, "quillon_bench: %s: %s\n", mailbox.Label().c_str(), fault.c_str());
            return 1;
        }
    }
    PrintResultTable(cases, options.runs, stdout);
    return 0;
}
