// The OAuth 2.0 provider's settings in the store: BINARY values holding UTF-8 text beside the
// settings record, "OAuth2Provider" (microsoft, google or other), "OAuth2ClientId",
// "OAuth2ClientSecret", "OAuth2AuthorizationUrl", "OAuth2TokenUrl", "OAuth2DeviceUrl" and
// "OAuth2Scope". The refresh token is a secret and is not among them.
#pragma once

#include "platform/RegistryStore.h"
#include "settings/OAuthProvider.h"

#include <cstddef>

namespace quillon {

// The most bytes of each provider setting that are kept.
inline constexpr std::size_t kOAuthSettingLimit = 4095;

// Replaces the provider settings with those stored under `registry`, where there are any. A
// preset's endpoints and scope are the preset's, whatever is stored.
void LoadOAuthProvider(const RegistryKey& registry, OAuthProvider& provider);

// Adds the writes of every provider setting to `writes`.
void AddOAuthProviderWrites(StoreWrites& writes, const OAuthProvider& provider);

} // namespace quillon
