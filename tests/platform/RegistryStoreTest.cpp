#include "platform/RegistryStore.h"

#include "platform/PosixFile.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/ForeignStoreLock.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillon::test {
namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kSubKey = "Software\\Brackley\\Quillon";

TEST(RegistryKey, ValuesRoundTripWithTheirTypesAndBytes) {
    TempStore store;
    const std::string withNuls("\0a\0\xff\x01\0", 6);
    const std::string large(200'000, '\x5a');
    {
        RegistryKey key(store, kRoot, kSubKey);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(key.SetValue("Binary", kRegBinary, withNuls));
        EXPECT_TRUE(key.SetValue("Empty", kRegBinary, ""));
        EXPECT_TRUE(key.SetValue("Large", kRegBinary, large));
        EXPECT_TRUE(key.SetDword("Dword", 0x11223344));
        EXPECT_TRUE(key.SetValue("Replaced", kRegBinary, "first, and longer"));
        EXPECT_TRUE(key.SetDword("Replaced", 7));
    }
    RegistryKey key(store, kRoot, kSubKey); // a fresh connection reads what is on disk
    struct Case {
        const char* name;
        uint32_t type;
        std::string data;
    };
    const Case cases[] = {
        {"Binary", kRegBinary, withNuls},
        {"Empty", kRegBinary, ""},
        {"Large", kRegBinary, large},
        {"Dword", kRegDword, std::string("\x44\x33\x22\x11", 4)},
        {"Replaced", kRegDword, std::string("\x07\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        const std::optional<RegistryValue> value = key.QueryValue(c.name);
        ASSERT_TRUE(value.has_value()) << c.name;
        EXPECT_EQ(value->type, c.type) << c.name;
        EXPECT_EQ(value->data, c.data) << c.name;
    }
    EXPECT_EQ(key.QueryDword("Dword"), 0x11223344u);
    EXPECT_EQ(key.QueryDword("Replaced"), 7u);
}

TEST(RegistryKey, MissingValuesAreMissing) {
    TempStore store;
    {
        RegistryKey key(store, kRoot, kSubKey);
        ASSERT_TRUE(key.SetValue("Shared", kRegBinary, "ours"));
        ASSERT_TRUE(key.SetValue("Six", kRegBinary, "123456"));
    }
    RegistryKey key(store, kRoot, kSubKey);
    EXPECT_FALSE(key.QueryValue("Nothing").has_value());
    EXPECT_FALSE(key.QueryValue("shared").has_value()) << "names match exactly";
    EXPECT_FALSE(key.QueryDword("Nothing").has_value());
    EXPECT_FALSE(key.QueryDword("Six").has_value()) << "a DWORD is exactly 4 bytes";

    RegistryKey other(store, kRoot, "Software\\Someone\\Else");
    EXPECT_FALSE(other.QueryValue("Shared").has_value()) << "values belong to their key";
    EXPECT_TRUE(other.SetValue("Shared", kRegBinary, "theirs"));
    EXPECT_EQ(key.QueryValue("Shared")->data, "ours");

    key.Close();
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.QueryValue("Shared").has_value());
    EXPECT_FALSE(key.SetValue("Shared", kRegBinary, "after close"));
}

TEST(RegistryKey, CreatesAnOwnerOnlyFileInOwnerOnlyFolders) {
    const UmaskOverride permissive(0);
    TempStore store;
    {
        RegistryKey key(store, kRoot, kSubKey);
        ASSERT_TRUE(key.IsOpen());
        ASSERT_TRUE(key.SetValue("Settings00", kRegBinary, "x"));
    }
    EXPECT_EQ(ModeOf(store.registryPath()), 0600u);
    EXPECT_EQ(ModeOf(store.dir().File("config/quillon")), 0700u);
    EXPECT_EQ(ModeOf(store.dir().File("config")), 0700u);
}

TEST(RegistryKey, SomethingThatIsNotAStoreIsLeftUntouched) {
    struct Case {
        const char* label;
        std::string bytes; // empty: a folder stands at the path
    };
    const Case cases[] = {
        {"garbage", std::string("not a store at all\n\0\x01\x02", 22)},
        {"store header, damaged body",
         std::string("SQLite format 3\0", 16) + std::string(600, 'Q')},
        {"a folder", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempStore store;
        const std::string folder = FolderOfPath(store.registryPath());
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        if (c.bytes.empty()) {
            ASSERT_TRUE(std::filesystem::create_directory(store.registryPath()));
        } else {
            ASSERT_TRUE(WriteFileBytes(store.registryPath(), c.bytes));
        }
        {
            RegistryKey key(store, kRoot, kSubKey);
            EXPECT_FALSE(key.IsOpen());
            EXPECT_EQ(key.problem(), StoreProblem::NotAStore);
            EXPECT_FALSE(key.QueryValue("Settings00").has_value());
            EXPECT_FALSE(key.SetValue("Settings00", kRegBinary, "data"));
            EXPECT_FALSE(key.SetDword("ShowMessageOfTheDay", 1));
        }
        if (c.bytes.empty()) {
            EXPECT_TRUE(std::filesystem::is_empty(store.registryPath()));
        } else {
            EXPECT_EQ(ReadFileBytes(store.registryPath()), c.bytes);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
            << "no journal or other file appears beside it";
    }
}

// A store that another program keeps locked is busy, not empty: whether it was locked before the
// key was opened or only before the query, nothing is found and the problem says why.
TEST(RegistryKey, AStoreLockedPastThePatienceIsBusy) {
    const ShortStorePatience patience;
    TempStore store;
    RegistryKey openedBefore(store, kRoot, kSubKey);
    ASSERT_TRUE(openedBefore.SetValue("Settings00", kRegBinary, "kept"));
    ForeignStoreLock foreign(store.registryPath());
    ASSERT_TRUE(foreign.held());

    const RegistryKey openedDuring(store, kRoot, kSubKey);
    EXPECT_FALSE(openedDuring.IsOpen());
    EXPECT_EQ(openedDuring.problem(), StoreProblem::Busy);
    EXPECT_FALSE(openedBefore.QueryValue("Settings00").has_value());
    EXPECT_EQ(openedBefore.problem(), StoreProblem::Busy);

    foreign.Release();
    const std::optional<RegistryValue> value = openedBefore.QueryValue("Settings00");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->data, "kept");
    EXPECT_EQ(openedBefore.problem(), StoreProblem::None);
    EXPECT_FALSE(openedBefore.QueryValue("Nothing").has_value());
    EXPECT_EQ(openedBefore.problem(), StoreProblem::None) << "a missing value is no problem";
}

// The checks on a store its owner may only read, then not even read; true when all hold. Run by
// the file's owner, who may change its mode.
bool ReadOnlyStoreChecksHold(const Store& store) {
    const std::string& path = store.path();
    if (chmod(path.c_str(), 0400) != 0) {
        return false;
    }
    bool held = true;
    {
        RegistryKey key(store, kRoot, kSubKey);
        const std::optional<RegistryValue> value = key.QueryValue("Settings00");
        held = held && value && value->data == "kept";
        held = held && !key.SetValue("Settings00", kRegBinary, "changed");
    }
    if (chmod(path.c_str(), 0000) != 0) {
        return false;
    }
    {
        RegistryKey key(store, kRoot, kSubKey);
        held = held && !key.IsOpen() && key.problem() == StoreProblem::NoPermission &&
               !key.QueryValue("Settings00").has_value();
    }
    return chmod(path.c_str(), 0600) == 0 && held;
}

TEST(RegistryKey, ReadOnlyStoreIsReadButNotWritten) {
    TempStore store;
    {
        RegistryKey key(store, kRoot, kSubKey);
        ASSERT_TRUE(key.SetValue("Settings00", kRegBinary, "kept"));
    }
    const std::string before = ReadFileBytes(store.registryPath());
    // File modes do not bind root, so as root the checks run in a child with an ordinary user
    // id that owns the store.
    constexpr uid_t kUnprivileged = 65534;
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(store.dir().path())) {
            ASSERT_EQ(lchown(entry.path().c_str(), kUnprivileged, kUnprivileged), 0);
        }
        ASSERT_EQ(chown(store.dir().path().c_str(), kUnprivileged, kUnprivileged), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (asRoot && (setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)) {
            _exit(2);
        }
        _exit(ReadOnlyStoreChecksHold(store) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a check failed, 2: could not drop privileges";
    EXPECT_EQ(ReadFileBytes(store.registryPath()), before);
}

// Writes `count` values named after `writer`, each through its own open and close as the
// program does; returns how many writes failed.
int WriteManyValues(const Store& store, const std::string& writer, int count) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        RegistryKey key(store, kRoot, kSubKey);
        const std::string text = writer + "-" + std::to_string(i);
        failures += key.SetValue(text, kRegBinary, text) ? 0 : 1;
        failures += key.SetDword("LastWriter", static_cast<uint32_t>(i)) ? 0 : 1;
    }
    return failures;
}

TEST(RegistryKey, TwoProcessesWritingInTurnsLoseNothing) {
    TempStore store;
    constexpr int kWrites = 150;
    const std::vector<std::string> writers = {"first", "second"};
    std::vector<pid_t> children;
    for (const std::string& writer : writers) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            _exit(std::min(WriteManyValues(store, writer, kWrites), 100));
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes in child " << pid;
    }
    RegistryKey key(store, kRoot, kSubKey);
    int missing = 0;
    for (const std::string& writer : writers) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string text = writer + "-" + std::to_string(i);
            const std::optional<RegistryValue> value = key.QueryValue(text);
            missing += (value && value->data == text) ? 0 : 1;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(key.QueryDword("LastWriter"), static_cast<uint32_t>(kWrites - 1));
}

TEST(RegistryKey, OutsideReaderSeesTheDocumentedSchemaAndValues) {
    TempStore store;
    {
        RegistryKey key(store, kRoot, kSubKey);
        ASSERT_TRUE(key.SetValue("UIDL00", kRegBinary, std::string("1 a\r\n\0", 6)));
        ASSERT_TRUE(key.SetDword("MessageOfTheDayIndex", 3));
    }
    EXPECT_EQ(RunSqlite(store.registryPath(), ".schema"),
              "CREATE TABLE registry_keys (key TEXT PRIMARY KEY);\n"
              "CREATE TABLE registry_values (\n"
              "  key  TEXT NOT NULL,     -- 'HKEY_LOCAL_MACHINE\\Software\\Brackley\\Quillon'\n"
              "  name TEXT NOT NULL,     -- 'Settings00', 'UIDL00', ...\n"
              "  type INTEGER NOT NULL,  -- 3 REG_BINARY, 4 REG_DWORD\n"
              "  data BLOB NOT NULL,     -- the value's bytes; a DWORD as 4 bytes little-endian\n"
              "  PRIMARY KEY (key, name));\n");
    EXPECT_EQ(RunSqlite(store.registryPath(), "SELECT type, name FROM sqlite_master ORDER BY name"),
              "table|registry_keys\n"
              "table|registry_values\n"
              "index|sqlite_autoindex_registry_keys_1\n"
              "index|sqlite_autoindex_registry_values_1\n");
    EXPECT_EQ(RunSqlite(store.registryPath(), "SELECT key FROM registry_keys"),
              "HKEY_LOCAL_MACHINE\\Software\\Brackley\\Quillon\n");
    EXPECT_EQ(RunSqlite(store.registryPath(),
                        "SELECT name, type, typeof(data), hex(data) FROM registry_values "
                        "ORDER BY name"),
              "MessageOfTheDayIndex|4|blob|03000000\n"
              "UIDL00|3|blob|3120610D0A00\n");
}

// Statements of the store's users run in the transaction, in their place among the value
// writes, with every kind of parameter; a query reads them back in its order, bytes and integers
// as stored.
TEST(RegistryKey, StatementsOfItsUsersRunInTheTransaction) {
    TempStore store;
    const std::string bytes("b\0\xff", 3);
    RegistryKey key(store, kRoot, kSubKey);
    StoreWrites writes;
    writes.Add(
        {"CREATE TABLE IF NOT EXISTS own (key TEXT, name TEXT, data BLOB, n INTEGER)", {}, {}});
    writes.SetValue("Before", kRegBinary, "1");
    for (const int64_t n : {int64_t{7}, int64_t{-1} << 40}) {
        writes.Add({"INSERT INTO own VALUES (?1, ?2, ?3, ?4)",
                    {SqlValue::KeyName(), SqlValue::Text("t"), SqlValue::Blob(bytes),
                     SqlValue::Integer(n)},
                    {}});
    }
    writes.Add({"DELETE FROM absent", {}, "absent"}); // skipped: there is no such table
    writes.SetDword("After", 2);
    ASSERT_TRUE(key.Commit(writes));

    const RegistryKey fresh(store, kRoot, kSubKey); // a fresh connection reads what is on disk
    const auto rows =
        fresh.Query({"SELECT key, name, data, n FROM own WHERE key = ?1 ORDER BY rowid",
                     {SqlValue::KeyName()},
                     {}});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    for (const StoreRow& row : *rows) {
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0].bytes, "HKEY_LOCAL_MACHINE\\Software\\Brackley\\Quillon");
        EXPECT_EQ(row[1].bytes, "t");
        EXPECT_EQ(row[2].bytes, bytes);
    }
    EXPECT_EQ((*rows)[0][3].integer, 7);
    EXPECT_EQ((*rows)[1][3].integer, int64_t{-1} << 40);
    EXPECT_EQ(fresh.QueryValue("Before")->data, "1");
    EXPECT_EQ(fresh.QueryDword("After"), 2u);

    EXPECT_EQ(fresh.Query({"SELECT * FROM absent", {}, {}}), std::vector<StoreRow>())
        << "a table the store does not hold has no rows";
    EXPECT_EQ(fresh.problem(), StoreProblem::None);
}

