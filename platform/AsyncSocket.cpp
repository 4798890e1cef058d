#include "platform/AsyncSocket.h"

#include "platform/CertificateCheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>

#include <sys/socket.h>

#include <vector>

namespace quillon {

// What the queued notifications hold on to: the socket they are for, cleared on Close, so a
// notification queued before Close finds nobody to deliver to.
struct AsyncSocket::Link {
    AsyncSocket* socket = nullptr;
    std::vector<QMetaObject::Connection> connections;
};

namespace {

// The most that Qt reads ahead of the program: a server that sends faster than the program saves
// waits in the kernel's buffers instead of filling memory.
constexpr qint64 kReadAheadBytes = qint64{1} << 20;

SocketError FromQt(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return SocketError::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return SocketError::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        // The peer's orderly close; the close notification reports it.
        return SocketError::SocketOk;
    default:
        return SocketError::Failed;
    }
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QList<QSslCertificate> ReadPemCertificates(const std::string& pemFile) {
    return QSslCertificate::fromPath(ToQString(pemFile), QSsl::Pem,
                                     QSslCertificate::PatternSyntax::FixedString);
}

// Every file of each folder is read, files that hold no certificate adding none; with `firstOnly`
// the reading stops at the first file that holds any (a folder such as /etc/ssl/certs takes a
// tenth of a second to read whole).
QList<QSslCertificate> ReadRoots(const TrustedRoots& roots, bool firstOnly) {
    QList<QSslCertificate> certificates;
    std::vector<std::string> files = roots.files;
    for (const std::string& folder : roots.folders) {
        const QDir dir(ToQString(folder));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
            files.push_back(dir.filePath(name).toStdString());
        }
    }
    for (const std::string& file : files) {
        if (firstOnly && !certificates.isEmpty()) {
            break;
        }
        certificates += ReadPemCertificates(file);
    }
    return certificates;
}

} // namespace

bool IsTlsFailure(SocketError error) {
    return error == SocketError::CertificateUntrusted ||
           error == SocketError::CertificateNameMismatch || error == SocketError::HandshakeFailed;
}

bool IsReservedInvalidName(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    const std::size_t dot = host.rfind('.');
    const std::string_view topLevel = dot == std::string_view::npos ? host : host.substr(dot + 1);
    const QByteArray name(topLevel.data(), static_cast<qsizetype>(topLevel.size()));
    return name.compare("invalid", Qt::CaseInsensitive) == 0;
}

int CountPemCertificates(const std::string& pemFile) {
    return pemFile.empty() ? 0 : static_cast<int>(ReadPemCertificates(pemFile).size());
}

bool HoldsACertificate(const TrustedRoots& roots) {
    return !ReadRoots(roots, true).isEmpty();
}

AsyncSocket::AsyncSocket() : m_link(std::make_shared<Link>()) {}

AsyncSocket::~AsyncSocket() {
    Close();
}

bool AsyncSocket::Create(bool tlsPossible) {
    if (m_tcp != nullptr || QCoreApplication::instance() == nullptr) {
        return false;
    }
    if (tlsPossible) {
        m_tls = new QSslSocket();
        // The server's certificate is checked whatever the server sends; nothing ever ignores a
        // failed check.
        m_tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_tcp = m_tls;
    } else {
        m_tcp = new QTcpSocket();
    }
    m_tcp->setReadBufferSize(kReadAheadBytes);
    m_link->socket = this;
    WireSignals();
    if (m_tls != nullptr) {
        WireTlsSignals();
    }
    return true;
}

bool AsyncSocket::SetTrustedCertificates(const std::string& pemFile) {
    if (m_tls == nullptr) {
        return false;
    }
    const TrustedRoots roots = TrustedRootsFor(pemFile);
    if (roots.AreTheSystems()) {
        return true; // the default configuration holds the system's roots
    }
    const QList<QSslCertificate> certificates = ReadRoots(roots, false);
    if (certificates.isEmpty()) {
        return false;
    }
    // Only these: setting them replaces the system's roots and stops loading them on demand.
    QSslConfiguration configuration = m_tls->sslConfiguration();
    configuration.setCaCertificates(certificates);
    m_tls->setSslConfiguration(configuration);
    return true;
}

