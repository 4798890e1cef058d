// The fault matrix: a check of three messages broken in every way a check can break - the
// connection dropped at many byte offsets, "-ERR" to each command, a stall in each state, the
// process killed at each stage of saving, the disk full part-way - and then the real program
// checking cleanly until nothing is new. Whatever broke, every message on the server is saved
// exactly once, byte for byte; no final name holds anything but a complete message; no partial
// file is left; the store holds the server's listing and an empty journal.
//
// The broken check runs in a child process of its own (process/child), which dies at a stage
// when asked, finds the disk full after a number of bytes, and lets its time-outs run out when
// told that the server stalled; so no test waits for a time-out.
#include "platform/PartialFile.h"
#include "settings/SettingsStorage.h"
#include "tests/support/CaseName.h"
#include "tests/support/EventPump.h"
#include "tests/support/FilterRules.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestAccount.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRunDeadlineMs = 60000;
constexpr int kCleanRuns = 4;

// The third message is long enough for offsets well inside it and for reads in several pieces.
std::string LongMessage() {
    std::string message = "From: c@example.org\r\nSubject: three\r\n\r\n";
    for (int i = 0; i < 24; ++i) {
        message += (i % 5 == 0 ? "." : "") + std::string("line ") + std::to_string(i) +
                   " of the third message, long enough to be cut\r\n";
    }
    return message;
}

const std::vector<MailboxMessage> kMessages = {
    {"uid-1", "From: a@example.org\r\nSubject: one\r\n\r\n.a dotted line\r\n"},
    {"uid-2", "From: b@example.org\r\nSubject: copy me\r\n\r\n.\r\n..\r\n.\r\nend\r\n"},
    {"uid-3", LongMessage()},
};

// How the settings handle the messages. Plain: every message into the mail folder, none deleted.
// RemoveAndCopy: every message deleted once saved, and the second one saved twice, into the copies
// folder and the mail folder.
enum class Handling { Plain, RemoveAndCopy };
enum class Breakage { Drop, Refuse, Stall, Kill, FullDisk };

// How the server takes commands: one at a time, or sent ahead of their replies (it names
// PIPELINING in its answer to CAPA).
enum class Link { OneAtATime, Pipelined };

struct MatrixRow {
    std::string name;
    Handling handling = Handling::Plain;
    Link link = Link::OneAtATime;
    Breakage breakage = Breakage::Drop;
    std::string step;      // Drop, Refuse, Stall: the server's step ("GREETING", "RETR 2")
    std::size_t bytes = 0; // Drop: how much of the reply is sent before the close
    std::string killAt;    // Kill: STAGE:COUNT
    int64_t budget = 0;    // FullDisk: the bytes the partial files may take
};

void PrintTo(const MatrixRow& row, std::ostream* out) {
    *out << row.name;
}

Pop3Mailbox MatrixMailbox(Link link) {
    Pop3Mailbox mailbox(kMessages, kPassword);
    if (link == Link::Pipelined) {
        mailbox.OfferPipelining();
    }
    return mailbox;
}

std::vector<std::string> CommandLines(Handling handling) {
    std::vector<std::string> lines = {kUserLine, kPassLine, "STAT",   "UIDL",
                                      "CAPA",    "RETR 1",  "RETR 2", "RETR 3"};
    if (handling == Handling::RemoveAndCopy) {
        lines.insert(lines.end(), {"DELE 1", "DELE 2", "DELE 3"});
    }
    lines.emplace_back("QUIT");
    return lines;
}

// The steps of an unbroken check, as faults name them, with the length of each reply.
std::vector<std::pair<std::string, std::size_t>> Steps(Handling handling, Link link) {
    Pop3Mailbox mailbox = MatrixMailbox(link);
    std::vector<std::pair<std::string, std::size_t>> steps = {
        {"GREETING", Pop3Mailbox::kGreeting.size()}};
    for (const std::string& line : CommandLines(handling)) {
        bool ends = false;
        const std::string verb = line.substr(0, line.find(' '));
        const bool byVerb = verb == "USER" || verb == "PASS";
        steps.emplace_back(byVerb ? verb : line, mailbox.Answer(line, ends).size());
    }
    return steps;
}

