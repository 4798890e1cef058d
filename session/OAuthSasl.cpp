#include "session/OAuthSasl.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillon {

namespace {

std::string Base64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// A SASL name in a GS2 header (RFC 5801, section 4): "," as "=2C" and "=" as "=3D".
std::string Gs2Name(std::string_view name) {
    std::string escaped;
    for (const char c : name) {
        if (c == ',') {
            escaped += "=2C";
        } else if (c == '=') {
            escaped += "=3D";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string XOAuth2InitialResponse(std::string_view user, std::string_view accessToken) {
    return Base64("user=" + std::string(user) + "\x01" + "auth=Bearer " + std::string(accessToken) +
                  "\x01\x01");
}

std::string OAuthBearerInitialResponse(std::string_view user, std::string_view host, int32_t port,
                                       std::string_view accessToken) {
    return Base64("n,a=" + Gs2Name(user) + ",\x01" + "host=" + std::string(host) + "\x01" +
                  "port=" + std::to_string(port) + "\x01" + "auth=Bearer " +
                  std::string(accessToken) + "\x01\x01");
}

std::string OAuthBearerErrorAcknowledgement() {
    return Base64("\x01");
}

std::string OAuthBearerErrorCause(std::string_view challenge) {
    const QByteArray json = QByteArray::fromBase64(
        QByteArray(challenge.data(), static_cast<qsizetype>(challenge.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QString status = object.value("status").toString().simplified();
    if (status.isEmpty()) {
        return "";
    }
    std::string cause = status.left(40).toStdString();
    const QString scope = object.value("scope").toString().simplified();
    if (!scope.isEmpty()) {
        cause += " (scope " + scope.left(80).toStdString() + ")";
    }
    return cause;
}

} // namespace quillon
