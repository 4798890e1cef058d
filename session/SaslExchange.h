// One SASL exchange (RFC 4422) of a login: the client's initial response, then its answer to each
// of the server's challenges, every message base64-encoded as POP3's AUTH carries it (RFC 5034).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

struct SaslStep {
    enum class Kind {
        Respond,    // send `response`
        ServerSays, // no initial response: the server's challenge comes first
        Cancel,     // the exchange cannot go on (`problem` says why): send "*"
    };
    Kind kind = Kind::Respond;
    std::string response; // base64; an empty response is an empty line
    std::string problem;
};

// What a mechanism may need to know.
struct SaslCredentials {
    std::string user;
    std::string password;    // of the password mechanisms
    std::string accessToken; // of OAUTHBEARER and XOAUTH2
    std::string host;        // the mail server, as the settings name it
    int32_t port = 0;
};

class SaslExchange {
public:
    virtual ~SaslExchange() = default;
    // The initial response, or ServerSays for a mechanism whose server speaks first.
    virtual SaslStep Start() = 0;
    // The answer to a challenge (the base64 text after "+ ").
    virtual SaslStep Answer(std::string_view challenge) = 0;
    // What the server's challenges said of a refusal, in a few words; empty when nothing.
    virtual std::string RefusalDetail() const { return {}; }
};

// The exchange of `mechanism` (in capitals): OAUTHBEARER and XOAUTH2 from the access token, the
// others through the GNU SASL library.
std::unique_ptr<SaslExchange> MakeSaslExchange(std::string_view mechanism,
                                               SaslCredentials credentials);

// The AUTH command line, CR LF included: the initial response on it while the line stays within
// 255 octets, else none (it then answers the server's first, empty, challenge).
std::string AuthCommand(std::string_view mechanism, const SaslStep& start);
// Whether AuthCommand left the initial response for the first challenge.
bool InitialResponseDeferred(std::string_view mechanism, const SaslStep& start);

} // namespace quillon