// Cuts at the start, just after it, inside, and all over the end of the reply (the terminator of
// a multi-line reply and the CR LF of a single line), and after the whole reply.
std::set<std::size_t> Offsets(std::size_t length) {
    std::set<std::size_t> offsets = {0, 1, length / 3, length / 2};
    for (std::size_t back = 0; back <= 6 && back <= length; ++back) {
        offsets.insert(length - back);
    }
    return offsets;
}

std::string Identifier(std::string text) {
    std::erase_if(text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return text;
}

std::string HandlingName(Handling handling, Link link) {
    return std::string(handling == Handling::Plain ? "Plain" : "RemoveAndCopy") +
           (link == Link::Pipelined ? "Pipelined" : "");
}

MatrixRow Row(Handling handling, Link link, Breakage breakage, const std::string& what) {
    static const char* const kBreakageNames[] = {"Drop", "Refuse", "Stall", "Kill", "FullDisk"};
    MatrixRow row;
    row.name = HandlingName(handling, link) + "_" + kBreakageNames[static_cast<int>(breakage)] +
               "_" + Identifier(what);
    row.handling = handling;
    row.link = link;
    row.breakage = breakage;
    return row;
}

void AddStepRows(Handling handling, Link link, std::vector<MatrixRow>& rows) {
    for (const auto& [step, length] : Steps(handling, link)) {
        for (const std::size_t offset : Offsets(length)) {
            MatrixRow row = Row(handling, link, Breakage::Drop, step);
            row.name += "_" + std::to_string(offset); // kept apart from the step's number
            row.step = step;
            row.bytes = offset;
            rows.push_back(std::move(row));
        }
        for (const Breakage breakage : {Breakage::Refuse, Breakage::Stall}) {
            MatrixRow row = Row(handling, link, breakage, step);
            row.step = step;
            rows.push_back(std::move(row));
        }
    }
}

// The first two messages arrive whole, the third in three pieces, one at a time (see
// ReleasePieces): pieces 3 to 5 are its own.
constexpr int kPiecesBeforeTheThird = 2;

void AddKillRows(Handling handling, Link link, std::vector<MatrixRow>& rows) {
    const int files = handling == Handling::Plain ? 3 : 4;
    const std::vector<std::string> points = {
        "PieceWritten:1",  "PieceWritten:3",
        "PieceWritten:4",  "PieceWritten:5",
        "MessageStaged:1", "MessageStaged:2",
        "MessageStaged:3", "GroupJournaled:1",
        "FileNamed:1",     "FileNamed:" + std::to_string(files),
        "GroupNamed:1",    "QuitAcknowledged:1",
        "StoreWritten:1"};
    for (const std::string& point : points) {
        MatrixRow row = Row(handling, link, Breakage::Kill, point);
        row.killAt = point;
        rows.push_back(std::move(row));
    }
}

// Budgets from nothing at all to a little less than every file needs.
void AddFullDiskRows(Handling handling, Link link, std::vector<MatrixRow>& rows) {
    std::size_t total = 0;
    for (const MailboxMessage& message : kMessages) {
        total += message.content.size();
    }
    if (handling == Handling::RemoveAndCopy) {
        total += kMessages[1].content.size();
    }
    for (const std::size_t budget : {std::size_t{0}, std::size_t{1}, std::size_t{60},
                                     std::size_t{150}, total / 2, total - 60, total - 1}) {
        MatrixRow row = Row(handling, link, Breakage::FullDisk, std::to_string(budget));
        row.budget = static_cast<int64_t>(budget);
        rows.push_back(std::move(row));
    }
}

std::vector<MatrixRow> AllRows() {
    std::vector<MatrixRow> rows;
    for (const Link link : {Link::OneAtATime, Link::Pipelined}) {
        for (const Handling handling : {Handling::Plain, Handling::RemoveAndCopy}) {
            AddStepRows(handling, link, rows);
            AddKillRows(handling, link, rows);
            AddFullDiskRows(handling, link, rows);
        }
    }
    return rows;
}

// The contents of the entries of a folder: complete files under final names, and how many
// partial files are there.
struct FolderContents {
    std::vector<std::string> files; // sorted
    std::size_t partials = 0;
};

FolderContents ContentsOf(const std::string& folder) {
    FolderContents contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (IsPartialFileName(entry.path().filename().string())) {
            ++contents.partials;
        } else {
            contents.files.push_back(ReadFileBytes(entry.path().string()));
        }
    }
    std::sort(contents.files.begin(), contents.files.end());
    return contents;
}

