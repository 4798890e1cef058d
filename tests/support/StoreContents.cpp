#include "tests/support/StoreContents.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"

#include <gtest/gtest.h>

namespace quillon::test {

SettingsRecord StoredSettings(const Store& store) {
    SettingsRecord record;
    LoadSettings(store, record);
    return record;
}

std::optional<std::string> StoredUidl(const Store& store) {
    const RegistryKey key = OpenProgramKey(store);
    const std::optional<RegistryValue> value = key.QueryValue("UIDL00");
    return value ? std::optional<std::string>(value->data) : std::nullopt;
}

void StoreUidl(const Store& store, const std::string& listing) {
    RegistryKey key = OpenProgramKey(store);
    EXPECT_TRUE(key.SetValue("UIDL00", kRegBinary, listing)) << "the ids to start with";
}

std::vector<JournalEntry> StoredJournal(const Store& store) {
    const RegistryKey key = OpenProgramKey(store);
    return ReadJournal(key).value_or(std::vector<JournalEntry>());
}

void StoreJournal(const Store& store, const std::vector<JournalEntry>& rows) {
    StoreWrites writes;
    for (const JournalEntry& row : rows) {
        AddJournalRow(writes, row);
    }
    RegistryKey key = OpenProgramKey(store);
    EXPECT_TRUE(key.Commit(writes)) << "the journal to start with";
}

} // namespace quillon::test
