// What a check that ended early leaves, and how the next one finishes it before it connects:
// journaled files get their final names once, unjournaled partial files go, ids stay known.
#include "session/RetrievalJournal.h"

#include "platform/PartialFile.h"
#include "session/MessageSaver.h"
#include "tests/support/CaseName.h"
#include "tests/support/FilterRules.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

TEST(JournalFilesTest, RoundTripAndAnUnfinishedTailIsLeftOut) {
    const std::vector<JournalFile> files = {{"/m/.quillon-partial-1", "/m/"},
                                            {"/n/.quillon-partial-2", "/n/mail"}};
    const std::string bytes = EncodeJournalFiles(files);
    EXPECT_EQ(bytes, "/m/.quillon-partial-1\0/m/\0/n/.quillon-partial-2\0/n/mail\0"s);
    EXPECT_EQ(DecodeJournalFiles(bytes), files);
    EXPECT_EQ(DecodeJournalFiles(bytes.substr(0, bytes.size() - 1)),
              std::vector<JournalFile>{files[0]});
    EXPECT_TRUE(DecodeJournalFiles("").empty());
    EXPECT_TRUE(DecodeJournalFiles("no zero byte").empty());
}

// Files made without a name are told from partial files by their first byte, and keep their
// check; a check that cannot be read decodes to one that no file matches and no mark covers.
TEST(JournalFilesTest, NamedFilesRoundTripBesidePartialOnesAndGarbageMatchesNothing) {
    const std::vector<JournalFile> files = {
        {"/m/.quillon-partial-1", "/m/"},
        JournalFile::Named("/n/QL000002.txt", {7, 123456789012, 4096}),
        JournalFile::Named("/n/QL000003.txt", {UINT32_MAX, UINT64_MAX, 0})};
    const std::string bytes = EncodeJournalFiles(files);
    EXPECT_EQ(bytes, "/m/.quillon-partial-1\0/m/\0\1/n/QL000002.txt\0"
                     "7 123456789012 4096\0"
                     "\1/n/QL000003.txt\0"
                     "4294967295 18446744073709551615 0\0"s);
    EXPECT_EQ(DecodeJournalFiles(bytes), files);

    const std::vector<JournalFile> garbage = DecodeJournalFiles("\1/n/QL000002.txt\0x 1\0"s);
    ASSERT_EQ(garbage.size(), 1u);
    EXPECT_EQ(garbage[0].finalPath, "/n/QL000002.txt");
    EXPECT_EQ(garbage[0].check.group, UINT32_MAX) << "no mark may cover a row that cannot be read";
}

// The names of the entries in a folder, sorted.
std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class LeftoverTest : public testing::Test {
protected:
    LeftoverTest() {
        SetText(settings.saveDirectory, Folder("inbox"));
        AddFilter(settings, "Subject", "x", FilterAction::CopyToDirectory,
                  Folder("copies") + "mail"); // names begin with "mail"
    }

    std::string Folder(const std::string& name) {
        fs::create_directories(dir.File(name));
        return dir.File(name) + "/";
    }

    // A partial file a check left, and the directory text it was to be named from.
    struct LeftPartial {
        std::string partialPath;
        std::string directory;
    };

    // A complete partial file in the folder of `directory`.
    LeftPartial Partial(const std::string& directory, const std::string& bytes) {
        PartialFile file;
        EXPECT_TRUE(file.Create(FolderOfDirectoryText(directory)));
        EXPECT_TRUE(file.Write(bytes));
        EXPECT_TRUE(file.Close());
        return {file.path(), directory};
    }

    // The journal row of a message with these files.
    static JournalEntry Row(const std::string& id, const std::vector<LeftPartial>& files,
                            bool remove = false) {
        std::vector<JournalFile> recorded;
        recorded.reserve(files.size());
        ResolvedFolders resolved;
        for (const LeftPartial& file : files) {
            recorded.push_back(*JournalFileOf(file.partialPath, file.directory, resolved));
        }
        return {id, EncodeJournalFiles(recorded), remove};
    }

    TempStore store;
    TempDir dir;
    SettingsRecord settings;
};

