#include "session/GsaslExchange.h"

#include <gsasl.h>

#include <array>

namespace quillon {

namespace {

// Mechanisms whose server sends the first challenge: they have no initial response. (The library
// would answer LOGIN's first challenge ahead of time; RFC 4616's PLAIN and the SCRAMs begin with
// the client.)
constexpr std::array<std::string_view, 3> kServerFirst = {"CRAM-MD5", "LOGIN", "DIGEST-MD5"};

// Every property the library asks for beyond those set (channel binding, an authorization
// identity) is left out.
int NoMoreProperties(Gsasl*, Gsasl_session*, Gsasl_property) {
    return GSASL_NO_CALLBACK;
}

SaslStep Cancel(std::string problem) {
    return {SaslStep::Kind::Cancel, std::string(), std::move(problem)};
}

std::string LibraryProblem(int code) {
    return std::string("the SASL library: ") + gsasl_strerror(code);
}

} // namespace

GsaslExchange::GsaslExchange(std::string_view mechanism, SaslCredentials credentials)
    : m_mechanism(mechanism), m_credentials(std::move(credentials)) {}

GsaslExchange::~GsaslExchange() {
    if (m_session != nullptr) {
        gsasl_finish(m_session);
    }
    if (m_context != nullptr) {
        gsasl_done(m_context);
    }
}

bool GsaslExchange::Begin(std::string& problem) {
    int code = gsasl_init(&m_context);
    if (code == GSASL_OK) {
        gsasl_callback_set(m_context, NoMoreProperties);
        code = gsasl_client_start(m_context, m_mechanism.c_str(), &m_session);
    }
    if (code != GSASL_OK) {
        problem = LibraryProblem(code);
        return false;
    }
    gsasl_property_set(m_session, GSASL_AUTHID, m_credentials.user.c_str());
    gsasl_property_set(m_session, GSASL_PASSWORD, m_credentials.password.c_str());
    gsasl_property_set(m_session, GSASL_SERVICE, "pop");
    gsasl_property_set(m_session, GSASL_HOSTNAME, m_credentials.host.c_str());
    return true;
}

SaslStep GsaslExchange::Start() {
    std::string problem;
    if (!Begin(problem)) {
        return Cancel(std::move(problem));
    }
    for (const std::string_view serverFirst : kServerFirst) {
        if (m_mechanism == serverFirst) {
            return {SaslStep::Kind::ServerSays, std::string(), std::string()};
        }
    }
    return Step(std::string());
}

SaslStep GsaslExchange::Answer(std::string_view challenge) {
    if (m_session == nullptr || m_complete) {
        return Cancel("the server asked for more once the exchange was complete");
    }
    return Step(std::string(challenge));
}

// The library decodes the challenge and encodes its answer; a challenge that is not base64, or
// a server that does not prove itself (SCRAM), ends the exchange.
SaslStep GsaslExchange::Step(const std::string& input) {
    char* output = nullptr;
    const int code = gsasl_step64(m_session, input.c_str(), &output);
    if (code != GSASL_OK && code != GSASL_NEEDS_MORE) {
        gsasl_free(output);
        return Cancel(LibraryProblem(code));
    }
    m_complete = code == GSASL_OK;
    SaslStep step{SaslStep::Kind::Respond, output != nullptr ? output : "", std::string()};
    gsasl_free(output);
    return step;
}

} // namespace quillon
