// A SASL exchange that carries an OAuth 2.0 access token: OAUTHBEARER (RFC 7628) or XOAUTH2. The
// token goes in the initial response; the only challenge a server sends is its error, which the
// client acknowledges so that the server can end the exchange with its refusal.
#pragma once

#include "session/SaslExchange.h"

#include <string>
#include <string_view>

namespace quillon {

class OAuthSaslExchange final : public SaslExchange {
public:
    OAuthSaslExchange(std::string_view mechanism, SaslCredentials credentials)
        : m_bearer(mechanism == "OAUTHBEARER"), m_credentials(std::move(credentials)) {}

    SaslStep Start() override;
    SaslStep Answer(std::string_view challenge) override;
    std::string RefusalDetail() const override { return m_error; }

private:
    bool m_bearer; // OAUTHBEARER; else XOAUTH2
    SaslCredentials m_credentials;
    bool m_acknowledged = false;
    std::string m_error; // what the server's error challenge said
};

} // namespace quillon
