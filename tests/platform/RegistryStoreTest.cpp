#include "platform/RegistryStore.h"

#include "platform/PosixFile.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/ForeignStoreLock.h"
#include "tests/support/TempStore.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kSubKey = "Software\\Brackley\\Quillon";

TEST(RegistryFilePath, FollowsTheEnvironment) {
    struct Case {
        const char* registry;
        const char* xdgConfig;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/my.sqlite3", "/cfg", "/home/u", "/data/my.sqlite3"},
        {nullptr, "/cfg", "/home/u", "/cfg/quillon/registry.sqlite3"},
        {"", "/cfg", "/home/u", "/cfg/quillon/registry.sqlite3"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/quillon/registry.sqlite3"},
        {nullptr, "", "/home/u", "/home/u/.config/quillon/registry.sqlite3"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/quillon/registry.sqlite3"},
    };
    for (const Case& c : cases) {
        EnvOverride env;
        env.Set("QUILLON_REGISTRY", c.registry);
        env.Set("XDG_CONFIG_HOME", c.xdgConfig);
        env.Set("HOME", c.home);
        EXPECT_EQ(RegistryFilePath(), c.expected)
            << "QUILLON_REGISTRY=" << (c.registry ? c.registry : "(unset)")
            << " XDG_CONFIG_HOME=" << (c.xdgConfig ? c.xdgConfig : "(unset)");
    }
}

TEST(RegistryKey, ValuesRoundTripWithTheirTypesAndBytes) {
    TempStore store;
    const std::string withNuls("\0a\0\xff\x01\0", 6);
    const std::string large(200'000, '\x5a');
    {
        RegistryKey key(kRoot, kSubKey);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(key.SetValue("Binary", kRegBinary, withNuls));
        EXPECT_TRUE(key.SetValue("Empty", kRegBinary, ""));
        EXPECT_TRUE(key.SetValue("Large", kRegBinary, large));
        EXPECT_TRUE(key.SetDword("Dword", 0x11223344));
        EXPECT_TRUE(key.SetValue("Replaced", kRegBinary, "first, and longer"));
        EXPECT_TRUE(key.SetDword("Replaced", 7));
    }
    RegistryKey key(kRoot, kSubKey); // a fresh connection reads what is on disk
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
        RegistryKey key(kRoot, kSubKey);
        ASSERT_TRUE(key.SetValue("Shared", kRegBinary, "ours"));
        ASSERT_TRUE(key.SetValue("Six", kRegBinary, "123456"));
    }
    RegistryKey key(kRoot, kSubKey);
    EXPECT_FALSE(key.QueryValue("Nothing").has_value());
    EXPECT_FALSE(key.QueryValue("shared").has_value()) << "names match exactly";
    EXPECT_FALSE(key.QueryDword("Nothing").has_value());
    EXPECT_FALSE(key.QueryDword("Six").has_value()) << "a DWORD is exactly 4 bytes";

    RegistryKey other(kRoot, "Software\\Someone\\Else");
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
        RegistryKey key(kRoot, kSubKey);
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
            RegistryKey key(kRoot, kSubKey);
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
    RegistryKey openedBefore(kRoot, kSubKey);
    ASSERT_TRUE(openedBefore.SetValue("Settings00", kRegBinary, "kept"));
    ForeignStoreLock foreign(store.registryPath());
    ASSERT_TRUE(foreign.held());

    const RegistryKey openedDuring(kRoot, kSubKey);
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
bool ReadOnlyStoreChecksHold(const std::string& path) {
    if (chmod(path.c_str(), 0400) != 0) {
        return false;
    }
    bool held = true;
    {
        RegistryKey key(kRoot, kSubKey);
        const std::optional<RegistryValue> value = key.QueryValue("Settings00");
        held = held && value && value->data == "kept";
        held = held && !key.SetValue("Settings00", kRegBinary, "changed");
    }
    if (chmod(path.c_str(), 0000) != 0) {
        return false;
    }
    {
        RegistryKey key(kRoot, kSubKey);
        held = held && !key.IsOpen() && key.problem() == StoreProblem::NoPermission &&
               !key.QueryValue("Settings00").has_value();
    }
    return chmod(path.c_str(), 0600) == 0 && held;
}

TEST(RegistryKey, ReadOnlyStoreIsReadButNotWritten) {
    TempStore store;
    {
        RegistryKey key(kRoot, kSubKey);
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
        _exit(ReadOnlyStoreChecksHold(store.registryPath()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a check failed, 2: could not drop privileges";
    EXPECT_EQ(ReadFileBytes(store.registryPath()), before);
}

// Writes `count` values named after `writer`, each through its own open and close as the
// program does; returns how many writes failed.
int WriteManyValues(const std::string& writer, int count) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        RegistryKey key(kRoot, kSubKey);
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
            _exit(std::min(WriteManyValues(writer, kWrites), 100));
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes in child " << pid;
    }
    RegistryKey key(kRoot, kSubKey);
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

std::string RunSqlite(const std::string& path, const std::string& command) {
    QProcess sqlite;
    sqlite.start("sqlite3", QStringList{"-batch", QString::fromStdString(path),
                                        QString::fromStdString(command)});
    if (!sqlite.waitForFinished(60'000) || sqlite.exitCode() != 0) {
        return "(sqlite3 failed: " + sqlite.readAllStandardError().toStdString() + ")";
    }
    return sqlite.readAllStandardOutput().toStdString();
}

TEST(RegistryKey, OutsideReaderSeesTheDocumentedSchemaAndValues) {
    TempStore store;
    {
        RegistryKey key(kRoot, kSubKey);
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

using namespace std::string_literals;
const std::string kBinaryId = "id\0\x80\xff"s;
const std::string kFiles = "/mail/.quillon-partial-0123456789abcdef\0/mail/\0"s;

std::optional<std::vector<JournalEntry>> JournalRead() {
    const RegistryKey key(kRoot, kSubKey); // a fresh connection reads what is on disk
    return key.QueryJournal();
}

// Rows come back in the order they were added, every byte kept; emptying the journal and setting
// a value happen in the same transaction as the rows added after them.
TEST(RegistryJournal, RowsRoundTripInOrderAndAreEmptiedWithAValue) {
    TempStore store;
    const std::vector<JournalEntry> rows = {
        {kBinaryId, kFiles, true}, {"plain", "", false}, {kBinaryId, "other files", false}};
    {
        RegistryKey key(kRoot, kSubKey);
        StoreWrites first;
        first.AddJournalEntry(rows[0]);
        first.AddJournalEntry(rows[1]);
        ASSERT_TRUE(key.Commit(first));
        StoreWrites second;
        second.AddJournalEntry(rows[2]);
        ASSERT_TRUE(key.Commit(second));
    }
    EXPECT_EQ(JournalRead(), rows);

    RegistryKey key(kRoot, kSubKey);
    StoreWrites last;
    last.SetValue("UIDL00", kRegBinary, "1 plain\r\n.\r\n");
    last.EmptyJournal();
    last.AddJournalEntry({"left", kFiles, true});
    ASSERT_TRUE(key.Commit(last));
    EXPECT_EQ(JournalRead(), (std::vector<JournalEntry>{{"left", kFiles, true}}));
    EXPECT_EQ(key.QueryValue("UIDL00")->data, "1 plain\r\n.\r\n");
}

// A store written before the journal existed reads as one with an empty journal, and emptying
// that journal adds no table to it.
TEST(RegistryJournal, AStoreWithoutTheJournalHoldsNoRowsAndGetsNoTable) {
    TempStore store;
    RegistryKey key(kRoot, kSubKey);
    ASSERT_TRUE(key.SetValue("UIDL00", kRegBinary, "1 a\r\n.\r\n"));
    EXPECT_EQ(key.QueryJournal(), std::vector<JournalEntry>());
    EXPECT_EQ(key.problem(), StoreProblem::None);

    StoreWrites writes;
    writes.SetValue("UIDL00", kRegBinary, "");
    writes.EmptyJournal();
    ASSERT_TRUE(key.Commit(writes));
    EXPECT_EQ(RunSqlite(store.registryPath(),
                        "SELECT name FROM sqlite_master WHERE name LIKE 'retrieval%'"),
              "");
}

// A write that fails inside the transaction (here a trigger of another program refuses a row)
// leaves the store as it was: the value before it is not changed either.
TEST(RegistryJournal, ATransactionThatFailsPartWayChangesNothing) {
    TempStore store;
    RegistryKey key(kRoot, kSubKey);
    StoreWrites before;
    before.SetValue("UIDL00", kRegBinary, "old");
    before.AddJournalEntry({"kept", kFiles, false});
    ASSERT_TRUE(key.Commit(before));
    key.Close();
    ASSERT_EQ(RunSqlite(store.registryPath(),
                        "CREATE TRIGGER refuse BEFORE INSERT ON retrieval_journal "
                        "WHEN hex(NEW.id) = hex('refused') BEGIN SELECT RAISE(ABORT, 'no'); END;"),
              "");

    RegistryKey again(kRoot, kSubKey);
    StoreWrites failing;
    failing.SetValue("UIDL00", kRegBinary, "new");
    failing.EmptyJournal();
    failing.AddJournalEntry({"refused", kFiles, false});
    EXPECT_FALSE(again.Commit(failing));
    EXPECT_EQ(again.QueryValue("UIDL00")->data, "old");
    EXPECT_EQ(JournalRead(), (std::vector<JournalEntry>{{"kept", kFiles, false}}));
}

TEST(RegistryJournal, OutsideReaderSeesTheDocumentedTable) {
    TempStore store;
    {
        RegistryKey key(kRoot, kSubKey);
        StoreWrites writes;
        writes.AddJournalEntry({"a1", "f\0s\0"s, true});
        ASSERT_TRUE(key.Commit(writes));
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
