#include "session/RetrievalJournalTable.h"

#include "settings/SettingsStorage.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillon {

// The journal's rows as a failure shows them.
void PrintTo(const JournalEntry& entry, std::ostream* out) {
    *out << "{" << testing::PrintToString(entry.id) << ", " << testing::PrintToString(entry.files)
         << ", " << (entry.remove ? "remove" : "keep") << "}";
}

} // namespace quillon

namespace quillon::test {
namespace {

using namespace std::string_literals;
const std::string kBinaryId = "id\0\x80\xff"s;
const std::string kFiles = "/mail/.quillon-partial-0123456789abcdef\0/mail/\0"s;

std::optional<std::vector<JournalEntry>> JournalRead(const Store& store) {
    const RegistryKey key = OpenProgramKey(store); // a fresh connection reads what is on disk
    return ReadJournal(key);
}

StoreWrites RowsAdded(const std::vector<JournalEntry>& rows) {
    StoreWrites writes;
    for (const JournalEntry& row : rows) {
        AddJournalRow(writes, row);
    }
    return writes;
}

// What the end of a check writes: the ids, the journal emptied, and a row that stays pending.
StoreWrites IdsStoredKeeping(const std::string& listing, const JournalEntry& pending) {
    StoreWrites writes;
    writes.SetValue("UIDL00", kRegBinary, listing);
    AddJournalEmptying(writes, false);
    AddJournalRow(writes, pending);
    return writes;
}

// Rows come back in the order they were added, every byte kept; emptying the journal and setting
// a value happen in the same transaction as the rows added after them.
TEST(RetrievalJournalTable, RowsRoundTripInOrderAndAreEmptiedWithAValue) {
    TempStore store;
    const std::vector<JournalEntry> rows = {
        {kBinaryId, kFiles, true}, {"plain", "", false}, {kBinaryId, "other files", false}};
    {
        RegistryKey key = OpenProgramKey(store);
        ASSERT_TRUE(key.Commit(RowsAdded({rows[0], rows[1]})));
        ASSERT_TRUE(key.Commit(RowsAdded({rows[2]})));
    }
    EXPECT_EQ(JournalRead(store), rows);

    RegistryKey key = OpenProgramKey(store);
    ASSERT_TRUE(key.Commit(IdsStoredKeeping("1 plain\r\n.\r\n", {"left", kFiles, true})));
    EXPECT_EQ(JournalRead(store), (std::vector<JournalEntry>{{"left", kFiles, true}}));
    EXPECT_EQ(key.QueryValue("UIDL00")->data, "1 plain\r\n.\r\n");
}

// Emptying with the removals kept leaves exactly the rows that ask for the message's deletion,
// and the rows of another key stay whichever way the journal is emptied.
TEST(RetrievalJournalTable, EmptyingKeepsTheRemovalsWhenAskedAndTouchesOnlyItsKey) {
    TempStore store;
    const std::vector<JournalEntry> rows = {{"a", kFiles, true}, {"b", kFiles, false}};
    RegistryKey other(store, settingsRootName, "Software\\Someone\\Else");
    ASSERT_TRUE(other.Commit(RowsAdded({{"theirs", "", false}})));
    for (const bool keepRemovals : {true, false}) {
        SCOPED_TRACE(keepRemovals);
        RegistryKey key = OpenProgramKey(store);
        ASSERT_TRUE(key.Commit(RowsAdded(rows)));
        StoreWrites emptying;
        AddJournalEmptying(emptying, keepRemovals);
        ASSERT_TRUE(key.Commit(emptying));
        EXPECT_EQ(JournalRead(store),
                  keepRemovals ? std::vector<JournalEntry>{rows[0]} : std::vector<JournalEntry>());
    }
    EXPECT_EQ(ReadJournal(other), (std::vector<JournalEntry>{{"theirs", "", false}}));
}

// A store written before the journal existed reads as one with an empty journal, and emptying
// that journal adds no table to it.
TEST(RetrievalJournalTable, AStoreWithoutTheJournalHoldsNoRowsAndGetsNoTable) {
    TempStore store;
    RegistryKey key = OpenProgramKey(store);
    ASSERT_TRUE(key.SetValue("UIDL00", kRegBinary, "1 a\r\n.\r\n"));
    EXPECT_EQ(ReadJournal(key), std::vector<JournalEntry>());
    EXPECT_EQ(key.problem(), StoreProblem::None);

    StoreWrites writes;
    writes.SetValue("UIDL00", kRegBinary, "");
    AddJournalEmptying(writes, false);
    ASSERT_TRUE(key.Commit(writes));
    EXPECT_EQ(RunSqlite(store.registryPath(),
                        "SELECT name FROM sqlite_master WHERE name LIKE 'retrieval%'"),
              "");
}

// A write that fails inside the transaction (here a trigger of another program refuses a row)
// leaves the store as it was: the value before it is not changed either.
TEST(RetrievalJournalTable, ATransactionThatFailsPartWayChangesNothing) {
    TempStore store;
    RegistryKey key = OpenProgramKey(store);
    StoreWrites before;
    before.SetValue("UIDL00", kRegBinary, "old");
    AddJournalRow(before, {"kept", kFiles, false});
    ASSERT_TRUE(key.Commit(before));
    key.Close();
    ASSERT_EQ(RunSqlite(store.registryPath(),
                        "CREATE TRIGGER refuse BEFORE INSERT ON retrieval_journal "
                        "WHEN hex(NEW.id) = hex('refused') BEGIN SELECT RAISE(ABORT, 'no'); END;"),
              "");

    RegistryKey again = OpenProgramKey(store);
    EXPECT_FALSE(again.Commit(IdsStoredKeeping("new", {"refused", kFiles, false})));
    EXPECT_EQ(again.QueryValue("UIDL00")->data, "old");
    EXPECT_EQ(JournalRead(store), (std::vector<JournalEntry>{{"kept", kFiles, false}}));
}

TEST(RetrievalJournalTable, OutsideReaderSeesTheDocumentedTable) {
    TempStore store;
    {
        RegistryKey key = OpenProgramKey(store);
        ASSERT_TRUE(key.Commit(RowsAdded({{"a1", "f\0s\0"s, true}})));
    }
    EXPECT_EQ(
        RunSqlite(store.registryPath(), ".schema retrieval_journal"),
        "CREATE TABLE retrieval_journal (\n"
        "  key    TEXT NOT NULL,     -- the key, as in registry_values\n"
        "  id     BLOB NOT NULL,     -- the message's unique id from the UIDL listing\n"
        "  files  BLOB NOT NULL,     -- its files: per file a temporary path, 0, a name stem, 0\n"
        "  remove INTEGER NOT NULL   -- 1: the message is to be deleted from the server\n"
        ");\n");
    EXPECT_EQ(
        RunSqlite(store.registryPath(),
                  "SELECT key, typeof(id), hex(id), hex(files), remove FROM retrieval_journal"),
        "HKEY_LOCAL_MACHINE\\Software\\Brackley\\Quillon|blob|6131|66007300|1\n");
}

} // namespace
} // namespace quillon::test
