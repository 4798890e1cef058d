#include "session/SaslExchange.h"

#include "session/GsaslExchange.h"
#include "session/OAuthSaslExchange.h"

namespace quillon {

namespace {

// RFC 5034, section 4: the AUTH command with its initial response, CR LF included, is at most
// 255 octets; a longer response waits for the server's empty challenge.
constexpr std::size_t kLongestAuthLine = 255;

// An empty initial response is sent as "=", to tell it from none.
std::string InitialResponseText(const SaslStep& start) {
    return start.response.empty() ? "=" : start.response;
}

} // namespace

std::unique_ptr<SaslExchange> MakeSaslExchange(std::string_view mechanism,
                                               SaslCredentials credentials) {
    if (mechanism == "OAUTHBEARER" || mechanism == "XOAUTH2") {
        return std::make_unique<OAuthSaslExchange>(mechanism, std::move(credentials));
    }
    return std::make_unique<GsaslExchange>(mechanism, std::move(credentials));
}

bool InitialResponseDeferred(std::string_view mechanism, const SaslStep& start) {
    if (start.kind != SaslStep::Kind::Respond) {
        return false;
    }
    const std::size_t line = 5 + mechanism.size() + 1 + InitialResponseText(start).size() + 2;
    return line > kLongestAuthLine;
}

std::string AuthCommand(std::string_view mechanism, const SaslStep& start) {
    std::string line = "AUTH " + std::string(mechanism);
    if (start.kind == SaslStep::Kind::Respond && !InitialResponseDeferred(mechanism, start)) {
        line += " " + InitialResponseText(start);
    }
    return line + "\r\n";
}

} // namespace quillon
