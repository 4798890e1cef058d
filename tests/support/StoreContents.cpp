#include "tests/support/StoreContents.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"

namespace quillon::test {

SettingsRecord StoredSettings() {
    SettingsRecord record;
    LoadSettings(record);
    return record;
}

std::optional<std::string> StoredUidl() {
    const RegistryKey key(settingsRootName, settingsKeyPath);
    const std::optional<RegistryValue> value = key.QueryValue("UIDL00");
    return value ? std::optional<std::string>(value->data) : std::nullopt;
}

void StoreUidl(const std::string& listing) {
    RegistryKey key(settingsRootName, settingsKeyPath);
    key.SetValue("UIDL00", kRegBinary, listing);
}

std::vector<JournalEntry> StoredJournal() {
    const RegistryKey key(settingsRootName, settingsKeyPath);
    return key.QueryJournal().value_or(std::vector<JournalEntry>());
}

void StoreJournal(const std::vector<JournalEntry>& rows) {
    RegistryKey key(settingsRootName, settingsKeyPath);
    StoreWrites writes;
    for (const JournalEntry& row : rows) {
        writes.AddJournalEntry(row);
    }
    key.Commit(writes);
}

} // namespace quillon::test
