#include "platform/RegistryStore.h"

#include "platform/PosixFile.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

// A DWORD as the store keeps it: four bytes, the lowest first.
std::string DwordBytes(uint32_t value) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Long enough for another running copy to finish its write, short enough not to hang the UI. The
// same patience holds for a turn (see StoreTurns) and, within it, for SQLite's own locks, which
// only programs other than this one can still hold.
std::atomic<int64_t> g_patienceMs{5000};

std::chrono::milliseconds Patience() {
    return std::chrono::milliseconds(g_patienceMs.load());
}

constexpr const char* kSchema =
    R"sql(CREATE TABLE IF NOT EXISTS registry_keys (key TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS registry_values (
  key  TEXT NOT NULL,     -- 'HKEY_LOCAL_MACHINE\Software\Brackley\Quillon'
  name TEXT NOT NULL,     -- 'Settings00', 'UIDL00', ...
  type INTEGER NOT NULL,  -- 3 REG_BINARY, 4 REG_DWORD
  data BLOB NOT NULL,     -- the value's bytes; a DWORD as 4 bytes little-endian
  PRIMARY KEY (key, name));)sql";

// Creates an empty file (a valid empty store) with mode 0600 and the folders above it.
bool CreateStoreFile(const std::string& path) {
    if (!CreatePrivateFolders(FolderOfPath(path))) {
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another running copy may have created it in the meantime.
        struct stat info {};
        return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    const bool modeSet = fchmod(fd, 0600) == 0;
    close(fd);
    return modeSet;
}

// Makes sure a regular file is at the path, creating the store when nothing is there yet; `ready`
// says whether one is there now. An entry that cannot be the store is a problem. Nothing at the
// path and no way to create it is none: such a store holds nothing, and writing to it fails.
StoreProblem PrepareStoreFile(const std::string& path, bool& ready) {
    ready = false;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        ready = S_ISREG(info.st_mode);
        return ready ? StoreProblem::None : StoreProblem::NotAStore;
    }
    if (errno != ENOENT) {
        return errno == EACCES ? StoreProblem::NoPermission : StoreProblem::Unreadable;
    }
    ready = CreateStoreFile(path);
    return StoreProblem::None;
}

StoreProblem ProblemOf(int code, sqlite3* db) {
    switch (code & 0xFF) { // the primary result code
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreProblem::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreProblem::NotAStore;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return StoreProblem::NoPermission;
    case SQLITE_CANTOPEN: {
        const int error = db ? sqlite3_system_errno(db) : 0;
        return error == EACCES || error == EPERM ? StoreProblem::NoPermission
                                                 : StoreProblem::Unreadable;
    }
    default:
        return StoreProblem::Unreadable;
    }
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_prepared(sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr)) {
        if (m_prepared != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }
    // The result of preparing the statement: why it is not valid.
    int prepared() const { return m_prepared; }

    // The bound bytes must outlive Step(): they are not copied.
    bool BindText(int index, std::string_view text) {
        // A null pointer would bind NULL; an empty text is still a text.
        const char* bytes = text.empty() ? "" : text.data();
        return m_stmt && sqlite3_bind_text64(m_stmt, index, bytes, text.size(), SQLITE_STATIC,
                                             SQLITE_UTF8) == SQLITE_OK;
    }
    bool BindBlob(int index, std::string_view bytes) {
        if (!m_stmt) {
            return false;
        }
        if (bytes.empty()) {
            return sqlite3_bind_zeroblob(m_stmt, index, 0) == SQLITE_OK;
        }
        return sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC) ==
               SQLITE_OK;
    }
    bool BindInteger(int index, int64_t value) {
        return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
    }
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }

    int ColumnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }
    int64_t IntegerColumn(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string BlobColumn(int column) const {
        const void* bytes = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size))
                     : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepared;
};

bool Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs body inside one write transaction. IMMEDIATE takes the write lock up front, so two
// running copies queue on the busy timeout instead of failing on a lock upgrade.
template <typename Body> bool InTransaction(sqlite3* db, Body&& body) {
    if (!Execute(db, "BEGIN IMMEDIATE")) {
        return false;
    }
    if (body() && Execute(db, "COMMIT")) {
        return true;
    }
    Execute(db, "ROLLBACK");
    return false;
}

// Creates the tables and the key's row when missing; part of the caller's transaction.
bool CreateKeyRow(sqlite3* db, const std::string& key) {
    if (!Execute(db, kSchema)) {
        return false;
    }
    Statement insert(db, "INSERT OR IGNORE INTO registry_keys (key) VALUES (?1)");
    return insert.BindText(1, key) && insert.Step() == SQLITE_DONE;
}

bool KeyRowExists(sqlite3* db, const std::string& key) {
    Statement query(db, "SELECT 1 FROM registry_keys WHERE key = ?1");
    return query.BindText(1, key) && query.Step() == SQLITE_ROW;
}

