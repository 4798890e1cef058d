// What a check that ended early leaves, and how the next one finishes it before it connects:
// journaled files get their final names once, unjournaled partial files go, ids stay known.
#include "session/RetrievalJournal.h"

#include "platform/PartialFile.h"
#include "session/MessageSaver.h"
#include "tests/support/FilterRules.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

} // namespace
} // namespace quillon::test
