#include "settings/SettingsStorage.h"

#include "platform/SettingsKeyFile.h"
#include "settings/SettingsCipher.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace quillon {

namespace {

constexpr std::string_view kSettingsValueName = "Settings00";
constexpr size_t kRecordSize = sizeof(SettingsRecord);
// The record rounded up to the cipher's 16-byte padding: the stored value's length.
constexpr size_t kStoredSize = (kRecordSize + 15) / 16 * 16;
// The working buffer: the most that padding a record can need. It also bounds what is read.
constexpr size_t kBufferSize = kRecordSize + 15;
// The cipher writes a length rounded up to 16 back into the buffer; a value of up to
// kBufferSize bytes therefore needs this much room to stay inside it.
constexpr size_t kDecipherRoom = kBufferSize + 15;

static_assert(kRecordSize == 8728 && kStoredSize == 8736 && kBufferSize == 8743);

std::string_view AsBytes(const std::vector<uint8_t>& buffer, size_t length) {
    return std::string_view(reinterpret_cast<const char*>(buffer.data()), length);
}

} // namespace

RegistryKey OpenProgramKey(const Store& store) {
    return RegistryKey(store, settingsRootName, settingsKeyPath);
}

StoreRead ReadProgramValue(const Store& store, std::string_view name, std::string& bytes) {
    RegistryKey registry = OpenProgramKey(store);
    std::optional<RegistryValue> value = registry.QueryValue(name);
    const StoreProblem problem = registry.problem();
    registry.Close();
    if (problem != StoreProblem::None) {
        ReportUnreadableStoreOnce(registry.path(), problem);
        return {StoreReadOutcome::Unusable, false, registry.path(), DescribeStoreProblem(problem)};
    }
    if (!value) {
        return {};
    }
    bytes = std::move(value->data);
    return {StoreReadOutcome::Loaded, false, {}, {}};
}

StoreRead LoadSettings(const Store& store, SettingsRecord& record) {
    const SettingsKeyRead key = ReadOrCreateSettingsKey(store.keyFilePath());
    if (key.fileUnusable) {
        return {StoreReadOutcome::Unusable, true, store.keyFilePath(), key.problem};
    }
    if (!key.key) {
        return {}; // no key and none can be made: nothing stored can be read, nor written
    }
    std::string stored;
    StoreRead read = ReadProgramValue(store, kSettingsValueName, stored);
    if (read.outcome != StoreReadOutcome::Loaded) {
        return read;
    }
    // The stored type is not looked at; a value that is not taken counts as missing.
    return DecipherStoredSettings(stored, key.key->data(), record) ? read : StoreRead{};
}

bool DecipherStoredSettings(std::string_view stored, const uint8_t key[16],
                            SettingsRecord& record) {
    // A value too long for the buffer counts as missing.
    if (stored.empty() || stored.size() > kBufferSize) {
        return false;
    }
    const size_t length = stored.size();
    std::vector<uint8_t> buffer(kDecipherRoom, 0);
    std::memcpy(buffer.data(), stored.data(), length);
    DecipherBuffer(key, buffer.data(), length);
    // A short value replaces only the bytes it covers; the rest of the record keeps its values.
    std::memcpy(static_cast<void*>(&record), buffer.data(), std::min(length, kRecordSize));
    return true;
}

void SaveSettings(const Store& store, const SettingsRecord& record) {
    StoreWrites writes;
    AddSettingsWrite(writes, store, record);
    CommitProgramWrites(store, writes);
}

void AddSettingsWrite(StoreWrites& writes, const Store& store, const SettingsRecord& record) {
    const std::optional<SettingsKey> key = LoadOrCreateSettingsKey(store.keyFilePath());
    if (!key) {
        return;
    }
    std::vector<uint8_t> buffer(kBufferSize, 0);
    std::memcpy(buffer.data(), static_cast<const void*>(&record), kRecordSize);
    const size_t length = EncipherBuffer(key->data(), buffer.data(), kRecordSize);
    if (length == kStoredSize) {
        writes.SetValue(kSettingsValueName, kRegBinary, AsBytes(buffer, length));
    }
}

void CommitProgramWrites(const Store& store, const StoreWrites& writes) {
    if (writes.empty()) {
        return;
    }
    RegistryKey registry = OpenProgramKey(store);
    // Saving never reports: a failed commit leaves the stored values as they were, and the
    // settings in memory are the ones that count for this run.
    static_cast<void>(registry.Commit(writes));
}

} // namespace quillon