// What each message is in the failure: its id, or what the file holds when it is none of them.
std::string Described(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) {
        const auto known =
            std::find_if(kMessages.begin(), kMessages.end(),
                         [&file](const MailboxMessage& m) { return m.content == file; });
        text += known != kMessages.end()
                    ? known->uid
                    : "(" + std::to_string(file.size()) + " bytes of no message)";
        text += " ";
    }
    return text;
}

class FaultMatrix : public testing::TestWithParam<MatrixRow> {
protected:
    FaultMatrix() {
        fs::create_directories(copies);
        server.ServeMailbox(MatrixMailbox(GetParam().link));
    }

    void PlantSettings(Handling handling) {
        SettingsRecord settings;
        SetText(settings.host, "127.0.0.1");
        settings.port = server.port();
        SetText(settings.userName, kUser);
        SetText(settings.password, kPassword);
        SetText(settings.saveDirectory, mail.path() + "/");
        if (handling == Handling::RemoveAndCopy) {
            settings.removeAfterRetrieval = 1;
            AddFilter(settings, "Subject", "copy", FilterAction::CopyToDirectory, copies + "/");
            AddFilter(settings, "Subject", "copy", FilterAction::CopyToDirectory,
                      mail.path() + "/");
        }
        SaveSettings(store, settings);
    }

    void InjectBreakage(const MatrixRow& row) {
        switch (row.breakage) {
        case Breakage::Drop:
            server.InjectFault(Fault::CloseAfterBytes(row.step, row.bytes));
            return;
        case Breakage::Refuse:
            server.InjectFault(Fault::Err(row.step));
            return;
        case Breakage::Stall:
            server.InjectFault(Fault::Stall(row.step));
            return;
        case Breakage::Kill:
            server.InjectFault(Fault::SplitHeld("RETR 3", {60, 700}));
            return;
        case Breakage::FullDisk:
            return;
        }
    }

    static QStringList ChildArguments(const MatrixRow& row) {
        if (row.breakage == Breakage::Kill) {
            return {QString::fromStdString("--kill-at=" + row.killAt)};
        }
        if (row.breakage == Breakage::FullDisk) {
            return {QString::fromStdString("--fail-writes-after=" + std::to_string(row.budget))};
        }
        return {};
    }

    // The child names each stage it reaches on a line of its own. A held piece of the third
    // message goes out only once the child wrote every piece before it, so that each piece is
    // read, and counted, on its own however busy the machine is.
    void ReleasePieces(QProcess& child) {
        stagesReached += child.readAllStandardOutput().toStdString();
        std::size_t written = 0;
        for (std::size_t at = 0;
             (at = stagesReached.find("PieceWritten\n", at)) != std::string::npos; ++at) {
            ++written;
        }
        for (; piecesReleased + kPiecesBeforeTheThird < static_cast<int>(written);
             ++piecesReleased) {
            server.ReleasePiece();
        }
    }

    // Runs a program to its end while the server answers it; once the server stalls, the
    // program is told to let its time-outs run out. False when it did not end in time.
    bool RunToEnd(QProcess& program, const char* path, const QStringList& arguments,
                  const std::function<void()>& whileRunning = {}) {
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(QString::fromLocal8Bit(path), arguments);
        if (!program.waitForStarted(10000)) {
            return false;
        }
        bool told = false;
        return PumpUntil(
            [&] {
                if (!told && server.stalled()) {
                    told = program.write("expire\n") > 0;
                }
                if (whileRunning) {
                    whileRunning();
                }
                return program.state() == QProcess::NotRunning;
            },
            kRunDeadlineMs);
    }

