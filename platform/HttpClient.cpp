#include "platform/HttpClient.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

namespace quillon {

struct HttpClient::Trust {
    QList<QSslCertificate> certificates; // empty: the system's roots
};

namespace {

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

HttpFailure FailureOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return HttpFailure::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
        return HttpFailure::ConnectionRefused;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailure::Untrusted;
    default:
        return HttpFailure::Failed;
    }
}

} // namespace

std::string FormEncode(const FormFields& fields) {
    QByteArray text;
    for (const auto& [name, value] : fields) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += Bytes(name).toPercentEncoding() + '=' + Bytes(value).toPercentEncoding();
    }
    return text.toStdString();
}

HttpClient::HttpClient()
    : m_network(std::make_unique<QNetworkAccessManager>()), m_trust(std::make_unique<Trust>()) {}

HttpClient::~HttpClient() {
    Abort();
}

bool HttpClient::SetTrustedCertificates(const std::string& pemFile) {
    if (pemFile.empty()) {
        m_trust->certificates.clear();
        return true;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(
        QString::fromStdString(pemFile), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certificates.isEmpty()) {
        return false;
    }
    m_trust->certificates = certificates;
    return true;
}

void HttpClient::PostForm(const std::string& url, const FormFields& fields,
                          std::function<void(const HttpReply&)> done) {
    Abort();
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_trust->certificates.isEmpty()) {
        // Only these: setting them replaces the system's roots.
        tls.setCaCertificates(m_trust->certificates);
    }
    request.setSslConfiguration(tls);
    m_done = std::move(done);
    m_tlsProblem.clear();
    m_reply = m_network->post(request, Bytes(FormEncode(fields)));
    QNetworkReply* reply = m_reply;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this](const QList<QSslError>& e) {
        if (!e.isEmpty() && m_tlsProblem.empty()) {
            m_tlsProblem = e.first().errorString().toStdString();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { OnFinished(reply); });
}

void HttpClient::Abort() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_done = nullptr;
    if (reply != nullptr) {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

void HttpClient::OnFinished(QNetworkReply* reply) {
    if (reply != m_reply) {
        return;
    }
    HttpReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll().toStdString();
    if (answer.status == 0 && reply->error() != QNetworkReply::NoError) {
        answer.failure = FailureOf(reply->error());
        answer.problem = !m_tlsProblem.empty() ? m_tlsProblem : reply->errorString().toStdString();
    }
    m_reply = nullptr;
    reply->deleteLater();
    std::function<void(const HttpReply&)> done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done(answer);
    }
}

} // namespace quillon