// The Qt signals only queue a notification; the handlers run later from the event loop, never
// inside the socket's own code, so a handler may close and destroy this socket.
void AsyncSocket::WireSignals() {
    auto& connections = m_link->connections;
    connections.push_back(
        QObject::connect(m_tcp, &QAbstractSocket::connected, m_tcp, [this] { OnTcpConnected(); }));
    connections.push_back(QObject::connect(m_tcp, &QIODevice::readyRead, m_tcp, [this] {
        // One queued notification covers everything that arrives until it is handled.
        if (!m_receivePosted) {
            m_receivePosted = true;
            Post(Notification::Receive, SocketError::SocketOk);
        }
    }));
    connections.push_back(QObject::connect(
        m_tcp, &QAbstractSocket::errorOccurred, m_tcp,
        [this](QAbstractSocket::SocketError error) { OnTcpError(static_cast<int>(error)); }));
    connections.push_back(QObject::connect(m_tcp, &QAbstractSocket::disconnected, m_tcp,
                                           [this] { OnTcpDisconnected(); }));
}

void AsyncSocket::WireTlsSignals() {
    auto& connections = m_link->connections;
    connections.push_back(
        QObject::connect(m_tls, &QSslSocket::encrypted, m_tls, [this] { OnEncrypted(); }));
    connections.push_back(QObject::connect(
        m_tls, &QSslSocket::sslErrors, m_tls, [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors) {
                NoteCertificateProblem(error.error() == QSslError::HostNameMismatch,
                                       DescribeCertificateError(error));
            }
        }));
}

void AsyncSocket::OnTcpConnected() {
    m_tcpUp = true;
    if (m_tlsPhase == TlsPhase::Off) {
        m_connected = true;
        Post(Notification::Connect, SocketError::SocketOk);
    }
}

// The library's own name check also takes the common name beside other names, and DNS names for an
// address: the certificate must also name the host as RFC 6125 has it, before anything is sent.
void AsyncSocket::OnEncrypted() {
    if (!CertificateNamesHost(m_tls->peerCertificate(), m_tls->peerVerifyName().toStdString())) {
        FailTls(SocketError::CertificateNameMismatch,
                "the certificate does not name " + m_tls->peerVerifyName().toStdString());
        return;
    }
    m_tlsPhase = TlsPhase::On;
    if (m_tlsFromStart) {
        m_connected = true;
        Post(Notification::Connect, SocketError::SocketOk);
    } else {
        Post(Notification::Secured, SocketError::SocketOk);
    }
}

// The first problem found is the one reported; a wrong host name is told apart from the rest.
void AsyncSocket::NoteCertificateProblem(bool nameMismatch, const std::string& problem) {
    if (m_certificateError == SocketError::SocketOk) {
        m_certificateError =
            nameMismatch ? SocketError::CertificateNameMismatch : SocketError::CertificateUntrusted;
        m_tlsProblem = problem;
    }
}

// While TLS is being set up on a connection, any error (a close included) is a failed handshake.
void AsyncSocket::OnTcpError(int qtError) {
    if (m_tlsPhase == TlsPhase::Failed) {
        return;
    }
    if (m_tcpUp && m_tlsPhase == TlsPhase::Handshaking) {
        FailTls(m_certificateError != SocketError::SocketOk ? m_certificateError
                                                            : SocketError::HandshakeFailed,
                m_tcp->errorString().toStdString());
        return;
    }
    const SocketError error = FromQt(static_cast<QAbstractSocket::SocketError>(qtError));
    if (m_connected) {
        m_lastError = error; // reported with the close
    } else if (error != SocketError::SocketOk) {
        Post(Notification::Connect, error);
    }
}

void AsyncSocket::OnTcpDisconnected() {
    if (m_tlsPhase == TlsPhase::Failed) {
        return;
    }
    if (m_tcpUp && m_tlsPhase == TlsPhase::Handshaking) {
        FailTls(SocketError::HandshakeFailed, "the server closed the connection");
        return;
    }
    if (m_connected) {
        m_connected = false;
        Post(Notification::Close, m_lastError);
    }
}

// Reported once, through the notification the caller waits for; nothing else follows.
void AsyncSocket::FailTls(SocketError error, const std::string& problem) {
    m_tlsPhase = TlsPhase::Failed;
    m_connected = false;
    if (m_tlsProblem.empty()) {
        m_tlsProblem = problem;
    }
    Post(m_tlsFromStart ? Notification::Connect : Notification::Secured, error);
}

