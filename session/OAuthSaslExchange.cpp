#include "session/OAuthSaslExchange.h"

#include "session/OAuthSasl.h"

namespace quillon {

SaslStep OAuthSaslExchange::Start() {
    const SaslCredentials& c = m_credentials;
    return {SaslStep::Kind::Respond,
            m_bearer ? OAuthBearerInitialResponse(c.user, c.host, c.port, c.accessToken)
                     : XOAuth2InitialResponse(c.user, c.accessToken),
            std::string()};
}

// The error challenge is answered once: OAUTHBEARER with its lone 0x01 (RFC 7628, section
// 3.2.3), XOAUTH2 with an empty response, as its documentation asks.
SaslStep OAuthSaslExchange::Answer(std::string_view challenge) {
    if (m_acknowledged) {
        return {SaslStep::Kind::Cancel, std::string(), "the server sent a second error challenge"};
    }
    m_acknowledged = true;
    m_error = OAuthBearerErrorCause(challenge);
    return {SaslStep::Kind::Respond, m_bearer ? OAuthBearerErrorAcknowledgement() : std::string(),
            std::string()};
}

} // namespace quillon
