// The key-value store that stands in for the system registry: an SQLite file. Beside the values
// of its keys, its users may keep tables of their own: they bring their statements, and a
// transaction makes them together with value writes.
#pragma once

#include "platform/Store.h"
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

// A value for a parameter of a statement.
struct SqlValue {
    enum class Kind {
        Text,
        Blob,
        Integer,
        KeyName, // the full name of the key the statement runs under, as a text
    };
    Kind kind = Kind::Blob;
    std::string bytes;
    int64_t integer = 0;

    static SqlValue Text(std::string_view text) { return {Kind::Text, std::string(text), 0}; }
    static SqlValue Blob(std::string_view bytes) { return {Kind::Blob, std::string(bytes), 0}; }
    static SqlValue Integer(int64_t value) { return {Kind::Integer, {}, value}; }
    static SqlValue KeyName() { return {Kind::KeyName, {}, 0}; }
};

// One SQL statement that a user of the store runs as part of a transaction, or as a query of its
// own tables, with the values of its parameters ?1, ?2, ... in order.
struct StoreStatement {
    std::string sql; // a single statement
    std::vector<SqlValue> parameters;
    // When not empty, a write runs only if the store holds a table of this name: a table that
    // was never created holds no rows to change.
    std::string ifTableExists;
};

// A column of a row that a query found: its bytes (a number as its decimal text), and its value
// taken as an integer.
struct StoreColumn {
    std::string bytes;
    int64_t integer = 0;
    bool operator==(const StoreColumn&) const = default;
};
using StoreRow = std::vector<StoreColumn>;

// Writes that one transaction makes, in the order given: all of them, or none.
class StoreWrites {
public:
    void SetValue(std::string_view name, uint32_t type, std::string_view data);
    void SetDword(std::string_view name, uint32_t value);
    // A statement of the caller's own, made in its place among the writes.
    void Add(StoreStatement statement);
    bool empty() const { return m_statements.empty(); }

private:
    friend class RegistryKey;
    std::vector<StoreStatement> m_statements;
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

// How long one use of the store waits for another copy's turn and for another program's locks;
// 5 seconds unless changed. Tests shorten it so that a busy store fails fast. Returns the patience
// it replaces.
std::chrono::milliseconds SetStorePatience(std::chrono::milliseconds patience);

// One line on standard error naming the store and its problem, written once per path and process.
void ReportUnreadableStoreOnce(const std::string& path, StoreProblem problem);

// One open key of a store, like a handle from RegCreateKeyA: opening creates the key (and the
// store file, mode 0600 in a 0700 folder) when missing. A file that is not a readable store is
// left untouched: every query then finds nothing and every write fails silently; problem() says
// why.
class RegistryKey {
public:
    RegistryKey(const Store& store, std::string_view rootName, std::string_view subKey);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    // Why the key could not be opened, or why the last query failed; None when the query only
    // found no such value.
    StoreProblem problem() const { return m_problem; }
    const std::string& path() const { return m_path; }
    std::optional<RegistryValue> QueryValue(std::string_view name) const;
    [[nodiscard]] bool SetValue(std::string_view name, uint32_t type, std::string_view data);
    // Makes all the writes in one transaction; false, with none of them made, when it failed.
    [[nodiscard]] bool Commit(const StoreWrites& writes);
    // The rows a query finds, in its order; none when the store could not be read (problem()
    // says why). A query of a table that the store does not hold yet finds no rows.
    std::optional<std::vector<StoreRow>> Query(const StoreStatement& query) const;
    std::optional<uint32_t> QueryDword(std::string_view name) const; // a 4-byte value
    [[nodiscard]] bool SetDword(std::string_view name, uint32_t value);
    void Close();

private:
    void Connect();
    // One statement of a transaction that is open.
    bool Run(const StoreStatement& statement);

    sqlite3* m_db = nullptr;
    mutable StoreTurns m_turns; // taken around every use of m_db, reads included
    std::string m_key;          // rootName + "\" + subKey
    std::string m_path;
    mutable StoreProblem m_problem = StoreProblem::None;
};

} // namespace quillon