bool TableExists(sqlite3* db, const std::string& table) {
    Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    return query.BindText(1, table) && query.Step() == SQLITE_ROW;
}

bool Bind(Statement& statement, int index, const SqlValue& value, const std::string& key) {
    switch (value.kind) {
    case SqlValue::Kind::Text:
        return statement.BindText(index, value.bytes);
    case SqlValue::Kind::Blob:
        return statement.BindBlob(index, value.bytes);
    case SqlValue::Kind::Integer:
        return statement.BindInteger(index, value.integer);
    case SqlValue::Kind::KeyName:
        return statement.BindText(index, key);
    }
    return false;
}

// Binds the parameters ?1, ?2, ... in order. The bound bytes are those of `parameters` and `key`.
bool BindAll(Statement& statement, const std::vector<SqlValue>& parameters,
             const std::string& key) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!Bind(statement, static_cast<int>(i + 1), parameters[i], key)) {
            return false;
        }
    }
    return true;
}

StoreRow RowOf(const Statement& query) {
    StoreRow row(static_cast<std::size_t>(query.ColumnCount()));
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i].bytes = query.BlobColumn(static_cast<int>(i));
        row[i].integer = query.IntegerColumn(static_cast<int>(i));
    }
    return row;
}

StoreProblem ProbeStore(sqlite3* db) {
    // Preparing reads the file's header and schema: garbage fails here, before any write.
    Statement probe(db, "SELECT count(*) FROM sqlite_master");
    if (!probe.IsValid()) {
        return ProblemOf(probe.prepared(), db);
    }
    const int stepped = probe.Step();
    return stepped == SQLITE_ROW ? StoreProblem::None : ProblemOf(stepped, db);
}

// In rollback-journal mode a commit becomes durable when its journal's removal does, and only
// EXTRA has SQLite sync the store's folder after that removal. Without it a power cut can bring
// the journal back and undo a commit that a message's final name, a DELE or the mark that no
// partial file is left already relied on.
bool MakeCommitsDurable(sqlite3* db) {
    return Execute(db, "PRAGMA synchronous=EXTRA");
}

sqlite3* OpenStore(const std::string& path, StoreProblem& problem) {
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: the file exists by now, and a read-only file opens read-only.
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    problem = opened == SQLITE_OK ? StoreProblem::None : ProblemOf(opened, db);
    if (problem == StoreProblem::None) {
        sqlite3_busy_timeout(db, static_cast<int>(Patience().count()));
        problem = ProbeStore(db);
    }
    // Setting it reads the schema: only a store that could be read gets here.
    if (problem == StoreProblem::None && !MakeCommitsDurable(db)) {
        problem = ProblemOf(sqlite3_errcode(db), db);
    }
    if (problem != StoreProblem::None) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

const char* DescribeStoreProblem(StoreProblem problem) {
    switch (problem) {
    case StoreProblem::None:
        return "no problem";
    case StoreProblem::Busy:
        return "busy";
    case StoreProblem::NotAStore:
        return "not a store";
    case StoreProblem::NoPermission:
        return "permission denied";
    case StoreProblem::Unreadable:
        return "read error";
    }
    return "read error";
}

std::chrono::milliseconds SetStorePatience(std::chrono::milliseconds patience) {
    return std::chrono::milliseconds(g_patienceMs.exchange(patience.count()));
}

void ReportUnreadableStoreOnce(const std::string& path, StoreProblem problem) {
    static std::mutex lock;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(path).second) {
        std::fprintf(stderr,
                     "quillon: settings store \"%s\" cannot be read (%s); settings and retrieved "
                     "ids are neither loaded nor saved\n",
                     path.c_str(), DescribeStoreProblem(problem));
    }
}

RegistryKey::RegistryKey(const Store& store, std::string_view rootName, std::string_view subKey)
    : m_key(std::string(rootName) + "\\" + std::string(subKey)), m_path(store.path()) {
    bool ready = false;
    m_problem = PrepareStoreFile(m_path, ready);
    if (ready) {
        // Every use of the connection waits for its turn: SQLite's locks alone let a copy that
        // writes often starve another copy past the busy time-out.
        m_turns.Open(m_path);
        Connect();
    }
    if (!m_db) {
        m_turns.Close();
    }
}

void RegistryKey::Connect() {
    const StoreTurn turn(m_turns, Patience());
    if (!turn.IsHeld()) {
        m_problem = StoreProblem::Busy;
        return;
    }
    m_db = OpenStore(m_path, m_problem);
    if (m_db && !KeyRowExists(m_db, m_key)) {
        // Best effort, like creating a registry key: a read-only store can still be read.
        InTransaction(m_db, [this] { return CreateKeyRow(m_db, m_key); });
    }
}

RegistryKey::~RegistryKey() {
    Close();
}