// A statement that fails (here one that breaks its table's constraint) fails the transaction, and
// the store stays as it was: the value written before it is not changed either.
TEST(RegistryKey, ATransactionThatFailsPartWayChangesNothing) {
    TempStore store;
    RegistryKey key(store, kRoot, kSubKey);
    StoreWrites before;
    before.SetValue("UIDL00", kRegBinary, "old");
    before.Add({"CREATE TABLE own (id BLOB NOT NULL UNIQUE)", {}, {}});
    before.Add({"INSERT INTO own VALUES (?1)", {SqlValue::Blob("kept")}, {}});
    ASSERT_TRUE(key.Commit(before));

    StoreWrites failing;
    failing.SetValue("UIDL00", kRegBinary, "new");
    failing.Add({"DELETE FROM own", {}, "own"});
    failing.Add({"INSERT INTO own VALUES (?1)", {SqlValue::Blob("twice")}, {}});
    failing.Add({"INSERT INTO own VALUES (?1)", {SqlValue::Blob("twice")}, {}});
    EXPECT_FALSE(key.Commit(failing));
    EXPECT_EQ(key.QueryValue("UIDL00")->data, "old");
    const auto rows = key.Query({"SELECT id FROM own", {}, {}});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0][0].bytes, "kept");
}

} // namespace
} // namespace quillon::test