TEST_F(LeftoverTest, JournaledFilesGetTheirNamesOnceAndStrayPartialsGo) {
    const std::string inbox = dir.File("inbox/");
    const std::string copies = dir.File("copies/mail");
    // Cut off before naming: only the partial names exist.
    const LeftPartial unnamed = Partial(inbox, "one");
    const LeftPartial unnamedCopy = Partial(copies, "one");
    // Cut off after naming, before the partial name went.
    const LeftPartial named = Partial(inbox, "two");
    ASSERT_EQ(link(named.partialPath.c_str(), dir.File("inbox/QL000001.txt").c_str()), 0);
    // Finished: the partial name is gone.
    const LeftPartial finished = Partial(inbox, "three");
    ASSERT_EQ(unlink(finished.partialPath.c_str()), 0);
    // Never recorded: cut off before the journal.
    Partial(inbox, "stray");
    Partial(copies, "stray");
    // Not in a folder the settings save into, and a name that only looks alike.
    Partial(Folder("elsewhere"), "not ours");
    ASSERT_TRUE(WriteFileBytes(dir.File("inbox/.quillon-partial-zz"), "not a partial"));
    StoreJournal(store, {Row("one", {unnamed, unnamedCopy}), Row("two", {named}, true),
                         Row("three", {finished})});

    RetrievalJournal journal(store);
    ASSERT_EQ(journal.Load().outcome, StoreReadOutcome::Loaded);
    journal.FinishLeftovers(settings);

    EXPECT_EQ(EntriesIn(dir.File("inbox")),
              (std::vector<std::string>{".quillon-partial-zz", "QL000001.txt", "QL000002.txt"}));
    EXPECT_EQ(ReadFileBytes(dir.File("inbox/QL000002.txt")), "one");
    EXPECT_EQ(ReadFileBytes(dir.File("inbox/QL000001.txt")), "two");
    EXPECT_EQ(EntriesIn(dir.File("copies")), std::vector<std::string>{"mailQL000003.txt"});
    EXPECT_EQ(ReadFileBytes(dir.File("copies/mailQL000003.txt")), "one");
    EXPECT_EQ(EntriesIn(dir.File("elsewhere")).size(), 1u);
    EXPECT_EQ(settings.nextFileNumber, 4u);
    for (const char* id : {"one", "two", "three"}) {
        EXPECT_TRUE(journal.Knows(id)) << id;
    }
    EXPECT_TRUE(journal.AsksRemoval("two"));
    EXPECT_FALSE(journal.AsksRemoval("one"));
    EXPECT_FALSE(journal.Knows("stray"));

    // Finishing again changes nothing: every file has its one name.
    journal.FinishLeftovers(settings);
    EXPECT_EQ(EntriesIn(dir.File("inbox")).size(), 3u);
    EXPECT_EQ(settings.nextFileNumber, 4u);
}

// A row whose file cannot be named now (here its names would be longer than the file system
// allows) stays when the journal is emptied; the others go.
TEST_F(LeftoverTest, ARowThatCannotBeFinishedStaysInTheJournal) {
    const LeftPartial file = Partial(dir.File("inbox/") + std::string(250, 'n'), "one");
    StoreJournal(store, {Row("one", {file}), Row("done", {})});
    RetrievalJournal journal(store);
    ASSERT_EQ(journal.Load().outcome, StoreReadOutcome::Loaded);
    journal.FinishLeftovers(settings);
    EXPECT_TRUE(fs::exists(file.partialPath)) << "a journaled partial file is never removed";
    ASSERT_TRUE(journal.CommitEmptying({}));
    EXPECT_EQ(StoredJournal(store), std::vector<JournalEntry>{Row("one", {file})});
    EXPECT_TRUE(journal.Knows("one"));
    EXPECT_FALSE(journal.Knows("done"));
}

