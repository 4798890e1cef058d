// The installation's settings key: 16 bytes kept as 32 hexadecimal digits in a file of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

using SettingsKey = std::array<uint8_t, 16>;

// $QUILLON_SETTINGS_KEY_FILE, else settings.key beside the store file.
std::string SettingsKeyFilePath();

struct SettingsKeyRead {
    std::optional<SettingsKey> key;
    bool fileUnusable = false; // the file exists but is malformed or cannot be read
    std::string problem;       // why, when it is unusable
};

// Reads the key, creating the file (mode 0600) from the system's random source when it does not
// exist. A file that exists but is malformed is never replaced: the result has no key, says the
// file is unusable, and one line on standard error names the file.
SettingsKeyRead ReadOrCreateSettingsKey();

// The key of ReadOrCreateSettingsKey alone.
std::optional<SettingsKey> LoadOrCreateSettingsKey();

} // namespace quillon
