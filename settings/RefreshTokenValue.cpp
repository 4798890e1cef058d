#include "settings/RefreshTokenValue.h"

#include "platform/RegistryStore.h"
#include "platform/SettingsKeyFile.h"
#include "settings/SettingsCipher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillon {

namespace {

// The cipher pads to a multiple of 16 and writes the padded bytes back: room for that.
constexpr std::size_t kPaddingRoom = 15;

std::vector<uint8_t> PaddedCopy(std::string_view bytes) {
    std::vector<uint8_t> buffer(bytes.size() + kPaddingRoom, 0);
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

} // namespace

StoreRead LoadRefreshToken(const Store& store, std::string& token) {
    token.clear();
    const SettingsKeyRead key = ReadOrCreateSettingsKey(store.keyFilePath());
    if (key.fileUnusable) {
        return {StoreReadOutcome::Unusable, true, store.keyFilePath(), key.problem};
    }
    std::string stored;
    StoreRead read = ReadProgramValue(store, kRefreshTokenValueName, stored);
    // A value longer than any this program writes counts as missing, as for the record.
    if (read.outcome != StoreReadOutcome::Loaded || !key.key || stored.empty() ||
        stored.size() > kRefreshTokenLimit + kPaddingRoom) {
        return read.outcome == StoreReadOutcome::Unusable ? read : StoreRead{};
    }
    std::vector<uint8_t> buffer = PaddedCopy(stored);
    DecipherBuffer(key.key->data(), buffer.data(), stored.size());
    const auto end =
        std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(stored.size()), 0);
    token.assign(buffer.begin(), end);
    std::fill(buffer.begin(), buffer.end(), 0);
    return read;
}

bool SaveRefreshToken(const Store& store, std::string_view token) {
    const std::optional<SettingsKey> key = LoadOrCreateSettingsKey(store.keyFilePath());
    RegistryKey registry = OpenProgramKey(store);
    if (!key || !registry.IsOpen()) {
        return false;
    }
    token = token.substr(0, kRefreshTokenLimit);
    std::vector<uint8_t> buffer = PaddedCopy(token);
    const std::size_t length = EncipherBuffer(key->data(), buffer.data(), token.size());
    const std::string_view enciphered(reinterpret_cast<const char*>(buffer.data()), length);
    const bool stored = registry.SetValue(kRefreshTokenValueName, kRegBinary, enciphered);
    std::fill(buffer.begin(), buffer.end(), 0);
    return stored;
}

} // namespace quillon
