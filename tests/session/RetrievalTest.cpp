// Messages as they arrive, in pieces, through their partial files to their final names: exact
// bytes, numbering, copies, failures that leave nothing, programs on complete files, and the
// journal that records every committed message until the stored ids take it over.
#include "session/Retrieval.h"

#include "platform/PartialFile.h"
#include "platform/RegistryStore.h"
#include "session/ReceiveBuffer.h"
#include "session/UidlStore.h"
#include "tests/session/PartialNamesOnly.h"
#include "tests/support/EventPump.h"
#include "tests/support/FilterRules.h"
#include "tests/support/ForeignStoreLock.h"
#include "tests/support/Pop3Mailbox.h"
#include "tests/support/SameBytes.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quillon::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string kOffer = "From: a@example.org\r\nSubject: Special offer\r\n\r\nBuy now\r\n";

// The names of the entries in a folder, sorted; partial files included.
std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class RetrievalTest : public testing::Test {
protected:
    RetrievalTest() { SetText(settings.saveDirectory, Folder("inbox")); }

    std::string Folder(const std::string& name) {
        fs::create_directories(dir.File(name));
        return dir.File(name) + "/";
    }

    // Hands the message over as its RETR body arrives, in pieces of `piece` bytes, with the start
    // of the next reply behind it; true when it was staged.
    bool Receive(const std::string& id, const std::string& content, std::size_t piece = 1 << 20) {
        const std::string arriving = Pop3Mailbox::Stuffed(content) + "+OK next\r\n";
        retrieval.BeginMessage(settings, id, ++number);
        std::size_t position = 0;
        bool ended = false;
        while (!ended && position < arriving.size()) {
            const std::string_view received = std::string_view(arriving).substr(position, piece);
            const std::size_t used = retrieval.Feed(settings, received, ended);
            EXPECT_TRUE(used == received.size() || ended);
            position += used;
        }
        EXPECT_EQ(arriving.substr(position), "+OK next\r\n");
        if (!ended) {
            return false;
        }
        retrieval.EndMessage(settings);
        return News().empty();
    }

    // Takes the news of the file work: the ids of the messages it could not save, in order.
    std::vector<std::string> News() {
        std::vector<std::string> ids;
        for (SavingFailure& failure : retrieval.TakeNews(settings)) {
            if (failure.kind == SavingFailure::Kind::NotWritten) {
                failedWhere = failure.where;
            }
            ids.insert(ids.end(), failure.ids.begin(), failure.ids.end());
        }
        return ids;
    }

    std::vector<std::string> Commit() {
        retrieval.CommitStaged();
        return News();
    }

    TempStore store;
    TempDir dir;
    SettingsRecord settings;
    Retrieval retrieval{store};
    int32_t number = 0;
    std::string failedWhere; // why the last message could not be written
};

// Whatever the pieces, each file holds the message as its sender wrote it, under the next number,
// and no partial file is left once the group is committed.
TEST_F(RetrievalTest, SavesEachMessageExactlyUnderTheNextNumbers) {
    const std::string messages[] = {"A: 1\r\n\r\n.dotted\r\n..two\r\n.\r\nlast", "",
                                    "B: \0\r\n\r\nnul\0byte\r\n"s};
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        fs::remove_all(dir.File("inbox"));
        Folder("inbox");
        settings.nextFileNumber = 1;
        ASSERT_NE(retrieval.Prepare(settings).outcome, StoreReadOutcome::Unusable);
        for (const std::string& message : messages) {
            ASSERT_TRUE(Receive("id" + std::to_string(number), message, piece));
        }
        EXPECT_TRUE(Commit().empty());
        EXPECT_EQ(EntriesIn(dir.File("inbox")),
                  (std::vector<std::string>{"QL000001.txt", "QL000002.txt", "QL000003.txt"}));
        EXPECT_EQ(ReadFileBytes(dir.File("inbox/QL000001.txt")),
                  "A: 1\r\n\r\n.dotted\r\n..two\r\n.\r\nlast\r\n");
        EXPECT_EQ(ReadFileBytes(dir.File("inbox/QL000002.txt")), "");
        EXPECT_EQ(ReadFileBytes(dir.File("inbox/QL000003.txt")), messages[2]);
        EXPECT_EQ(settings.nextFileNumber, 4u);
    }
}

// The journal holds every committed message until the stored ids are written, in the same
// transaction that empties it.
TEST_F(RetrievalTest, TheJournalHoldsCommittedMessagesUntilTheIdsAreStored) {
    settings.removeAfterRetrieval = 1;
    ASSERT_TRUE(Receive("first", kOffer));
    ASSERT_TRUE(Receive("second", kOffer));
    EXPECT_TRUE(StoredJournal(store).empty()) << "nothing is recorded before the commit";
    EXPECT_FALSE(retrieval.NextDeletion()) << "nothing is deleted before the commit";

    EXPECT_TRUE(Commit().empty());
    const std::vector<JournalEntry> rows = StoredJournal(store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "first");
    EXPECT_TRUE(rows[0].remove);
    EXPECT_EQ(rows[1].id, "second");
    EXPECT_EQ(retrieval.NextDeletion(), 1);
    EXPECT_EQ(retrieval.NextDeletion(), 2);
    EXPECT_FALSE(retrieval.NextDeletion());

    ASSERT_TRUE(retrieval.StoreIds("1 first\r\n2 second\r\n.\r\n", false));
    EXPECT_TRUE(StoredJournal(store).empty());
    EXPECT_EQ(StoredUidl(store), "1 first\r\n2 second\r\n.\r\n");
    EXPECT_FALSE(retrieval.journal().Knows("second"));
}

