// The settings record's stored form: value "Settings00", 8736 enciphered bytes.
#pragma once

#include "platform/RegistryStore.h"
#include "platform/Store.h"
#include "settings/SettingsRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// The program's one registry key, shared by the settings, the UIDL store and the Tip of the Day.
inline constexpr std::string_view settingsRootName = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view settingsKeyPath = "Software\\Brackley\\Quillon";

// Opens the program's key in `store`.
RegistryKey OpenProgramKey(const Store& store);

enum class StoreReadOutcome {
    Loaded,   // the stored value was read
    Missing,  // nothing is stored yet (a fresh installation): the defaults stand
    Unusable, // a file exists but cannot be read: nothing was loaded, and nothing may be stored
};

// What reading a stored value found; for an unusable file, which one and why.
struct StoreRead {
    StoreReadOutcome outcome = StoreReadOutcome::Missing;
    bool keyFile = false; // the unusable file is the settings key file, not the store
    std::string path;     // the unusable file
    std::string problem;  // why, in a few words
};

// Reads the value `name` of the program's key into `bytes`. An unusable store leaves `bytes` as it
// was and is reported once on standard error.
StoreRead ReadProgramValue(const Store& store, std::string_view name, std::string& bytes);

// Replaces the record with the one stored in `store`, if there is one; says whether there was
// one, or which file could not be used (the key file is looked at first). Shows nothing.
StoreRead LoadSettings(const Store& store, SettingsRecord& record);

// Replaces the record with what the stored value `stored` ("Settings00") deciphers to with `key`.
// An empty value, or one too long for the working buffer, counts as missing and leaves the record
// as it was (the result is false); a short value replaces only the bytes it covers.
bool DecipherStoredSettings(std::string_view stored, const uint8_t key[16], SettingsRecord& record);

// Stores the record's current contents in `store`. Never reports.
void SaveSettings(const Store& store, const SettingsRecord& record);

// Adds the write of the record's enciphered form to `writes`; adds nothing when the settings key
// can be neither read nor made (nothing stored could be read back).
void AddSettingsWrite(StoreWrites& writes, const Store& store, const SettingsRecord& record);

// Makes `writes` in one transaction under the program's key. Never reports: a failed commit leaves
// every stored value as it was.
void CommitProgramWrites(const Store& store, const StoreWrites& writes);

} // namespace quillon
