#include "platform/AsyncSocket.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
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

} // namespace

bool IsReservedInvalidName(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    const std::size_t dot = host.rfind('.');
    const std::string_view topLevel = dot == std::string_view::npos ? host : host.substr(dot + 1);
    const QByteArray name(topLevel.data(), static_cast<qsizetype>(topLevel.size()));
    return name.compare("invalid", Qt::CaseInsensitive) == 0;
}

AsyncSocket::AsyncSocket() : m_link(std::make_shared<Link>()) {}

AsyncSocket::~AsyncSocket() {
    Close();
}

bool AsyncSocket::Create() {
    if (m_tcp != nullptr || QCoreApplication::instance() == nullptr) {
        return false;
    }
    m_tcp = new QTcpSocket();
    m_link->socket = this;
    WireSignals();
    return true;
}

// The Qt signals only queue a notification; the handlers run later from the event loop, never
// inside the QTcpSocket's own code, so a handler may close and destroy this socket.
void AsyncSocket::WireSignals() {
    auto& connections = m_link->connections;
    connections.push_back(QObject::connect(m_tcp, &QTcpSocket::connected, m_tcp, [this] {
        m_connected = true;
        Post(Notification::Connect, SocketError::SocketOk);
    }));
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

void AsyncSocket::OnTcpError(int qtError) {
    const SocketError error = FromQt(static_cast<QAbstractSocket::SocketError>(qtError));
    if (m_connected) {
        m_lastError = error; // reported with the close
    } else if (error != SocketError::SocketOk) {
        Post(Notification::Connect, error);
    }
}

void AsyncSocket::OnTcpDisconnected() {
    if (m_connected) {
        m_connected = false;
        Post(Notification::Close, m_lastError);
    }
}

bool AsyncSocket::Connect(std::string_view host, int32_t port) {
    if (m_tcp == nullptr || host.empty() || port < 1 || port > 65535) {
        return false;
    }
    if (IsReservedInvalidName(host)) {
        // Names under "invalid" never resolve (RFC 6761, 6.4): answer without asking a resolver.
        Post(Notification::Connect, SocketError::HostNotFound);
        return true;
    }
    m_tcp->connectToHost(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())),
                         static_cast<quint16>(port));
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
    // Safe to delete at once: no code of the QTcpSocket is on the stack here, because its
    // signals only queue notifications (see WireSignals).
    delete m_tcp;
    m_tcp = nullptr;
    m_connected = false;
    m_receivePosted = false;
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
void AsyncSocket::OnReceive(SocketError) {}
void AsyncSocket::OnClose(SocketError) {}

} // namespace quillon
