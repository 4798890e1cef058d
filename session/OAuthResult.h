// How getting an OAuth 2.0 token ended. Causes are short words for the status line and the report;
// they never hold a token, the client secret or a code.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

enum class OAuthOutcome {
    Ok,               // signed in, or a usable access token is at hand
    Refused,          // the user or the provider refused the sign-in (access_denied, a redirect
                      // that belongs to no sign-in of ours, an unknown client, ...): exit 77
    NotCompleted,     // the sign-in on another device was not completed in time: exit 77
    SignInExpired,    // the provider refused the refresh token (invalid_grant): sign in again;
                      // no further attempt until then: exit 77
    NotSignedIn,      // no refresh token is known: exit 77
    Unreachable,      // the provider could not be reached, did not answer in time or answered
                      // 5xx: exit 69
    Untrusted,        // the provider's certificate was not accepted (TLS could not be set up)
    ProviderBroken,   // the provider answered something that is not OAuth 2.0
    SettingsUnusable, // incomplete settings, an endpoint that is not https, an unreadable trusted
                      // certificate file: exit 78
    LocalFailure,     // no loopback port for the redirect, or the browser could not be opened
};

struct OAuthResult {
    OAuthOutcome outcome = OAuthOutcome::Ok;
    std::string cause;       // why, in a few words; empty with Ok
    std::string accessToken; // with Ok: the token to send to the mail server
};

// The tokens of a signed-in mailbox. The access token lives in memory only.
struct OAuthTokens {
    std::string accessToken;
    int64_t accessExpires = 0; // the clock's time at which the access token ends
    std::string refreshToken;  // a secret like the password
};

} // namespace quillon
