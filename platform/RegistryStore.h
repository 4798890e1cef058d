// The key-value store that stands in for the system registry: an SQLite file.
#pragma once

#include "platform/StoreTurns.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace quillon {

inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

struct RegistryValue {
    uint32_t type = 0;
    std::string data; // the value's bytes; a DWORD as 4 bytes little-endian
};

// A row of the retrieval journal, a table of its own beside the values: a message whose files
// were made durable under temporary names and whose id is not in the stored ids yet.
struct JournalEntry {
    std::string id;      // the message's unique id, every byte as the server listed it
    std::string files;   // the message's files, in a form the store does not look into
    bool remove = false; // the message is to be deleted from the server
    bool operator==(const JournalEntry&) const = default;
};

// Writes that one transaction makes, in the order given: all of them, or none.
class StoreWrites {
public:
    void SetValue(std::string_view name, uint32_t type, std::string_view data);
    void SetDword(std::string_view name, uint32_t value);
    void AddJournalEntry(JournalEntry entry);
    // Removes every row of the journal written so far (by earlier transactions or this one), or
    // every row but those that ask for the message's deletion.
    void EmptyJournal(bool keepRemovals = false);
    bool empty() const { return m_writes.empty(); }

private:
    friend class RegistryKey;
    struct Write {
        enum Kind { Value, JournalRow, JournalEmptied, JournalEmptiedButRemovals } kind = Value;
        std::string name;
        uint32_t type = 0;
        std::string data;
        JournalEntry entry;
    };
    std::vector<Write> m_writes;
};

// Why the store file could not be read. A file that does not exist is no problem: it is a store
// that holds nothing yet.
enum class StoreProblem {
    None,
    Busy,         // another copy or another program kept it locked past the busy time-out
    NotAStore,    // something that is not a store, or a damaged one, is at the path
    NoPermission, // the file or a folder on its path may not be read
    Unreadable,   // reading it failed for another reason
};

// The problem in a few words, for messages: "busy", "not a store", ...
const char* DescribeStoreProblem(StoreProblem problem);

// $QUILLON_REGISTRY, else $XDG_CONFIG_HOME/quillon/registry.sqlite3 (~/.config when unset).
std::string RegistryFilePath();

// How long one use of the store waits for another copy's turn and for another program's locks;
// 5 seconds unless changed. Tests shorten it so that a busy store fails fast. Returns the patience
// it replaces.
std::chrono::milliseconds SetStorePatience(std::chrono::milliseconds patience);

// One line on standard error naming the store and its problem, written once per path and process.
void ReportUnreadableStoreOnce(const std::string& path, StoreProblem problem);

// One open key, like a handle from RegCreateKeyA: opening creates the key (and the store file,
// mode 0600 in a 0700 folder) when missing. A file that is not a readable store is left
// untouched: every query then finds nothing and every write fails silently; problem() says why.
class RegistryKey {
public:
    RegistryKey(std::string_view rootName, std::string_view subKey);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    // Why the key could not be opened, or why the last query failed; None when the query only
    // found no such value.
    StoreProblem problem() const { return m_problem; }
    const std::string& path() const { return m_path; }
    std::optional<RegistryValue> QueryValue(std::string_view name) const;
    bool SetValue(std::string_view name, uint32_t type, std::string_view data);
    // Makes all the writes in one transaction; false, with none of them made, when it failed.
    bool Commit(const StoreWrites& writes);
    // The journal's rows in the order they were added; none when the store could not be read
    // (problem() says why). A store without the journal holds no rows.
    std::optional<std::vector<JournalEntry>> QueryJournal() const;
    std::optional<uint32_t> QueryDword(std::string_view name) const; // a 4-byte value
    bool SetDword(std::string_view name, uint32_t value);
    void Close();

private:
    void Connect();
    // One write of a transaction that is open.
    bool Apply(const StoreWrites::Write& write);

    sqlite3* m_db = nullptr;
    mutable StoreTurns m_turns; // taken around every use of m_db, reads included
    std::string m_key;          // rootName + "\" + subKey
    std::string m_path;
    mutable StoreProblem m_problem = StoreProblem::None;
};

} // namespace quillon
