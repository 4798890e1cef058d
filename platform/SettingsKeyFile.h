// The installation's settings key: 16 bytes kept as 32 hexadecimal digits in a file of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

using SettingsKey = std::array<uint8_t, 16>;

struct SettingsKeyRead {
    std::optional<SettingsKey> key;
    bool fileUnusable = false; // the file exists but is malformed or cannot be read
    std::string problem;       // why, when it is unusable
};

// Reads the key from the file at `path`, creating the file (mode 0600) from the system's random
// source when it does not exist. A file that exists but is malformed is never replaced: the
// result has no key, says the file is unusable, and one line on standard error names the file.
[[nodiscard]] SettingsKeyRead ReadOrCreateSettingsKey(const std::string& path);

// The key of ReadOrCreateSettingsKey alone.
[[nodiscard]] std::optional<SettingsKey> LoadOrCreateSettingsKey(const std::string& path);

} // namespace quillon
