// The SASL initial responses that carry an OAuth 2.0 bearer token, base64-encoded as POP3's AUTH
// command sends them (RFC 5034), and what a server's OAUTHBEARER error challenge says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// XOAUTH2, as the large mail providers document it: "user=" user "\x01auth=Bearer " token
// "\x01\x01".
std::string XOAuth2InitialResponse(std::string_view user, std::string_view accessToken);

// OAUTHBEARER (RFC 7628): the GS2 header "n,a=" user "," with "," and "=" in the user name
// escaped (RFC 5801), then "\x01host=" host "\x01port=" port "\x01auth=Bearer " token "\x01\x01".
std::string OAuthBearerInitialResponse(std::string_view user, std::string_view host, int32_t port,
                                       std::string_view accessToken);

// The client's answer to an error challenge (RFC 7628, section 3.2.3): a lone 0x01, base64.
std::string OAuthBearerErrorAcknowledgement();

// What a server's error challenge (base64 of a JSON object with "status", and maybe "scope" and
// "openid-configuration") says, in a few words: "invalid_token", "insufficient_scope (scope
// mail)". Empty when the challenge cannot be read.
std::string OAuthBearerErrorCause(std::string_view challenge);

} // namespace quillon
