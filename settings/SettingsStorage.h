// The settings record's stored form: value "Settings00", 8736 enciphered bytes.
#pragma once

#include "settings/SettingsRecord.h"

#include <string_view>

namespace quillon {

// The program's one registry key, shared by the settings, the UIDL store and the Tip of the Day.
inline constexpr std::string_view settingsRootName = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view settingsKeyPath = "Software\\Brackley\\Quillon";

// Replaces the record with the stored one, if there is one. Never reports.
void LoadSettings(SettingsRecord& record);

// Stores the record's current contents. Never reports.
void SaveSettings(const SettingsRecord& record);

} // namespace quillon
