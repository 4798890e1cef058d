// A SASL exchange through the GNU SASL library: SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, PLAIN and
// LOGIN. The library computes every message; this class only hands it the credentials and the
// challenges. Channel binding is not offered, so SCRAM says so ("n,,").
#pragma once

#include "session/SaslExchange.h"

#include <string>
#include <string_view>

struct Gsasl;
struct Gsasl_session;

namespace quillon {

class GsaslExchange final : public SaslExchange {
public:
    GsaslExchange(std::string_view mechanism, SaslCredentials credentials);
    ~GsaslExchange() override;
    GsaslExchange(const GsaslExchange&) = delete;
    GsaslExchange& operator=(const GsaslExchange&) = delete;

    SaslStep Start() override;
    SaslStep Answer(std::string_view challenge) override;

private:
    bool Begin(std::string& problem);
    SaslStep Step(const std::string& input);

    std::string m_mechanism;
    SaslCredentials m_credentials;
    Gsasl* m_context = nullptr;
    Gsasl_session* m_session = nullptr;
    bool m_complete = false; // the library has seen the exchange through
};

} // namespace quillon
