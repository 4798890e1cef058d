// The key-value store that stands in for the system registry: an SQLite file.
#pragma once

#include "platform/StoreTurns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace quillon {

inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

struct RegistryValue {
    uint32_t type = 0;
    std::string data; // the value's bytes; a DWORD as 4 bytes little-endian
};

// $QUILLON_REGISTRY, else $XDG_CONFIG_HOME/quillon/registry.sqlite3 (~/.config when unset).
std::string RegistryFilePath();

// One open key, like a handle from RegCreateKeyA: opening creates the key (and the store file,
// mode 0600 in a 0700 folder) when missing. A file that is not a readable store is left
// untouched: every query then finds nothing and every write fails silently.
class RegistryKey {
public:
    RegistryKey(std::string_view rootName, std::string_view subKey);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    std::optional<RegistryValue> QueryValue(std::string_view name) const;
    bool SetValue(std::string_view name, uint32_t type, std::string_view data);
    std::optional<uint32_t> QueryDword(std::string_view name) const; // a 4-byte value
    bool SetDword(std::string_view name, uint32_t value);
    void Close();

private:
    void Connect(const std::string& path);

    sqlite3* m_db = nullptr;
    mutable StoreTurns m_turns; // taken around every use of m_db, reads included
    std::string m_key;          // rootName + "\" + subKey
};

} // namespace quillon