// Every matching filter gets its file, numbered in table order; copies are the first file's bytes.
TEST_F(RetrievalTest, CopiesHoldTheFirstFilesBytesAndAreNumberedOn) {
    AddFilter(settings, "Subject", "offer", FilterAction::CopyToDirectory, Folder("copies"));
    AddFilter(settings, "From", "example", FilterAction::CopyToDirectory, dir.File("more/mail"));
    Folder("more");
    std::string large = kOffer;
    while (large.size() < 300'000) {
        large += ".a line of the body\r\n";
    }
    ASSERT_TRUE(Receive("a", large, 4096));
    EXPECT_TRUE(Commit().empty());
    EXPECT_TRUE(EntriesIn(dir.File("inbox")).empty());
    EXPECT_EQ(EntriesIn(dir.File("copies")), std::vector<std::string>{"QL000001.txt"});
    EXPECT_EQ(EntriesIn(dir.File("more")), std::vector<std::string>{"mailQL000002.txt"});
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File("copies/QL000001.txt")), large));
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File("more/mailQL000002.txt")), large));
}

// A message of which one file cannot be written is not saved at all: the files it did write are
// removed, and no number is used up.
TEST_F(RetrievalTest, AMessageThatCannotBeSavedLeavesNoFileAnywhere) {
    AddFilter(settings, "Subject", "offer", FilterAction::CopyToDirectory, Folder("copies"));
    AddFilter(settings, "Subject", "offer", FilterAction::CopyToDirectory, dir.File("missing/"));
    EXPECT_FALSE(Receive("a", kOffer));
    EXPECT_EQ(failedWhere, dir.File("missing/") + ": No such file or directory");
    EXPECT_TRUE(EntriesIn(dir.File("copies")).empty());

    SettingsRecord plain = settings;
    plain.filterCount = 0;
    SetText(plain.saveDirectory, dir.File("missing too/"));
    retrieval.BeginMessage(plain, "b", 2);
    bool ended = false;
    retrieval.Feed(plain, Pop3Mailbox::Stuffed(kOffer), ended);
    ASSERT_TRUE(ended);
    retrieval.EndMessage(plain);
    EXPECT_EQ(News(), std::vector<std::string>{"b"});
    EXPECT_EQ(failedWhere, dir.File("missing too/") + ": No such file or directory");
    EXPECT_TRUE(Commit().empty());
    EXPECT_EQ(settings.nextFileNumber, 1u);
}

// A write that fails part-way (the file size limit here, as a full disk would) loses the message,
// not its partial file: nothing is left. The failure names the file and the system's reason.
TEST_F(RetrievalTest, AWriteThatFailsPartWayLeavesNothing) {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool staged = Receive("a", kOffer + std::string(20'000, 'x') + "\r\n", 1000);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(staged);
    EXPECT_TRUE(EntriesIn(dir.File("inbox")).empty());
    // The folder written to (the file has no name yet), or the partial file where it has one.
    EXPECT_TRUE(failedWhere == dir.File("inbox") + ": File too large" ||
                failedWhere.starts_with(dir.File("inbox/") + std::string(kPartialFilePrefix)))
        << failedWhere;
    EXPECT_TRUE(failedWhere.ends_with(": File too large")) << failedWhere;
}

// The filters see the first mebibyte of the message: a header line beyond it is not tested, and
// the message is saved whole all the same.
TEST_F(RetrievalTest, TheFiltersSeeTheFirstMebibyteOnly) {
    AddFilter(settings, "Subject", "offer", FilterAction::CopyToDirectory, Folder("copies"));
    std::string longHeader;
    while (longHeader.size() < IncomingMessage::kHeaderLimit) {
        longHeader += "X-Filler: a header line that makes the header long\r\n";
    }
    const std::string beyond = longHeader + "Subject: offer\r\n\r\nbody\r\n";
    const std::string within = "Subject: offer\r\n" + longHeader + "\r\nbody\r\n";
    ASSERT_TRUE(Receive("beyond", beyond, ReceiveBuffer::kReadPiece));
    ASSERT_TRUE(Receive("within", within, ReceiveBuffer::kReadPiece));
    EXPECT_TRUE(Commit().empty());
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File("inbox/QL000001.txt")), beyond));
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File("copies/QL000002.txt")), within));
}

