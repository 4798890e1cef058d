// What the private store of a test holds now, read back as the program reads it, and the UIDL
// value planted before a check.
#pragma once

#include "settings/SettingsRecord.h"

#include <optional>
#include <string>

namespace quillon::test {

// The stored settings over the defaults, as a starting program loads them.
SettingsRecord StoredSettings();
// The bytes of "UIDL00"; none when the value does not exist.
std::optional<std::string> StoredUidl();
void StoreUidl(const std::string& listing);

} // namespace quillon::test
