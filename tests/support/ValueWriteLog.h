// Store writes as a test counts them.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace quillon::test {

// Logs every write of a value into a store from now on: triggers in the test's private store
// note the value's name, however the store writes it (replacing the row or updating it).
class ValueWriteLog {
public:
    explicit ValueWriteLog(const std::string& storePath) {
        sqlite3_open_v2(storePath.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        const char* const sql = "CREATE TABLE value_writes (name TEXT);"
                                "CREATE TRIGGER value_inserted AFTER INSERT ON registry_values"
                                " BEGIN INSERT INTO value_writes VALUES (NEW.name); END;"
                                "CREATE TRIGGER value_updated AFTER UPDATE ON registry_values"
                                " BEGIN INSERT INTO value_writes VALUES (NEW.name); END;";
        EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }
    ~ValueWriteLog() { sqlite3_close(m_db); }
    ValueWriteLog(const ValueWriteLog&) = delete;
    ValueWriteLog& operator=(const ValueWriteLog&) = delete;

    // How often the value of this name was written.
    int Count(const std::string& valueName) const {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT count(*) FROM value_writes WHERE name = ?", -1, &query,
                           nullptr);
        sqlite3_bind_text(query, 1, valueName.c_str(), -1, SQLITE_TRANSIENT);
        const int count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
        sqlite3_finalize(query);
        return count;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace quillon::test
