// Where the mailbox's OAuth 2.0 tokens come from: the provider's endpoints, the scope asked for and
// the client the user registered with it. The presets fill in what the large mail providers use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

enum class OAuthProviderKind : uint32_t {
    Microsoft = 0,
    Google = 1,
    Other = 2, // every field is the user's
};

struct OAuthProvider {
    OAuthProviderKind kind = OAuthProviderKind::Other;
    std::string clientId;
    std::string clientSecret; // empty for public clients
    std::string authorizationUrl;
    std::string tokenUrl;
    std::string deviceUrl; // the device authorization endpoint
    std::string scope;     // space-separated
};

// The ways of getting tokens; each needs its own part of the settings.
enum class OAuthGrant {
    AuthorizationCode, // sign-in in the browser
    DeviceCode,        // sign-in on another device
    Refresh,           // a new access token for a stored refresh token
};

// "microsoft", "google" or "other", as on the command line; none for any other word.
std::optional<OAuthProviderKind> OAuthProviderKindFromWord(std::string_view word);
std::string_view OAuthProviderKindWord(OAuthProviderKind kind);

// The provider with a preset's endpoints and scope; "Other" keeps its own.
OAuthProvider WithOAuthPreset(OAuthProvider provider);

// What the grant needs and the settings lack, in words ("no client id, no token URL"); empty
// when nothing is missing.
std::string MissingOAuthSettings(const OAuthProvider& provider, OAuthGrant grant);

} // namespace quillon