    void RunBrokenCheck(const MatrixRow& row) {
        InjectBreakage(row);
        QProcess child;
        ASSERT_TRUE(RunToEnd(child, QUILLON_CHECK_CHILD_PATH, ChildArguments(row), [&] {
            ReleasePieces(child);
        })) << child.readAllStandardError().toStdString();
        ReleasePieces(child); // reads what the child told last
        const std::string errors = child.readAllStandardError().toStdString();
        if (row.breakage == Breakage::Kill) {
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
                << "never reached: " << errors << "stages reached:\n"
                << stagesReached;
        } else {
            ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << errors;
        }
        if (row.breakage == Breakage::FullDisk) {
            EXPECT_NE(child.exitCode(), 0) << "the disk was never full: " << errors;
            // The report names where the file could not be written (its folder: the file has no
            // name yet) and the system's reason.
            EXPECT_NE(errors.find("a message could not be saved in /"), std::string::npos)
                << errors;
            EXPECT_NE(errors.find(": No space left on device)"), std::string::npos) << errors;
        }
        server.ClearFaults();
    }

    // The real program, as cron runs it, until a check finds nothing to retrieve or delete.
    void RunCleanChecks() {
        const char* binary = std::getenv("QUILLON_BINARY");
        ASSERT_NE(binary, nullptr);
        for (int run = 0; run < kCleanRuns; ++run) {
            const std::size_t before = server.commands().size();
            QProcess program;
            ASSERT_TRUE(RunToEnd(program, binary, {"--check-now", "hidden"}));
            ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
            const auto changing =
                std::find_if(server.commands().begin() + static_cast<std::ptrdiff_t>(before),
                             server.commands().end(), [](const std::string& line) {
                                 return line.starts_with("RETR") || line.starts_with("DELE");
                             });
            if (changing == server.commands().end()) {
                return;
            }
        }
        ADD_FAILURE() << "still retrieving or deleting after " << kCleanRuns << " clean checks";
    }

    void ExpectEveryMessageOnce(Handling handling) {
        std::vector<std::string> inMail;
        inMail.reserve(kMessages.size());
        for (const MailboxMessage& message : kMessages) {
            inMail.push_back(message.content);
        }
        std::sort(inMail.begin(), inMail.end());
        const std::vector<std::string> inCopies =
            handling == Handling::RemoveAndCopy ? std::vector<std::string>{kMessages[1].content}
                                                : std::vector<std::string>{};
        const FolderContents mailNow = ContentsOf(mail.path());
        const FolderContents copiesNow = ContentsOf(copies);
        EXPECT_TRUE(mailNow.files == inMail) << "mail folder: " << Described(mailNow.files);
        EXPECT_TRUE(copiesNow.files == inCopies) << "copies: " << Described(copiesNow.files);
        EXPECT_EQ(mailNow.partials + copiesNow.partials, 0u) << "partial files left";
    }

    void ExpectStoreConsistent(Handling handling) {
        const std::vector<MailboxMessage>& left = server.mailbox().messages();
        if (handling == Handling::RemoveAndCopy) {
            EXPECT_TRUE(left.empty()) << left.size() << " messages still on the server";
        }
        EXPECT_EQ(StoredUidl(store), left.empty() ? "" : server.mailbox().Listing());
        EXPECT_TRUE(StoredJournal(store).empty());
    }

    TempStore store;
    TempDir mail;
    TempDir other;
    const std::string copies = other.File("copies");
    ScriptedPop3Server server;
    std::string stagesReached; // what the child told, a line a stage
    int piecesReleased = 0;
};

TEST_P(FaultMatrix, EveryMessageIsSavedExactlyOnce) {
    const MatrixRow& row = GetParam();
    PlantSettings(row.handling);
    RunBrokenCheck(row);
    if (HasFatalFailure()) {
        return;
    }
    RunCleanChecks();
    ExpectEveryMessageOnce(row.handling);
    ExpectStoreConsistent(row.handling);
}

INSTANTIATE_TEST_SUITE_P(Breakages, FaultMatrix, testing::ValuesIn(AllRows()), CaseName{});

} // namespace
} // namespace quillon::test