// After QUIT went unconfirmed the rows that ask for deletion stay too, each once, whether it was
// pending or finished; the others go.
TEST_F(LeftoverTest, RowsThatAskForDeletionStayOnceWhenRemovalsAreUnconfirmed) {
    const LeftPartial file = Partial(dir.File("inbox/") + std::string(250, 'n'), "one");
    StoreJournal(store, {Row("one", {file}, true), Row("two", {}, true), Row("three", {})});
    RetrievalJournal journal(store);
    ASSERT_EQ(journal.Load().outcome, StoreReadOutcome::Loaded);
    journal.FinishLeftovers(settings);
    journal.KeepRemovals();
    ASSERT_TRUE(journal.CommitEmptying({}));
    EXPECT_EQ(StoredJournal(store),
              (std::vector<JournalEntry>{Row("one", {file}, true), Row("two", {}, true)}));
    EXPECT_TRUE(journal.AsksRemoval("two"));
    EXPECT_FALSE(journal.Knows("three"));
}

// The journal keeps absolute paths: a run started in another folder finishes the files where
// they are, even when the save directory is a relative one.
TEST_F(LeftoverTest, ARunFromAnotherFolderFindsTheFiles) {
    const fs::path started = fs::current_path();
    fs::current_path(dir.File("inbox"));
    const LeftPartial file = Partial("./", "one");
    StoreJournal(store, {Row("one", {file})});
    fs::current_path(Folder("elsewhere"));
    SetText(settings.saveDirectory, "./");
    RetrievalJournal journal(store);
    journal.Load();
    journal.FinishLeftovers(settings);
    fs::current_path(started);
    EXPECT_EQ(EntriesIn(dir.File("inbox")), std::vector<std::string>{"QL000001.txt"});
    EXPECT_TRUE(EntriesIn(dir.File("elsewhere")).empty());
}

// The store's count of the groups known to have all their names, in the tests below.
constexpr uint32_t kMark = 5;

// Rows of files made without a name, recorded before their files were linked.
class NamedLeftoverTest : public LeftoverTest {
protected:
    // A file saved in the inbox, and what its row in `group` records of it.
    JournalFile Saved(const std::string& name, uint32_t group) {
        const std::string path = dir.File("inbox/" + name);
        EXPECT_TRUE(WriteFileBytes(path, "message " + name));
        struct stat status {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0);
        return JournalFile::Named(path, {group, static_cast<uint64_t>(status.st_ino),
                                         static_cast<uint64_t>(status.st_size)});
    }

    // A store as a check leaves it that recorded `rows` and was cut off: no partial file may be
    // left (so the folders are not read), and the groups through kMark have all their names.
    void LeaveRows(const std::vector<JournalEntry>& rows) {
        RetrievalJournal earlier(store);
        earlier.Load();
        earlier.FinishLeftovers(settings);
        ASSERT_TRUE(earlier.CommitEmptying({}));
        earlier.NoteNamedThrough(kMark);
        ASSERT_TRUE(earlier.MarkNamedThrough());
        ASSERT_TRUE(earlier.Record(rows));
    }

    static JournalEntry NamedRow(const std::string& id, const std::vector<JournalFile>& files) {
        return {id, EncodeJournalFiles(files), true};
    }
};

// What is at a file's final name when the next check looks.
enum class AtName { Recorded, Nothing, OtherFile, OtherSize };

struct NamedRowCase {
    const char* name;
    uint32_t group;
    std::vector<AtName> files;
    bool counts;                   // the message counts as saved: the row stays
    std::vector<bool> leftAtNames; // per file, whether a file is at its name afterwards
};

class NamedRowTest : public NamedLeftoverTest, public testing::WithParamInterface<NamedRowCase> {};

