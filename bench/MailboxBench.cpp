#include "bench/MailboxBench.h"

#include "bench/BusyWriter.h"
#include "bench/MailCheck.h"
#include "bench/QuillonRun.h"
#include "bench/StartUpRun.h"
#include "tests/support/TestAccount.h"

#include <sys/stat.h>

#include <cstdio>

namespace quillon::bench {

MailboxBench::MailboxBench(const BenchOptions& options, const BenchMailbox& mailbox)
    : m_options(options), m_mailbox(mailbox), m_server(test::kUser, test::kPassword),
      m_passwordFile(m_work.File("password")) {}

MailboxBench::~MailboxBench() = default;

std::string MailboxBench::Fill() {
    if (std::string problem = m_server.Start(); !problem.empty()) {
        return problem;
    }
    // A password file others may read is refused.
    if (!test::WriteFileBytes(m_passwordFile, std::string(test::kPassword) + "\n") ||
        ::chmod(m_passwordFile.c_str(), 0600) != 0) {
        return "cannot write the password file " + m_passwordFile;
    }
    for (uint32_t number = 1; number <= m_mailbox.count(); ++number) {
        if (!m_server.Deliver(m_mailbox.Message(number))) {
            return "cannot deliver message " + std::to_string(number);
        }
    }
    return "";
}

std::string MailboxBench::Reference(const char* mode, ChildResult& result) {
    const std::string output = m_work.File(std::string("reference-") + mode + ".stream");
    const std::string log = m_work.File(std::string("reference-") + mode + ".log");
    result = RunChild({BenchProgram("pop3_reference"), mode, std::to_string(m_server.port()),
                       test::kUser, m_passwordFile, output},
                      EnvironmentWith({}, {}), log);
    if (result.exitStatus != 0) {
        return std::string("the reference client (") + mode +
               ") failed: " + test::ReadFileBytes(log);
    }
    std::string fault = CheckReceivedStream(output, m_mailbox, std::string(mode) != "list");
    return fault.empty() ? "" : std::string("the reference client (") + mode + "): " + fault;
}

std::string MailboxBench::QuillonPair(int run, ChildResult& first, ChildResult& again) {
    std::vector<std::string> command = m_options.wrapper;
    command.push_back(m_options.program);
    QuillonRun& quillon = *m_quillonRuns.emplace_back(
        std::make_unique<QuillonRun>(command, m_server.port(), test::kUser, m_passwordFile));
    const std::string number = std::to_string(run);
    std::string fault = quillon.Check("first-" + number, first);
    if (fault.empty()) {
        fault = CheckSavedFolder(quillon.mailFolder(), m_mailbox);
    }
    if (fault.empty()) {
        fault = quillon.Check("again-" + number, again);
    }
    if (fault.empty()) {
        fault = CheckSavedFolder(quillon.mailFolder(), m_mailbox); // nothing new, nothing more
    }
    return fault.empty() ? "" : "quillon: " + fault;
}

// The writer's file is in the same folder as the mail folder, so on the same file system.
std::string MailboxBench::QuillonBesideWriter(int run, ChildResult& result) {
    std::vector<std::string> command = m_options.wrapper;
    command.push_back(m_options.program);
    QuillonRun& quillon = *m_quillonRuns.emplace_back(
        std::make_unique<QuillonRun>(command, m_server.port(), test::kUser, m_passwordFile));
    std::string fault;
    {
        const BusyWriter writer(m_work.File("writer-" + std::to_string(run)));
        if (!writer.started()) {
            return "cannot start the writer";
        }
        fault = quillon.Check("beside-writer-" + std::to_string(run), result);
    }
    if (fault.empty()) {
        fault = CheckSavedFolder(quillon.mailFolder(), m_mailbox);
    }
    return fault.empty() ? "" : "quillon beside a writer: " + fault;
}

// How soon a cron run is connected (StartUpRun).
std::string MailboxBench::QuillonStartUp(int run, ChildResult& result) {
    std::vector<std::string> command = m_options.wrapper;
    command.push_back(m_options.program);
    const std::string fault = TimeStartUp(command, test::kUser, m_passwordFile,
                                          "start-up-" + std::to_string(run), result);
    return fault.empty() ? "" : "quillon start-up: " + fault;
}

std::string MailboxBench::Run(CaseResult& result) {
    result.label = m_mailbox.Label();
    result.messages = m_mailbox.count();
    std::fprintf(stderr, "%s: filling the mailbox\n", result.label.c_str());
    std::string fault = Fill();
    // Untimed: Dovecot builds its index and marks every message seen, so that each timed run
    // finds the server in the same state.
    ChildResult warmUp;
    if (fault.empty()) {
        fault = Reference(m_mailbox.known() ? "list" : "pipelined", warmUp);
    }
    if (fault.empty() && m_mailbox.known()) {
        fault = PlantKnownIds();
    }
    if (fault.empty()) {
        fault = m_mailbox.known() ? TimedKnownRuns(result) : TimedRuns(result);
    }
    m_server.Stop();
    return fault;
}

// The store of one Quillon run learns the listing the warm-up received, as a check that saved
// every message leaves it; every timed run of the case shares it.
std::string MailboxBench::PlantKnownIds() {
    std::vector<std::string> command = m_options.wrapper;
    command.push_back(m_options.program);
    QuillonRun& quillon = *m_quillonRuns.emplace_back(
        std::make_unique<QuillonRun>(command, m_server.port(), test::kUser, m_passwordFile));
    const std::string listing = ReceivedListing(m_work.File("reference-list.stream"));
    if (listing.empty() || !quillon.PlantIds(listing)) {
        return "cannot give the store the listing's ids";
    }
    return "";
}

std::string MailboxBench::QuillonKnown(int run, ChildResult& result) {
    QuillonRun& quillon = *m_quillonRuns.back();
    const std::string before = quillon.StoredIds();
    std::string fault = quillon.Check("known-" + std::to_string(run), result);
    if (fault.empty()) {
        fault = CheckEmptyFolder(quillon.mailFolder());
    }
    if (fault.empty() && quillon.StoredIds() != before) {
        fault = "the store's ids changed";
    }
    return fault.empty() ? "" : "quillon, all known: " + fault;
}

std::string MailboxBench::TimedKnownRuns(CaseResult& result) {
    for (int run = 1; run <= m_options.runs; ++run) {
        std::fprintf(stderr, "%s: run %d of %d\n", result.label.c_str(), run, m_options.runs);
        if (std::string fault =
                Reference("list", result.Of(Client::ReferenceListing).emplace_back());
            !fault.empty()) {
            return fault;
        }
        if (std::string fault = QuillonKnown(run, result.Of(Client::QuillonAgain).emplace_back());
            !fault.empty()) {
            return fault;
        }
    }
    return "";
}

std::string MailboxBench::TimedRuns(CaseResult& result) {
    for (int run = 1; run <= m_options.runs; ++run) {
        std::fprintf(stderr, "%s: run %d of %d\n", result.label.c_str(), run, m_options.runs);
        const std::pair<Client, const char*> references[] = {
            {Client::ReferenceOne, "one"},
            {Client::ReferencePipelined, "pipelined"},
            {Client::ReferenceListing, "list"}};
        for (const auto& [client, mode] : references) {
            if (std::string fault = Reference(mode, result.Of(client).emplace_back());
                !fault.empty()) {
                return fault;
            }
        }
        if (std::string fault = QuillonPair(run, result.Of(Client::QuillonFirst).emplace_back(),
                                            result.Of(Client::QuillonAgain).emplace_back());
            !fault.empty()) {
            return fault;
        }
        if (std::string fault =
                QuillonBesideWriter(run, result.Of(Client::QuillonBesideWriter).emplace_back());
            !fault.empty()) {
            return fault;
        }
        if (std::string fault =
                QuillonStartUp(run, result.Of(Client::QuillonStartUp).emplace_back());
            !fault.empty()) {
            return fault;
        }
    }
    return "";
}

} // namespace quillon::bench
