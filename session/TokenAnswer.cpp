#include "session/TokenAnswer.h"

#include "session/ProviderRequest.h"

#include <QString>

namespace quillon {

bool TakeTokens(const QJsonObject& answer, int64_t now, OAuthTokens& tokens) {
    const std::string accessToken = JsonText(answer, "access_token");
    const QString type = answer.value("token_type").toString();
    // The type is required (RFC 6749, section 5.1), but a provider that leaves it out means a
    // bearer token: that is the only kind it can hand to a mail server.
    if (accessToken.empty() ||
        (!type.isEmpty() && type.compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)) {
        return false;
    }
    tokens.accessToken = accessToken;
    // Without a lifetime the token is used for the request at hand only.
    const int64_t lifetime = JsonSeconds(answer, "expires_in");
    tokens.accessExpires = now + (lifetime > 0 ? lifetime : 0);
    const std::string refreshToken = JsonText(answer, "refresh_token");
    if (!refreshToken.empty()) {
        tokens.refreshToken = refreshToken;
    }
    return true;
}

} // namespace quillon