std::optional<RegistryValue> RegistryKey::QueryValue(std::string_view name) const {
    if (!m_db) {
        return std::nullopt;
    }
    // The turn comes first, so the statement's read lock ends before the turn does.
    const StoreTurn turn(m_turns, Patience());
    if (!turn.IsHeld()) {
        m_problem = StoreProblem::Busy;
        return std::nullopt;
    }
    Statement query(m_db, "SELECT type, data FROM registry_values WHERE key = ?1 AND name = ?2");
    if (!query.IsValid()) {
        // A plain SQL error here is a store without the values table (an empty one that may
        // only be read): it holds no values yet. Anything else kept the file from being read.
        m_problem = query.prepared() == SQLITE_ERROR ? StoreProblem::None
                                                     : ProblemOf(query.prepared(), m_db);
        return std::nullopt;
    }
    const int stepped =
        query.BindText(1, m_key) && query.BindText(2, name) ? query.Step() : SQLITE_MISUSE;
    m_problem = stepped == SQLITE_ROW || stepped == SQLITE_DONE ? StoreProblem::None
                                                                : ProblemOf(stepped, m_db);
    if (stepped != SQLITE_ROW) {
        return std::nullopt;
    }
    return RegistryValue{static_cast<uint32_t>(query.IntegerColumn(0)), query.BlobColumn(1)};
}

void StoreWrites::SetDword(std::string_view name, uint32_t value) {
    SetValue(name, kRegDword, DwordBytes(value));
}

void StoreWrites::SetValue(std::string_view name, uint32_t type, std::string_view data) {
    Add({"INSERT OR REPLACE INTO registry_values (key, name, type, data) VALUES (?1, ?2, ?3, ?4)",
         {SqlValue::KeyName(), SqlValue::Text(name), SqlValue::Integer(type), SqlValue::Blob(data)},
         {}});
}

void StoreWrites::Add(StoreStatement statement) {
    m_statements.push_back(std::move(statement));
}

bool RegistryKey::SetValue(std::string_view name, uint32_t type, std::string_view data) {
    StoreWrites writes;
    writes.SetValue(name, type, data);
    return Commit(writes);
}

bool RegistryKey::Commit(const StoreWrites& writes) {
    if (!m_db) {
        return false;
    }
    const StoreTurn turn(m_turns, Patience());
    if (!turn.IsHeld()) {
        return false;
    }
    return InTransaction(m_db, [&] {
        if (!CreateKeyRow(m_db, m_key)) {
            return false;
        }
        for (const StoreStatement& statement : writes.m_statements) {
            if (!Run(statement)) {
                return false;
            }
        }
        return true;
    });
}

bool RegistryKey::Run(const StoreStatement& statement) {
    if (!statement.ifTableExists.empty() && !TableExists(m_db, statement.ifTableExists)) {
        return true;
    }
    Statement prepared(m_db, statement.sql.c_str());
    return prepared.IsValid() && BindAll(prepared, statement.parameters, m_key) &&
           prepared.Step() == SQLITE_DONE;
}

std::optional<std::vector<StoreRow>> RegistryKey::Query(const StoreStatement& query) const {
    if (!m_db) {
        return std::nullopt;
    }
    const StoreTurn turn(m_turns, Patience());
    if (!turn.IsHeld()) {
        m_problem = StoreProblem::Busy;
        return std::nullopt;
    }
    std::vector<StoreRow> rows;
    Statement prepared(m_db, query.sql.c_str());
    if (!prepared.IsValid()) {
        // As for the values: a store without the table holds no rows yet.
        m_problem = prepared.prepared() == SQLITE_ERROR ? StoreProblem::None
                                                        : ProblemOf(prepared.prepared(), m_db);
        return m_problem == StoreProblem::None ? std::optional(rows) : std::nullopt;
    }
    int stepped = BindAll(prepared, query.parameters, m_key) ? prepared.Step() : SQLITE_MISUSE;
    for (; stepped == SQLITE_ROW; stepped = prepared.Step()) {
        rows.push_back(RowOf(prepared));
    }
    m_problem = stepped == SQLITE_DONE ? StoreProblem::None : ProblemOf(stepped, m_db);
    return m_problem == StoreProblem::None ? std::optional(rows) : std::nullopt;
}

std::optional<uint32_t> RegistryKey::QueryDword(std::string_view name) const {
    const std::optional<RegistryValue> value = QueryValue(name);
    if (!value || value->data.size() != 4) {
        return std::nullopt;
    }
    uint32_t result = 0;
    for (int i = 3; i >= 0; --i) {
        result = (result << 8) | static_cast<uint8_t>(value->data[static_cast<size_t>(i)]);
    }
    return result;
}

bool RegistryKey::SetDword(std::string_view name, uint32_t value) {
    return SetValue(name, kRegDword, DwordBytes(value));
}

void RegistryKey::Close() {
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_turns.Close();
}

} // namespace quillon
