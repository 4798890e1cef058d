// The retrieval journal's rows as the store keeps them: a table of their own beside the values,
// one row per message whose files were made durable under temporary names and whose id is not in
// the stored ids yet. Rows belong to the key they were written under, as values do.
#pragma once

#include "platform/RegistryStore.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct JournalEntry {
    std::string id;      // the message's unique id, every byte as the server listed it
    std::string files;   // the message's files, in a form the table does not look into
    bool remove = false; // the message is to be deleted from the server
    bool operator==(const JournalEntry&) const = default;
};

// Adds the row to the transaction. The table is created by the first row that is added, so that
// a store that never held one stays as it was.
void AddJournalRow(StoreWrites& writes, const JournalEntry& entry);

// Adds the removal of the rows of the message with this id.
void AddJournalRowRemoval(StoreWrites& writes, const std::string& id);

// Adds the removal of every row written so far (by earlier transactions or this one), or of
// every row but those that ask for the message's deletion. A store without the table keeps
// having none.
void AddJournalEmptying(StoreWrites& writes, bool keepRemovals);

// The rows in the order they were added; none when the store could not be read (key.problem()
// says why). A store without the table holds no rows.
std::optional<std::vector<JournalEntry>> ReadJournal(const RegistryKey& key);

} // namespace quillon