bool AsyncSocket::Connect(std::string_view host, int32_t port) {
    return BeginConnect(host, port, false);
}

bool AsyncSocket::ConnectEncrypted(std::string_view host, int32_t port) {
    return BeginConnect(host, port, true);
}

bool AsyncSocket::BeginConnect(std::string_view host, int32_t port, bool encrypted) {
    if (m_tcp == nullptr || host.empty() || port < 1 || port > 65535 ||
        (encrypted && (m_tls == nullptr || !QSslSocket::supportsSsl()))) {
        return false;
    }
    if (IsReservedInvalidName(host)) {
        // Names under "invalid" never resolve (RFC 6761, 6.4): answer without asking a resolver.
        Post(Notification::Connect, SocketError::HostNotFound);
        return true;
    }
    const QString name = ToQString(host);
    if (m_tls != nullptr) {
        // The certificate must name the host as the user wrote it, not an address it resolved to.
        m_tls->setPeerVerifyName(name);
    }
    if (encrypted) {
        m_tlsFromStart = true;
        m_tlsPhase = TlsPhase::Handshaking;
        m_tls->connectToHostEncrypted(name, static_cast<quint16>(port));
    } else {
        m_tcp->connectToHost(name, static_cast<quint16>(port));
    }
    return true;
}

bool AsyncSocket::StartTls() {
    if (m_tls == nullptr || !m_connected || m_tlsPhase != TlsPhase::Off ||
        !QSslSocket::supportsSsl()) {
        return false;
    }
    m_tls->readAll(); // thrown away: nothing read in the clear may follow the reply to STLS
    m_tlsPhase = TlsPhase::Handshaking;
    m_tls->startClientEncryption();
    return true;
}

int AsyncSocket::Send(const char* data, int length) {
    if (m_tcp == nullptr || m_tcp->state() != QAbstractSocket::ConnectedState || length < 0) {
        return -1;
    }
    const qint64 queued = m_tcp->write(data, length);
    m_tcp->flush();
    return static_cast<int>(queued);
}

int AsyncSocket::Receive(char* buffer, int size) {
    if (m_tcp == nullptr || !m_tcp->isOpen() || size <= 0) {
        return -1;
    }
    return static_cast<int>(m_tcp->read(buffer, size));
}

void AsyncSocket::ShutDownSend() {
    if (m_tcp == nullptr || m_tcp->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    m_tcp->flush();
    const qintptr descriptor = m_tcp->socketDescriptor();
    if (descriptor >= 0) {
        ::shutdown(static_cast<int>(descriptor), SHUT_WR);
    }
}

void AsyncSocket::Close() {
    if (m_tcp == nullptr) {
        return;
    }
    for (const QMetaObject::Connection& connection : m_link->connections) {
        QObject::disconnect(connection);
    }
    m_link->connections.clear();
    m_link->socket = nullptr;
    m_link = std::make_shared<Link>();
    m_tcp->abort();
    // Safe to delete at once: no code of the socket is on the stack here, because its signals
    // only queue notifications (see WireSignals).
    delete m_tcp;
    m_tcp = nullptr;
    m_tls = nullptr;
    m_tcpUp = false;
    m_connected = false;
    m_receivePosted = false;
    m_tlsFromStart = false;
    m_tlsPhase = TlsPhase::Off;
}

void AsyncSocket::Post(Notification kind, SocketError error) {
    std::shared_ptr<Link> link = m_link;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [link, kind, error] {
            if (link->socket != nullptr) {
                link->socket->Deliver(kind, error);
            }
        },
        Qt::QueuedConnection);
}

void AsyncSocket::Deliver(Notification kind, SocketError error) {
    switch (kind) {
    case Notification::Connect:
        OnConnect(error);
        break;
    case Notification::Secured:
        OnSecured(error);
        break;
    case Notification::Receive:
        m_receivePosted = false;
        OnReceive(error);
        break;
    case Notification::Close:
        OnClose(error);
        break;
    }
}

void AsyncSocket::OnConnect(SocketError) {}
void AsyncSocket::OnSecured(SocketError) {}
void AsyncSocket::OnReceive(SocketError) {}
void AsyncSocket::OnClose(SocketError) {}

} // namespace quillon
