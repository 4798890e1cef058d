// The sign-in on another device: the device authorization grant (RFC 8628). The verification
// address and the user code go to the caller's function to be shown; the token endpoint is then
// polled at the provider's interval (5 seconds more after each slow_down) until the user has
// signed in, refused, or the code has expired.
#pragma once

#include "session/OAuthResult.h"
#include "session/ProviderRequest.h"
#include "settings/OAuthProvider.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon {

// The polling interval when the provider gives none (RFC 8628, section 3.2), and what each
// slow_down adds to it (section 3.5).
inline constexpr int64_t kDefaultPollSeconds = 5;
inline constexpr int64_t kSlowDownSeconds = 5;

struct DeviceCodePrompt {
    std::string verificationUri;         // where the user signs in
    std::string verificationUriComplete; // the same with the code in it; may be empty
    std::string userCode;                // what the user types there
    int64_t expiresIn = 0;               // seconds the code is valid; 0 when not told
};

class DeviceGrant {
public:
    using ShowCode = std::function<void(const DeviceCodePrompt& prompt)>;
    using Done = std::function<void(const OAuthResult& result, const OAuthTokens& tokens)>;

    DeviceGrant(AlarmClock& clock, const std::string& trustedCertificates);

    // Starts a sign-in with settings that OAuthSettingsProblem found usable; `done` is called
    // once, unless Cancel comes first. A sign-in under way is cancelled.
    void Start(const OAuthProvider& provider, ShowCode showCode, Done done);
    void Cancel();

private:
    void OnAuthorization(const ProviderAnswer& answer);
    void WaitAndPoll();
    void Poll();
    void OnPollAnswer(const ProviderAnswer& answer);
    void Finish(OAuthOutcome outcome, const std::string& cause, const OAuthTokens& tokens = {});

    AlarmClock& m_clock;
    ProviderRequest m_request;
    std::unique_ptr<Alarm> m_alarm;
    OAuthProvider m_provider;
    std::string m_deviceCode;
    int64_t m_interval = kDefaultPollSeconds;
    int64_t m_deadline = 0; // 0: none of our own
    ShowCode m_showCode;
    Done m_done;
};

} // namespace quillon
