#include "session/OAuthSettingsCheck.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace quillon {

namespace {

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::string EndpointProblem(std::string_view name, std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                      QUrl::StrictMode);
    const std::string what(name);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return "the " + what + " is not a web address";
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return "";
    }
    if (scheme == QLatin1String("http")) {
        return IsLoopbackHost(parsed.host()) ? "" : "the " + what + " must begin with https://";
    }
    return "the " + what + " must begin with https://";
}

std::string OAuthSettingsProblem(const OAuthProvider& provider, OAuthGrant grant) {
    std::string problem = MissingOAuthSettings(provider, grant);
    if (!problem.empty()) {
        return problem;
    }
    const std::string* first = grant == OAuthGrant::AuthorizationCode ? &provider.authorizationUrl
                               : grant == OAuthGrant::DeviceCode      ? &provider.deviceUrl
                                                                      : nullptr;
    if (first != nullptr) {
        const char* name = grant == OAuthGrant::AuthorizationCode ? "authorization URL"
                                                                  : "device authorization URL";
        problem = EndpointProblem(name, *first);
    }
    return problem.empty() ? EndpointProblem("token URL", provider.tokenUrl) : problem;
}

} // namespace quillon
