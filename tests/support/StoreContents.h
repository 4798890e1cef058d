// What the private store of a test holds now, read back as the program reads it, and the UIDL
// value planted before a check.
#pragma once

#include "platform/Store.h"
#include "session/RetrievalJournalTable.h"
#include "settings/SettingsRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// The stored settings over the defaults, as a starting program loads them.
SettingsRecord StoredSettings(const Store& store);
// The bytes of "UIDL00"; none when the value does not exist.
std::optional<std::string> StoredUidl(const Store& store);
void StoreUidl(const Store& store, const std::string& listing);
// The rows of the retrieval journal, in order; empty also when the store cannot be read.
std::vector<JournalEntry> StoredJournal(const Store& store);
// Adds rows to the journal, as a check that committed them and ended early leaves them.
void StoreJournal(const Store& store, const std::vector<JournalEntry>& rows);

} // namespace quillon::test