// A store that cannot be written leaves the group unrecorded: its messages are not saved, and
// neither final names nor partial files are left.
TEST_F(RetrievalTest, AGroupThatCannotBeRecordedIsNotSaved) {
    const ShortStorePatience patience;
    settings.removeAfterRetrieval = 1;
    ASSERT_TRUE(Receive("a", kOffer));
    ASSERT_TRUE(SaveUidlStore(store, "")); // the store file exists
    ForeignStoreLock foreign(store.registryPath());
    ASSERT_TRUE(foreign.held());
    EXPECT_EQ(Commit(), std::vector<std::string>{"a"});
    EXPECT_TRUE(EntriesIn(dir.File("inbox")).empty());
    EXPECT_FALSE(retrieval.NextDeletion());
    EXPECT_TRUE(StoredJournal(store).empty());
}

// A file made without a name whose final name something else took before it was linked: its
// message is not saved (the file it did link goes again, its row goes, nothing is deleted), and
// the other messages of the group are.
TEST_F(RetrievalTest, AMessageOneOfWhoseNamesIsTakenMeanwhileIsNotSaved) {
    settings.removeAfterRetrieval = 1;
    AddFilter(settings, "Subject", "two", FilterAction::CopyToDirectory, Folder("one"));
    AddFilter(settings, "Subject", "two", FilterAction::CopyToDirectory, Folder("other"));
    ASSERT_NE(retrieval.Prepare(settings).outcome, StoreReadOutcome::Unusable);
    ASSERT_TRUE(Receive("a", "Subject: one\r\n\r\n"));
    ASSERT_TRUE(Receive("b", "Subject: two\r\n\r\n"));
    ASSERT_TRUE(Receive("c", "Subject: three\r\n\r\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File("other/QL000003.txt"), "not ours"));

    EXPECT_EQ(Commit(), std::vector<std::string>{"b"});
    EXPECT_EQ(EntriesIn(dir.File("inbox")),
              (std::vector<std::string>{"QL000001.txt", "QL000004.txt"}));
    EXPECT_TRUE(EntriesIn(dir.File("one")).empty());
    EXPECT_EQ(ReadFileBytes(dir.File("other/QL000003.txt")), "not ours");
    EXPECT_NE(failedWhere.find("QL000003.txt: File exists"), std::string::npos) << failedWhere;
    EXPECT_EQ(retrieval.NextDeletion(), 1);
    EXPECT_EQ(retrieval.NextDeletion(), 3);
    EXPECT_FALSE(retrieval.NextDeletion());
    const std::vector<JournalEntry> rows = StoredJournal(store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "a");
    EXPECT_EQ(rows[1].id, "c");
}

// The message that was arriving is thrown away, the staged ones are committed, and no deletion is
// left to send.
TEST_F(RetrievalTest, AbandoningCommitsWhatArrivedWhole) {
    const PartialNamesOnly partialNames; // so that the staged file can be seen
    settings.removeAfterRetrieval = 1;
    ASSERT_TRUE(Receive("whole", kOffer));
    retrieval.BeginMessage(settings, "half", 2);
    bool ended = false;
    retrieval.Feed(settings, Pop3Mailbox::Stuffed(kOffer).substr(0, 30), ended);
    ASSERT_FALSE(ended);
    ASSERT_EQ(PartialFileNamesIn(dir.File("inbox")).size(), 1u) << "the whole one";
    retrieval.Abandon();
    EXPECT_TRUE(News().empty());
    EXPECT_EQ(EntriesIn(dir.File("inbox")), std::vector<std::string>{"QL000001.txt"});
    const std::vector<JournalEntry> rows = StoredJournal(store);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "whole");
    EXPECT_FALSE(retrieval.NextDeletion());
}

// The program gets the target's words and the final name; the file is complete when it starts.
TEST_F(RetrievalTest, AProgramStartsOnTheFinalNameOfTheCompleteFile) {
    const std::string script = dir.File("run.sh");
    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\n"
                                       "out=$(dirname \"$0\")\n"
                                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > "
                                       "\"$out/args.tmp\"\n"
                                       "for last; do :; done\n"
                                       "cat \"$last\" > \"$out/seen.tmp\"\n"
                                       "mv \"$out/seen.tmp\" \"$out/seen.txt\"\n"
                                       "mv \"$out/args.tmp\" \"$out/args.txt\"\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    settings.saveIntoDirectory = 0; // the program's file is written all the same
    AddFilter(settings, "Subject", "offer", FilterAction::ExecuteProgram, script + " 'a  b'");
    ASSERT_TRUE(Receive("a", kOffer));
    EXPECT_FALSE(fs::exists(dir.File("args.txt"))) << "nothing starts before the commit";
    EXPECT_TRUE(Commit().empty());

    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir.File("args.txt")); }));
    const std::string saved = dir.File("inbox/QL000001.txt");
    EXPECT_EQ(ReadFileBytes(dir.File("args.txt")), "[a  b]\n[" + saved + "]\n");
    EXPECT_EQ(ReadFileBytes(dir.File("seen.txt")), kOffer);
}

} // namespace
} // namespace quillon::test
