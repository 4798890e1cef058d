#include "session/OAuthClient.h"

#include "session/OAuthSettingsCheck.h"
#include "session/SecurityFailure.h"
#include "session/TokenAnswer.h"

#include <QMetaObject>

namespace quillon {

OAuthClient::OAuthClient(AlarmClock& clock, OAuthProvider provider,
                         const std::string& trustedCertificates)
    : m_clock(clock), m_provider(std::move(provider)), m_codeFlow(clock, trustedCertificates),
      m_deviceGrant(clock, trustedCertificates), m_refresh(clock, trustedCertificates),
      m_deliveries(std::make_unique<QObject>()) {}

OAuthClient::~OAuthClient() = default;

void OAuthClient::SetRefreshToken(const std::string& refreshToken) {
    m_refresh.Cancel();
    m_tokens = OAuthTokens{};
    m_tokens.refreshToken = refreshToken;
    m_signInExpired = false;
    // Callers waiting for a refresh get one with the new token.
    if (m_waiting.empty()) {
        return;
    }
    if (refreshToken.empty()) {
        AnswerWaiting({OAuthOutcome::NotSignedIn, "the mailbox has not been signed in", {}});
    } else {
        Refresh();
    }
}

void OAuthClient::OnRefreshTokenChanged(RefreshTokenChanged changed) {
    m_refreshTokenChanged = std::move(changed);
}

void OAuthClient::SignInWithBrowser(const AuthorizationCodeFlow::OpenBrowser& openBrowser,
                                    Done done) {
    if (!SettingsUsable(OAuthGrant::AuthorizationCode, done)) {
        return;
    }
    m_codeFlow.Start(
        m_provider, openBrowser,
        [this, done = std::move(done)](const OAuthResult& result, const OAuthTokens& tokens) {
            OnSignedIn(result, tokens, done);
        });
}

void OAuthClient::SignInOnDevice(DeviceGrant::ShowCode showCode, Done done) {
    if (!SettingsUsable(OAuthGrant::DeviceCode, done)) {
        return;
    }
    m_deviceGrant.Start(
        m_provider, std::move(showCode),
        [this, done = std::move(done)](const OAuthResult& result, const OAuthTokens& tokens) {
            OnSignedIn(result, tokens, done);
        });
}

void OAuthClient::FreshAccessToken(Done done) {
    if (!SettingsUsable(OAuthGrant::Refresh, done)) {
        return;
    }
    if (!m_tokens.accessToken.empty() &&
        m_tokens.accessExpires - m_clock.Now() >= kAccessTokenMargin) {
        Deliver(done, {OAuthOutcome::Ok, "", m_tokens.accessToken});
    } else if (m_signInExpired) {
        Deliver(done, {OAuthOutcome::SignInExpired, "the mailbox's sign-in has expired", {}});
    } else if (m_tokens.refreshToken.empty()) {
        Deliver(done, {OAuthOutcome::NotSignedIn, "the mailbox has not been signed in", {}});
    } else {
        m_waiting.push_back(std::move(done));
        if (m_waiting.size() == 1) {
            Refresh();
        }
    }
}

void OAuthClient::Cancel() {
    m_codeFlow.Cancel();
    m_deviceGrant.Cancel();
    m_refresh.Cancel();
    m_waiting.clear();
    m_deliveries = std::make_unique<QObject>();
}

void OAuthClient::OnSignedIn(const OAuthResult& result, const OAuthTokens& tokens,
                             const Done& done) {
    if (result.outcome == OAuthOutcome::Ok) {
        m_signInExpired = false;
        Keep(tokens);
    }
    Deliver(done, result);
}

void OAuthClient::Refresh() {
    const std::string usedToken = m_tokens.refreshToken;
    // No scope: the refreshed token keeps the one granted at the sign-in (RFC 6749, section 6).
    m_refresh.Post(
        m_provider.tokenUrl,
        WithClient({{"grant_type", "refresh_token"}, {"refresh_token", usedToken}}, m_provider),
        [this, usedToken](const ProviderAnswer& answer) { OnRefreshAnswer(answer, usedToken); });
}

void OAuthClient::OnRefreshAnswer(const ProviderAnswer& answer, const std::string& usedToken) {
    // A sign-in that ended meanwhile brought tokens of its own: they are not replaced.
    const bool current = usedToken == m_tokens.refreshToken;
    OAuthTokens tokens = m_tokens;
    if (answer.failure.outcome != OAuthOutcome::Ok) {
        AnswerWaiting(answer.failure);
    } else if (answer.error == "invalid_grant") {
        m_signInExpired = m_signInExpired || current;
        AnswerWaiting({OAuthOutcome::SignInExpired, ErrorCause("the refresh token", answer), {}});
    } else if (!answer.error.empty()) {
        AnswerWaiting({OAuthOutcome::Refused, ErrorCause("the refresh token", answer), {}});
    } else if (TakeTokens(answer.object, m_clock.Now(), tokens)) {
        if (current) {
            Keep(tokens);
        }
        AnswerWaiting({OAuthOutcome::Ok, "", tokens.accessToken});
    } else {
        AnswerWaiting({OAuthOutcome::ProviderBroken,
                       "the provider's answer held no bearer access token",
                       {}});
    }
}

void OAuthClient::Keep(const OAuthTokens& tokens) {
    const bool changed =
        !tokens.refreshToken.empty() && tokens.refreshToken != m_tokens.refreshToken;
    m_tokens.accessToken = tokens.accessToken;
    m_tokens.accessExpires = tokens.accessExpires;
    if (changed) {
        m_tokens.refreshToken = tokens.refreshToken;
        if (m_refreshTokenChanged) {
            m_refreshTokenChanged(m_tokens.refreshToken);
        }
    }
}

void OAuthClient::AnswerWaiting(const OAuthResult& result) {
    std::vector<Done> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const Done& done : waiting) {
        Deliver(done, result);
    }
}

void OAuthClient::Deliver(const Done& done, const OAuthResult& result) {
    QMetaObject::invokeMethod(
        m_deliveries.get(), [done, result] { done(result); }, Qt::QueuedConnection);
}

bool OAuthClient::SettingsUsable(OAuthGrant grant, const Done& done) {
    std::string problem = OAuthSettingsProblem(m_provider, grant);
    if (problem.empty() && !m_refresh.usable()) {
        problem = kCertificatesUnreadableReason;
    }
    if (!problem.empty()) {
        Deliver(done, {OAuthOutcome::SettingsUnusable, problem, {}});
    }
    return problem.empty();
}

} // namespace quillon
