// The OAuth 2.0 side of a mailbox: signing in (in the browser, or on another device) and an access
// token for each check, from memory while it is valid for at least another minute, else refreshed
// with the refresh token first. Results arrive from the event loop, never inside a call.
#pragma once

#include "platform/Alarm.h"
#include "session/AuthorizationCodeFlow.h"
#include "session/DeviceGrant.h"
#include "session/OAuthResult.h"
#include "session/ProviderRequest.h"
#include "settings/OAuthProvider.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// An access token is refreshed when it ends within this many seconds.
inline constexpr int64_t kAccessTokenMargin = 60;

class OAuthClient {
public:
    using Done = std::function<void(const OAuthResult& result)>;
    using RefreshTokenChanged = std::function<void(const std::string& refreshToken)>;

    // `trustedCertificates`: a PEM file whose certificates alone vouch for the provider; empty:
    // the system's trusted roots.
    OAuthClient(AlarmClock& clock, OAuthProvider provider,
                const std::string& trustedCertificates = {});
    ~OAuthClient();
    OAuthClient(const OAuthClient&) = delete;
    OAuthClient& operator=(const OAuthClient&) = delete;

    // The refresh token stored for the mailbox; the access token in memory is forgotten, and a
    // refresh under way starts again with this token.
    void SetRefreshToken(const std::string& refreshToken);
    // Told each new refresh token (a sign-in, or one the provider handed out in exchange for the
    // old one), so that the caller stores it in place of the old.
    void OnRefreshTokenChanged(RefreshTokenChanged changed);

    void SignInWithBrowser(const AuthorizationCodeFlow::OpenBrowser& openBrowser, Done done);
    void SignInOnDevice(DeviceGrant::ShowCode showCode, Done done);
    // An access token valid for at least kAccessTokenMargin seconds.
    void FreshAccessToken(Done done);
    // Drops everything under way; no Done is called for it.
    void Cancel();

private:
    void OnSignedIn(const OAuthResult& result, const OAuthTokens& tokens, const Done& done);
    void Refresh();
    void OnRefreshAnswer(const ProviderAnswer& answer, const std::string& usedToken);
    void Keep(const OAuthTokens& tokens);
    void AnswerWaiting(const OAuthResult& result);
    void Deliver(const Done& done, const OAuthResult& result);
    bool SettingsUsable(OAuthGrant grant, const Done& done);

    AlarmClock& m_clock;
    OAuthProvider m_provider;
    AuthorizationCodeFlow m_codeFlow;
    DeviceGrant m_deviceGrant;
    ProviderRequest m_refresh;
    OAuthTokens m_tokens;
    bool m_signInExpired = false; // the provider refused the refresh token: no more attempts
    std::vector<Done> m_waiting;  // callers of FreshAccessToken while a refresh runs
    RefreshTokenChanged m_refreshTokenChanged;
    std::unique_ptr<QObject> m_deliveries; // results queued for the event loop end with it
};

} // namespace quillon
