// Secrets kept beside the settings record when the system keyring is not used: BINARY values
// such as "OAuth2RefreshToken", enciphered with the record's cipher and key as the record's own
// password is. Also the switch that says where the secrets are: DWORD "PasswordInKeyring".
#pragma once

#include "platform/RegistryStore.h"
#include "platform/Store.h"
#include "settings/SettingsStorage.h"

#include <string>
#include <string_view>

namespace quillon {

inline constexpr std::string_view kRefreshTokenValueName = "OAuth2RefreshToken";
inline constexpr std::string_view kPasswordInKeyringValueName = "PasswordInKeyring";

// The most bytes of a secret value that are kept: far more than any token a provider hands out.
inline constexpr std::size_t kSecretValueLimit = std::size_t{16} * 1024;

// Reads the value `name` and deciphers it into `text`: its bytes up to the first zero byte, as
// for a text of the record (the cipher pads with zero bytes). A missing or empty value gives an
// empty text; an unusable store or key file leaves `text` empty and says which file.
StoreRead LoadSecretValue(const Store& store, std::string_view name, std::string& text);

// Enciphers `text` (cut to kSecretValueLimit) and stores it as the value `name`; an empty text
// stores an empty value, which holds nothing. False when it could not be stored.
[[nodiscard]] bool SaveSecretValue(const Store& store, std::string_view name,
                                   std::string_view text);

// The stored switch; off when it was never stored.
bool LoadPasswordInKeyring(const Store& store);
// Stores the switch. Never reports: a failed write leaves the stored switch as it was.
void SavePasswordInKeyring(const Store& store, bool inKeyring);
// Adds the write of the switch to `writes`.
void AddPasswordInKeyringWrite(StoreWrites& writes, bool inKeyring);

} // namespace quillon
