/*
 * Moves single secrets between a plain text and an enciphered registry value, and keeps the switch
 * that tells where secrets are. Both directions get the settings key first and work on a padded
 * copy, because the cipher rounds the length up to 16 in place. Loading then cuts the deciphered
 * bytes at the first zero byte, which removes the padding. The switch is written through a
 * StoreWrites batch, so it can also join a batch that a caller commits itself.
 */
#include "settings/SecretValue.h"

#include "platform/RegistryStore.h"
#include "platform/SettingsKeyFile.h"
#include "settings/SettingsCipher.h"
#include "settings/SettingsStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillon {

namespace {

// The cipher pads to a multiple of 16 and writes the padded bytes back: room for that.
constexpr std::size_t kPaddingRoom = 15;

// The added bytes are zero. A text of 20 bytes gets a buffer of 35, and the 32 bytes the cipher
// writes back fit in it.
std::vector<uint8_t> PaddedCopy(std::string_view bytes) {
    std::vector<uint8_t> buffer(bytes.size() + kPaddingRoom, 0);
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

} // namespace

StoreRead LoadSecretValue(const Store& store, std::string_view name, std::string& text) {
    text.clear();
    const SettingsKeyRead key = ReadOrCreateSettingsKey(store.keyFilePath());
    if (key.fileUnusable) {
        return {StoreReadOutcome::Unusable, true, store.keyFilePath(), key.problem};
    }
    std::string stored;
    StoreRead read = ReadProgramValue(store, name, stored);
    // Only an unusable store is passed on to the caller. A missing value, an absent key and an
    // empty value all give the default StoreRead, whose outcome is Missing, with `text` still
    // empty.
    if (read.outcome != StoreReadOutcome::Loaded || !key.key || stored.empty()) {
        return read.outcome == StoreReadOutcome::Unusable ? read : StoreRead{};
    }
    // A value longer than any this program writes counts as missing, as for the record.
    if (stored.size() > kSecretValueLimit + kPaddingRoom) {
        return StoreRead{};
    }
    std::vector<uint8_t> buffer = PaddedCopy(stored);
    DecipherBuffer(key.key->data(), buffer.data(), stored.size());
    // Only the stored bytes are searched. Without a zero byte among them, `end` is the stored
    // length and the whole text is kept.
    const auto end =
        std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(stored.size()), 0);
    text.assign(buffer.begin(), end);
    std::fill(buffer.begin(), buffer.end(), 0);
    return read;
}

bool SaveSecretValue(const Store& store, std::string_view name, std::string_view text) {
    const std::optional<SettingsKey> key = LoadOrCreateSettingsKey(store.keyFilePath());
    if (!key) {
        return false;
    }
    RegistryKey registry = OpenProgramKey(store);
    if (!registry.IsOpen()) {
        return false;
    }
    // The limit of 16384 is a multiple of 16, so a text cut here enciphers to exactly 16384 bytes,
    // which LoadSecretValue still accepts.
    text = text.substr(0, kSecretValueLimit);
    std::vector<uint8_t> buffer = PaddedCopy(text);
    // An empty text gives length 0, and the value is then written without any bytes.
    const std::size_t length = EncipherBuffer(key->data(), buffer.data(), text.size());
    const std::string_view enciphered(reinterpret_cast<const char*>(buffer.data()), length);
    return registry.SetValue(name, kRegBinary, enciphered);
}

bool LoadPasswordInKeyring(const Store& store) {
    const RegistryKey registry = OpenProgramKey(store);
    // Any stored number other than 0 counts as on.
    return registry.QueryDword(kPasswordInKeyringValueName).value_or(0) != 0;
}

void SavePasswordInKeyring(const Store& store, bool inKeyring) {
    StoreWrites writes;
    AddPasswordInKeyringWrite(writes, inKeyring);
    CommitProgramWrites(store, writes);
}

void AddPasswordInKeyringWrite(StoreWrites& writes, bool inKeyring) {
    writes.SetDword(kPasswordInKeyringValueName, inKeyring ? 1 : 0);
}

} // namespace quillon
