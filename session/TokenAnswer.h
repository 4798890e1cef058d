// The tokens of a successful answer of the token endpoint (RFC 6749, section 5.1).
#pragma once

#include "session/OAuthResult.h"

#include <QJsonObject>

namespace quillon {

// Takes the answer's access token and its end into `tokens`, and its refresh token where it has
// one (a new one replaces the old). False, and `tokens` unchanged, when the answer holds no bearer
// access token.
bool TakeTokens(const QJsonObject& answer, int64_t now, OAuthTokens& tokens);

} // namespace quillon