TEST_P(NamedRowTest, ARowCountsOnlyWhenEveryFileGotItsName) {
    const NamedRowCase& c = GetParam();
    std::vector<JournalFile> files;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        files.push_back(Saved("QL00000" + std::to_string(i + 1) + ".txt", c.group));
        const std::string& path = files.back().finalPath;
        switch (c.files[i]) {
        case AtName::Recorded:
            break;
        case AtName::Nothing:
            ASSERT_EQ(unlink(path.c_str()), 0);
            break;
        case AtName::OtherFile: // alike, made while the recorded one still holds its inode
            ASSERT_TRUE(WriteFileBytes(path + ".new", ReadFileBytes(path)));
            fs::rename(path + ".new", path);
            break;
        case AtName::OtherSize:
            ASSERT_TRUE(WriteFileBytes(path, "message grown by a program"));
            break;
        }
    }
    LeaveRows({NamedRow("message", files), Row("other", {})});

    RetrievalJournal journal(store);
    ASSERT_EQ(journal.Load().outcome, StoreReadOutcome::Loaded);
    journal.FinishLeftovers(settings);

    EXPECT_EQ(journal.Knows("message"), c.counts);
    EXPECT_EQ(journal.AsksRemoval("message"), c.counts) << "an unsaved message is never deleted";
    EXPECT_TRUE(journal.Knows("other"));
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(fs::exists(files[i].finalPath), c.leftAtNames[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NamedRowTest,
    testing::Values(
        // A group the mark covers had all its names: nothing is looked at, nothing removed.
        NamedRowCase{
            "CoveredByTheMark", kMark, {AtName::Recorded, AtName::Nothing}, true, {true, false}},
        NamedRowCase{
            "AllLinked", kMark + 1, {AtName::Recorded, AtName::Recorded}, true, {true, true}},
        // The linked file goes with the row: the message is retrieved again.
        NamedRowCase{
            "OneNotLinked", kMark + 1, {AtName::Recorded, AtName::Nothing}, false, {false, false}},
        // Another file took the name: it is not ours to remove.
        NamedRowCase{"AnotherFileAtTheName", kMark + 1, {AtName::OtherFile}, false, {true}},
        NamedRowCase{"TheFileAtTheNameChangedSize",
                     kMark + 1,
                     {AtName::Recorded, AtName::OtherSize},
                     false,
                     {false, true}}),
    CaseName());

// `pattern` with G, I and S replaced by the check's group, inode number and size.
std::string CheckText(std::string_view pattern, const NamedFileCheck& check) {
    std::string text;
    for (const char c : pattern) {
        switch (c) {
        case 'G':
            text += std::to_string(check.group);
            break;
        case 'I':
            text += std::to_string(check.inode);
            break;
        case 'S':
            text += std::to_string(check.size);
            break;
        default:
            text.push_back(c);
        }
    }
    return text;
}

// A row whose check cannot be read matches no file, even the one at its name with the group,
// inode and size the text nearly says; the row that says them exactly counts.
TEST_F(NamedLeftoverTest, ARowWhoseCheckCannotBeReadIsDropped) {
    const JournalFile file = Saved("QL000001.txt", kMark + 1);
    std::vector<JournalEntry> rows;
    for (const char* pattern : {"G I S", "G I Sx", "G I  S", "G I", "G I S 1", " G I S", "G/I/S"}) {
        std::string bytes = "\1" + file.finalPath;
        bytes.append(1, '\0').append(CheckText(pattern, file.check)).append(1, '\0');
        rows.push_back({pattern, bytes, false});
    }
    LeaveRows(rows);

    RetrievalJournal journal(store);
    journal.Load();
    journal.FinishLeftovers(settings);
    for (const JournalEntry& row : rows) {
        EXPECT_EQ(journal.Knows(row.id), row.id == "G I S") << '"' << row.id << '"';
    }
    EXPECT_TRUE(fs::exists(file.finalPath)) << "a row that counts keeps its file";
}

// A check cut off again before it empties the journal leaves the next one the same decision (the
// dropped row left the store at once), and the store ends without it.
TEST_F(NamedLeftoverTest, ADroppedRowStaysDroppedAndTheEmptyingRemovesIt) {
    const JournalFile linked = Saved("QL000001.txt", kMark + 1);
    const JournalFile unlinked = Saved("QL000002.txt", kMark + 1);
    ASSERT_EQ(unlink(unlinked.finalPath.c_str()), 0);
    LeaveRows({NamedRow("message", {linked, unlinked})});

    for (int check = 1; check <= 2; ++check) {
        RetrievalJournal journal(store);
        ASSERT_NE(journal.Load().outcome, StoreReadOutcome::Unusable);
        journal.FinishLeftovers(settings);
        EXPECT_FALSE(journal.Knows("message")) << check;
        EXPECT_FALSE(journal.AsksAnyRemoval()) << check;
        EXPECT_TRUE(EntriesIn(dir.File("inbox")).empty()) << check;
        EXPECT_TRUE(!journal.EmptyingChangesNothing() || StoredJournal(store).empty()) << check;
        if (check == 2) {
            ASSERT_TRUE(journal.CommitEmptying({}));
        }
    }
    EXPECT_TRUE(StoredJournal(store).empty());
    RetrievalJournal after(store);
    EXPECT_EQ(after.Load().outcome, StoreReadOutcome::Missing);
}

// A check that dropped a row and then had a later group of its own named is cut off before it
// empties the journal: the mark now covers the dropped row's group, yet its message was never
// saved, so the next check must still retrieve it.
TEST_F(NamedLeftoverTest, AMarkPassedLaterDoesNotRestoreADroppedRow) {
    const JournalFile unlinked = Saved("QL000001.txt", kMark + 1);
    ASSERT_EQ(unlink(unlinked.finalPath.c_str()), 0);
    LeaveRows({NamedRow("message", {unlinked})});

    RetrievalJournal cutOff(store);
    cutOff.Load();
    cutOff.FinishLeftovers(settings);
    ASSERT_FALSE(cutOff.Knows("message"));
    const uint32_t group = cutOff.NextNamedGroup();
    ASSERT_TRUE(cutOff.Record({NamedRow("another", {Saved("QL000002.txt", group)})}));
    cutOff.NoteNamedThrough(group);
    ASSERT_TRUE(cutOff.MarkNamedThrough());

    RetrievalJournal next(store);
    next.Load();
    next.FinishLeftovers(settings);
    EXPECT_TRUE(next.Knows("another"));
    EXPECT_FALSE(next.Knows("message")) << "a message that was never saved counts as saved";
    EXPECT_FALSE(next.AsksRemoval("message")) << "and is deleted from the server";
}

// The emptying after an unconfirmed QUIT keeps the rows that ask for deletion, but not one that
// was dropped: here its message was not saved again in the check, which named a later group.
TEST_F(NamedLeftoverTest, KeepingRemovalsDoesNotKeepADroppedRow) {
    const JournalFile unlinked = Saved("QL000001.txt", kMark + 1);
    ASSERT_EQ(unlink(unlinked.finalPath.c_str()), 0);
    LeaveRows({NamedRow("message", {unlinked})});

    RetrievalJournal journal(store);
    journal.Load();
    journal.FinishLeftovers(settings);
    const uint32_t group = journal.NextNamedGroup();
    ASSERT_TRUE(journal.Record({NamedRow("another", {Saved("QL000002.txt", group)})}));
    journal.NoteNamedThrough(group);
    journal.KeepRemovals();
    ASSERT_TRUE(journal.CommitEmptying({}));

    RetrievalJournal next(store);
    next.Load();
    next.FinishLeftovers(settings);
    EXPECT_TRUE(next.AsksRemoval("another"));
    EXPECT_FALSE(next.AsksRemoval("message")) << "a message that was never saved is deleted";
}

} // namespace
} // namespace quillon::test
