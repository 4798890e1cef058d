/*
 * Builds the SQL that adds, removes and reads journal rows. The Add functions only append
 * statements to the caller's StoreWrites, so they take effect with whatever else that transaction
 * carries, while ReadJournal queries through the key at once. Inserts, deletes and the query all
 * bind the key name, which keeps the rows of different keys apart in one table.
 */
#include "session/RetrievalJournalTable.h"

#include <utility>

namespace quillon {

namespace {

constexpr const char* kJournalTable = "retrieval_journal";

// IF NOT EXISTS leaves an existing table untouched, so a column added here would not reach stores
// that already have one.
constexpr const char* kJournalSchema =
    R"sql(CREATE TABLE IF NOT EXISTS retrieval_journal (
  key    TEXT NOT NULL,     -- the key, as in registry_values
  id     BLOB NOT NULL,     -- the message's unique id from the UIDL listing
  files  BLOB NOT NULL,     -- its files: per file a temporary path, 0, a name stem, 0
  remove INTEGER NOT NULL   -- 1: the message is to be deleted from the server
);)sql";

} // namespace

void AddJournalRow(StoreWrites& writes, const JournalEntry& entry) {
    writes.Add({kJournalSchema, {}, {}});
    writes.Add({"INSERT INTO retrieval_journal (key, id, files, remove) VALUES (?1, ?2, ?3, ?4)",
                {SqlValue::KeyName(), SqlValue::Blob(entry.id), SqlValue::Blob(entry.files),
                 SqlValue::Integer(entry.remove ? 1 : 0)},
                {}});
}

void AddJournalRowRemoval(StoreWrites& writes, const std::string& id) {
    // Ids are not declared unique, so this takes every row of the key with that id.
    writes.Add({"DELETE FROM retrieval_journal WHERE key = ?1 AND id = ?2",
                {SqlValue::KeyName(), SqlValue::Blob(id)},
                kJournalTable});
}

void AddJournalEmptying(StoreWrites& writes, bool keepRemovals) {
    writes.Add({keepRemovals ? "DELETE FROM retrieval_journal WHERE key = ?1 AND remove = 0"
                             : "DELETE FROM retrieval_journal WHERE key = ?1",
                {SqlValue::KeyName()},
                kJournalTable});
}

std::optional<std::vector<JournalEntry>> ReadJournal(const RegistryKey& key) {
    std::optional<std::vector<StoreRow>> rows =
        key.Query({"SELECT id, files, remove FROM retrieval_journal WHERE key = ?1 ORDER BY rowid",
                   {SqlValue::KeyName()},
                   {}});
    // A failed read stays distinct from an empty journal.
    if (!rows) {
        return std::nullopt;
    }
    std::vector<JournalEntry> entries;
    entries.reserve(rows->size());
    for (StoreRow& row : *rows) {
        // Indexes follow the column order of the SELECT.
        entries.push_back({std::move(row[0].bytes), std::move(row[1].bytes), row[2].integer != 0});
    }
    return entries;
}

} // namespace quillon
