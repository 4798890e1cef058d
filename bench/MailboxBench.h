// One case of the benchmark: a private Dovecot with one mailbox, and every client timed against
// it in turn, each run's result checked before its figures count.
#pragma once

#include "bench/BenchMailbox.h"
#include "bench/BenchOptions.h"
#include "bench/ChildRun.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quillon::bench {

enum class Client {
    QuillonFirst,        // --check-now with an empty store: every message is new
    QuillonAgain,        // the same store once more: nothing is new
    ReferenceOne,        // one RETR at a time
    ReferencePipelined,  // every RETR sent at once
    ReferenceListing,    // the listing only, as a client that finds nothing new
    QuillonBesideWriter, // an empty store while another program writes to the file system
    QuillonStartUp,      // from the start of a check to its connection
};
inline constexpr std::size_t kClientCount = 7;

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

class QuillonRun;

class MailboxBench {
public:
    MailboxBench(const BenchOptions& options, const BenchMailbox& mailbox);
    ~MailboxBench();
    MailboxBench(const MailboxBench&) = delete;
    MailboxBench& operator=(const MailboxBench&) = delete;

    // Fills the mailbox and times every client against it. Empty on success, else the fault
    // that made the case worthless; `result` holds the runs. The server is stopped at the end,
    // but its folder and every client's files stay until this object goes.
    std::string Run(CaseResult& result);

private:
    std::string Fill();
    std::string Reference(const char* mode, ChildResult& result);
    std::string QuillonPair(int run, ChildResult& first, ChildResult& again);
    std::string QuillonBesideWriter(int run, ChildResult& result);
    std::string QuillonStartUp(int run, ChildResult& result);
    std::string TimedRuns(CaseResult& result);
    std::string PlantKnownIds();
    std::string QuillonKnown(int run, ChildResult& result);
    std::string TimedKnownRuns(CaseResult& result);

    const BenchOptions& m_options;
    const BenchMailbox& m_mailbox;
    test::TempDir m_work;
    test::DovecotServer m_server;
    std::string m_passwordFile;
    // Kept: removing thousands of files just before the next run would slow down its file
    // creations (the file system skips the slots of inodes freed a moment ago), which is not
    // what a mail folder sees.
    std::vector<std::unique_ptr<QuillonRun>> m_quillonRuns;
};

} // namespace quillon::bench
