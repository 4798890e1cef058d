// The OAuth 2.0 refresh token kept beside the settings record: BINARY value "OAuth2RefreshToken",
// enciphered with the record's cipher and key as the record's own password is. A secret like the
// password; the access token is never kept.
#pragma once

#include "platform/Store.h"
#include "settings/SettingsStorage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

inline constexpr std::string_view kRefreshTokenValueName = "OAuth2RefreshToken";

// The most bytes of a refresh token that are kept: far more than any provider hands out.
inline constexpr std::size_t kRefreshTokenLimit = std::size_t{16} * 1024;

// Reads and deciphers the token: its bytes up to the first zero byte (the cipher pads with zero
// bytes). A missing or empty value gives an empty token; an unusable store or key file leaves
// `token` empty and says which file.
StoreRead LoadRefreshToken(const Store& store, std::string& token);

// Enciphers the token (cut to kRefreshTokenLimit) and stores it; an empty token stores an empty
// value, which holds nothing. False when it could not be stored.
[[nodiscard]] bool SaveRefreshToken(const Store& store, std::string_view token);

} // namespace quillon
