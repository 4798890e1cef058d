#include "session/DeviceGrant.h"

#include "session/SecurityFailure.h"
#include "session/TokenAnswer.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr const char* kDeviceCodeGrantType = "urn:ietf:params:oauth:grant-type:device_code";

// The prompt of a device authorization answer (RFC 8628, section 3.2); empty fields when the
// answer lacks what is required.
DeviceCodePrompt PromptOf(const QJsonObject& answer) {
    DeviceCodePrompt prompt;
    prompt.userCode = JsonText(answer, "user_code");
    prompt.verificationUri = JsonText(answer, "verification_uri");
    if (prompt.verificationUri.empty()) {
        // Google's device endpoint names it verification_url.
        prompt.verificationUri = JsonText(answer, "verification_url");
    }
    prompt.verificationUriComplete = JsonText(answer, "verification_uri_complete");
    prompt.expiresIn = std::max<int64_t>(JsonSeconds(answer, "expires_in"), 0);
    return prompt;
}

} // namespace

DeviceGrant::DeviceGrant(AlarmClock& clock, const std::string& trustedCertificates)
    : m_clock(clock), m_request(clock, trustedCertificates), m_alarm(clock.MakeAlarm()) {}

void DeviceGrant::Start(const OAuthProvider& provider, ShowCode showCode, Done done) {
    Cancel();
    if (!m_request.usable()) {
        done({OAuthOutcome::SettingsUnusable, std::string(kCertificatesUnreadableReason), {}}, {});
        return;
    }
    m_provider = provider;
    m_showCode = std::move(showCode);
    m_done = std::move(done);
    m_request.Post(m_provider.deviceUrl, WithClient({{"scope", m_provider.scope}}, m_provider),
                   [this](const ProviderAnswer& answer) { OnAuthorization(answer); });
}

void DeviceGrant::Cancel() {
    m_request.Cancel();
    m_alarm->Cancel();
    m_done = nullptr;
}

void DeviceGrant::OnAuthorization(const ProviderAnswer& answer) {
    if (answer.failure.outcome != OAuthOutcome::Ok) {
        Finish(answer.failure.outcome, answer.failure.cause);
        return;
    }
    if (!answer.error.empty()) {
        Finish(OAuthOutcome::Refused, ErrorCause("the device sign-in", answer));
        return;
    }
    const DeviceCodePrompt prompt = PromptOf(answer.object);
    m_deviceCode = JsonText(answer.object, "device_code");
    if (m_deviceCode.empty() || prompt.userCode.empty() || prompt.verificationUri.empty()) {
        Finish(OAuthOutcome::ProviderBroken, "the provider's device answer lacks the code");
        return;
    }
    const int64_t interval = JsonSeconds(answer.object, "interval");
    m_interval = interval > 0 ? interval : kDefaultPollSeconds;
    m_deadline = prompt.expiresIn > 0 ? m_clock.Now() + prompt.expiresIn : 0;
    WaitAndPoll();
    m_showCode(prompt);
}

void DeviceGrant::WaitAndPoll() {
    m_alarm->Set(m_interval, [this] { Poll(); });
}

void DeviceGrant::Poll() {
    if (m_deadline != 0 && m_clock.Now() >= m_deadline) {
        Finish(OAuthOutcome::NotCompleted, "the code was not entered in time");
        return;
    }
    m_request.Post(m_provider.tokenUrl,
                   WithClient({{"grant_type", kDeviceCodeGrantType}, {"device_code", m_deviceCode}},
                              m_provider),
                   [this](const ProviderAnswer& answer) { OnPollAnswer(answer); });
}

void DeviceGrant::OnPollAnswer(const ProviderAnswer& answer) {
    if (answer.failure.outcome != OAuthOutcome::Ok) {
        Finish(answer.failure.outcome, answer.failure.cause);
    } else if (answer.error == "authorization_pending") {
        WaitAndPoll();
    } else if (answer.error == "slow_down") {
        m_interval += kSlowDownSeconds;
        WaitAndPoll();
    } else if (answer.error == "expired_token") {
        Finish(OAuthOutcome::NotCompleted, "the code was not entered in time");
    } else if (!answer.error.empty()) {
        Finish(OAuthOutcome::Refused, ErrorCause("the sign-in", answer));
    } else if (OAuthTokens tokens; TakeTokens(answer.object, m_clock.Now(), tokens)) {
        Finish(OAuthOutcome::Ok, "", tokens);
    } else {
        Finish(OAuthOutcome::ProviderBroken, "the provider's answer held no bearer access token");
    }
}

void DeviceGrant::Finish(OAuthOutcome outcome, const std::string& cause,
                         const OAuthTokens& tokens) {
    m_alarm->Cancel();
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done({outcome, cause, outcome == OAuthOutcome::Ok ? tokens.accessToken : std::string()},
             tokens);
    }
}

} // namespace quillon
