#include "session/ProviderRequest.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <cctype>

namespace quillon {

namespace {

// The most of a provider's own text that is kept for the report.
constexpr std::size_t kLongestDescription = 160;

std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (line.size() >= kLongestDescription) {
            break;
        }
        line += std::iscntrl(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    return line;
}

OAuthResult Failure(OAuthOutcome outcome, std::string cause) {
    return OAuthResult{outcome, std::move(cause), {}};
}

OAuthResult TransportFailure(const HttpReply& reply, const std::string& host) {
    switch (reply.failure) {
    case HttpFailure::HostNotFound:
        return Failure(OAuthOutcome::Unreachable, "the provider's host " + host + " was not found");
    case HttpFailure::ConnectionRefused:
        return Failure(OAuthOutcome::Unreachable,
                       "the provider " + host + " refused the connection");
    case HttpFailure::Untrusted:
        return Failure(OAuthOutcome::Untrusted,
                       "the provider " + host + " could not be trusted: " + reply.problem);
    default:
        return Failure(OAuthOutcome::Unreachable,
                       "cannot reach the provider " + host + ": " + reply.problem);
    }
}

ProviderAnswer ReadAnswer(const HttpReply& reply, const std::string& host) {
    ProviderAnswer answer;
    if (reply.failure != HttpFailure::None) {
        answer.failure = TransportFailure(reply, host);
        return answer;
    }
    const std::string status = std::to_string(reply.status);
    if (reply.status >= 500) {
        answer.failure = Failure(OAuthOutcome::Unreachable, "the provider " + host + " answered " +
                                                                status + ", a server error");
        return answer;
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body));
    const QJsonObject object = document.object();
    if (reply.status >= 200 && reply.status < 300 && document.isObject()) {
        answer.object = object;
    } else if (reply.status >= 400 && object.value("error").isString()) {
        answer.error = OneLine(JsonText(object, "error"));
        answer.description = OneLine(JsonText(object, "error_description"));
    } else {
        answer.failure =
            Failure(OAuthOutcome::ProviderBroken, "the provider " + host + " answered " + status +
                                                      " without an OAuth 2.0 answer");
    }
    return answer;
}

} // namespace

ProviderRequest::ProviderRequest(AlarmClock& clock, const std::string& trustedCertificates)
    : m_alarm(clock.MakeAlarm()), m_usable(m_http.SetTrustedCertificates(trustedCertificates)) {}

void ProviderRequest::Post(const std::string& url, const FormFields& fields,
                           std::function<void(const ProviderAnswer&)> done) {
    Cancel();
    m_host = QUrl(QString::fromStdString(url)).host().toStdString();
    m_done = std::move(done);
    m_alarm->Set(kProviderAnswerSeconds, [this] { OnSilence(); });
    m_http.PostForm(url, fields, [this](const HttpReply& reply) { OnReply(reply); });
}

void ProviderRequest::Cancel() {
    m_http.Abort();
    m_alarm->Cancel();
    m_done = nullptr;
}

void ProviderRequest::OnReply(const HttpReply& reply) {
    m_alarm->Cancel();
    Finish(ReadAnswer(reply, m_host));
}

void ProviderRequest::OnSilence() {
    m_http.Abort();
    ProviderAnswer answer;
    answer.failure =
        Failure(OAuthOutcome::Unreachable, "the provider " + m_host + " did not answer within " +
                                               std::to_string(kProviderAnswerSeconds) + " seconds");
    Finish(answer);
}

void ProviderRequest::Finish(const ProviderAnswer& answer) {
    std::function<void(const ProviderAnswer&)> done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done(answer);
    }
}

std::string JsonText(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isDouble()) {
        return std::to_string(value.toInteger());
    }
    return value.toString().toStdString();
}

int64_t JsonSeconds(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isDouble()) {
        return value.toInteger(-1);
    }
    bool number = false;
    const qlonglong seconds = value.toString().toLongLong(&number);
    return number ? static_cast<int64_t>(seconds) : -1;
}

FormFields WithClient(FormFields fields, const OAuthProvider& provider) {
    fields.emplace_back("client_id", provider.clientId);
    if (!provider.clientSecret.empty()) {
        fields.emplace_back("client_secret", provider.clientSecret);
    }
    return fields;
}

std::string ErrorCause(const char* what, const ProviderAnswer& answer) {
    std::string cause = std::string("the provider refused ") + what + ": " + answer.error;
    if (!answer.description.empty()) {
        cause += " (" + answer.description + ")";
    }
    return cause;
}

} // namespace quillon
