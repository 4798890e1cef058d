// The settings record's stored form: value "Settings00", 8736 enciphered bytes.
#pragma once

#include "settings/SettingsRecord.h"

#include <cstdint>
#include <string_view>

namespace quillon {

// The program's one registry key, shared by the settings, the UIDL store and the Tip of the Day.
inline constexpr std::string_view settingsRootName = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view settingsKeyPath = "Software\\Brackley\\Quillon";

// Replaces the record with the stored one, if there is one. Never reports.
void LoadSettings(SettingsRecord& record);

// Replaces the record with what the stored value `stored` ("Settings00") deciphers to with `key`.
// An empty value, or one too long for the working buffer, counts as missing and leaves the record
// as it was (the result is false); a short value replaces only the bytes it covers.
bool DecipherStoredSettings(std::string_view stored, const uint8_t key[16], SettingsRecord& record);

// Stores the record's current contents. Never reports.
void SaveSettings(const SettingsRecord& record);

} // namespace quillon
