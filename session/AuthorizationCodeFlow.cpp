#include "session/AuthorizationCodeFlow.h"

#include "session/SecurityFailure.h"
#include "session/TokenAnswer.h"

#include <optional>

namespace quillon {

namespace {

constexpr const char* kReceivedPage = "Quillon has received the sign-in. You may close this page.";
constexpr const char* kStrangerPage =
    "This answer belongs to no sign-in of Quillon's and was not used. You may close this page "
    "and sign in again.";

// The field's value when the query holds it exactly once (RFC 6749, section 3.1).
std::optional<std::string> Single(const QueryFields& query, const std::string& name) {
    std::optional<std::string> value;
    for (const auto& [field, text] : query) {
        if (field == name) {
            if (value) {
                return std::nullopt;
            }
            value = text;
        }
    }
    return value;
}

} // namespace

AuthorizationCodeFlow::AuthorizationCodeFlow(AlarmClock& clock,
                                             const std::string& trustedCertificates)
    : m_clock(clock), m_request(clock, trustedCertificates) {}

std::string AuthorizationCodeFlow::AuthorizationAddress(const OAuthProvider& provider,
                                                        const std::string& redirectUri,
                                                        const std::string& state,
                                                        const std::string& challenge) {
    const std::string fields = FormEncode({{"response_type", "code"},
                                           {"client_id", provider.clientId},
                                           {"redirect_uri", redirectUri},
                                           {"scope", provider.scope},
                                           {"state", state},
                                           {"code_challenge", challenge},
                                           {"code_challenge_method", "S256"}});
    const std::string& base = provider.authorizationUrl;
    const std::size_t fragment = base.find('#');
    const std::string address = base.substr(0, fragment);
    std::string joint = "&";
    if (address.find('?') == std::string::npos) {
        joint = "?";
    } else if (address.back() == '?' || address.back() == '&') {
        joint = "";
    }
    return address + joint + fields;
}

void AuthorizationCodeFlow::Start(const OAuthProvider& provider, const OpenBrowser& openBrowser,
                                  Done done) {
    Cancel();
    if (!m_request.usable()) {
        done({OAuthOutcome::SettingsUnusable, std::string(kCertificatesUnreadableReason), {}}, {});
        return;
    }
    m_provider = provider;
    m_pkce = MakePkcePair();
    m_state = RandomState();
    m_done = std::move(done);
    if (!m_redirect.Listen([this](const QueryFields& query) { return OnRedirect(query); })) {
        Finish(OAuthOutcome::LocalFailure, "no port on 127.0.0.1 for the browser's answer");
        return;
    }
    m_redirectUri = m_redirect.RedirectUri();
    if (!openBrowser(AuthorizationAddress(m_provider, m_redirectUri, m_state, m_pkce.challenge))) {
        Finish(OAuthOutcome::LocalFailure, "the browser could not be opened");
    }
}

void AuthorizationCodeFlow::Cancel() {
    m_redirect.Close();
    m_request.Cancel();
    m_done = nullptr;
}

std::string AuthorizationCodeFlow::OnRedirect(const QueryFields& query) {
    if (!m_done) {
        return kStrangerPage;
    }
    const std::optional<std::string> state = Single(query, "state");
    if (!state || *state != m_state) {
        Finish(OAuthOutcome::Refused, "the browser brought an answer to another sign-in");
        return kStrangerPage;
    }
    m_redirect.Close();
    if (const std::optional<std::string> error = Single(query, "error")) {
        const std::optional<std::string> description = Single(query, "error_description");
        ProviderAnswer answer;
        answer.error = *error;
        answer.description = description.value_or("");
        std::string page = "The sign-in was refused (" + *error + "). You may close this page.";
        Finish(OAuthOutcome::Refused, ErrorCause("the sign-in", answer));
        return page;
    }
    const std::optional<std::string> code = Single(query, "code");
    if (!code || code->empty()) {
        Finish(OAuthOutcome::ProviderBroken, "the provider's answer in the browser held no code");
        return kStrangerPage;
    }
    m_request.Post(m_provider.tokenUrl,
                   WithClient({{"grant_type", "authorization_code"},
                               {"code", *code},
                               {"redirect_uri", m_redirectUri},
                               {"code_verifier", m_pkce.verifier}},
                              m_provider),
                   [this](const ProviderAnswer& answer) { OnTokenAnswer(answer); });
    return kReceivedPage;
}

void AuthorizationCodeFlow::OnTokenAnswer(const ProviderAnswer& answer) {
    if (answer.failure.outcome != OAuthOutcome::Ok) {
        Finish(answer.failure.outcome, answer.failure.cause);
        return;
    }
    if (!answer.error.empty()) {
        Finish(OAuthOutcome::Refused, ErrorCause("the sign-in code", answer));
        return;
    }
    OAuthTokens tokens;
    if (!TakeTokens(answer.object, m_clock.Now(), tokens)) {
        Finish(OAuthOutcome::ProviderBroken, "the provider's answer held no bearer access token");
        return;
    }
    Finish(OAuthOutcome::Ok, "", tokens);
}

void AuthorizationCodeFlow::Finish(OAuthOutcome outcome, const std::string& cause,
                                   const OAuthTokens& tokens) {
    m_redirect.Close();
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done({outcome, cause, outcome == OAuthOutcome::Ok ? tokens.accessToken : std::string()},
             tokens);
    }
}

} // namespace quillon
