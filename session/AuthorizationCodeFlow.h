// The sign-in in the browser: the authorization code grant (RFC 6749, section 4.1) with PKCE
// (RFC 7636, S256) and a loopback redirect on 127.0.0.1 at a free port (RFC 8252). The browser is
// opened by the caller's function with the authorization address; the redirect's `state` must be
// this sign-in's, and its code is exchanged at the token endpoint.
#pragma once

#include "platform/LoopbackRedirect.h"
#include "session/OAuthResult.h"
#include "session/Pkce.h"
#include "session/ProviderRequest.h"
#include "settings/OAuthProvider.h"

#include <functional>
#include <string>

namespace quillon {

class AuthorizationCodeFlow {
public:
    // Opens the authorization address in a browser; false when it cannot.
    using OpenBrowser = std::function<bool(const std::string& url)>;
    using Done = std::function<void(const OAuthResult& result, const OAuthTokens& tokens)>;

    AuthorizationCodeFlow(AlarmClock& clock, const std::string& trustedCertificates);

    // Starts a sign-in with settings that OAuthSettingsProblem found usable; `done` is called
    // once, unless Cancel comes first. A sign-in under way is cancelled.
    void Start(const OAuthProvider& provider, const OpenBrowser& openBrowser, Done done);
    void Cancel();

    // The authorization request's address: the provider's, with the request's fields added to
    // the query it may already have.
    static std::string AuthorizationAddress(const OAuthProvider& provider,
                                            const std::string& redirectUri,
                                            const std::string& state, const std::string& challenge);

private:
    std::string OnRedirect(const QueryFields& query);
    void OnTokenAnswer(const ProviderAnswer& answer);
    void Finish(OAuthOutcome outcome, const std::string& cause, const OAuthTokens& tokens = {});

    AlarmClock& m_clock;
    ProviderRequest m_request;
    LoopbackRedirect m_redirect;
    OAuthProvider m_provider;
    PkcePair m_pkce;
    std::string m_state;
    std::string m_redirectUri;
    Done m_done;
};

} // namespace quillon
