// One form posted to one of the provider's endpoints and its JSON answer read, within a time-out
// of the injected clock: what the token, device authorization and refresh requests share.
#pragma once

#include "platform/Alarm.h"
#include "platform/HttpClient.h"
#include "session/OAuthResult.h"
#include "settings/OAuthProvider.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <string>

namespace quillon {

// How long the provider may take to answer a request.
inline constexpr int64_t kProviderAnswerSeconds = 30;

struct ProviderAnswer {
    OAuthResult failure;     // not Ok: no OAuth 2.0 answer came (unreachable, untrusted, broken)
    QJsonObject object;      // a successful answer (2xx)
    std::string error;       // an error answer (RFC 6749, section 5.2): its code ...
    std::string description; // ... and its description, one short line
};

class ProviderRequest {
public:
    ProviderRequest(AlarmClock& clock, const std::string& trustedCertificates);

    // False when the trusted certificate file holds no certificate that can be read.
    bool usable() const { return m_usable; }

    // Posts the fields; `done` is called once, from the event loop or the alarm, unless Cancel
    // comes first. A request still running is cancelled.
    void Post(const std::string& url, const FormFields& fields,
              std::function<void(const ProviderAnswer&)> done);
    void Cancel();

private:
    void OnReply(const HttpReply& reply);
    void OnSilence();
    void Finish(const ProviderAnswer& answer);

    HttpClient m_http;
    std::unique_ptr<Alarm> m_alarm;
    bool m_usable;
    std::string m_host;
    std::function<void(const ProviderAnswer&)> m_done;
};

// The answer's text field, or empty; a number is given as its decimal text.
std::string JsonText(const QJsonObject& object, const char* name);
// The answer's whole seconds (a number, or a decimal text as some providers send), or -1.
int64_t JsonSeconds(const QJsonObject& object, const char* name);
// The fields with the client's identity: its id, and its secret where it has one (sent in the body,
// as installed applications' clients do).
FormFields WithClient(FormFields fields, const OAuthProvider& provider);
// "the provider refused ...: code (description)".
std::string ErrorCause(const char* what, const ProviderAnswer& answer);

} // namespace quillon
