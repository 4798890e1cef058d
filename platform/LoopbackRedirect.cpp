#include "platform/LoopbackRedirect.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quillon {

namespace {

// A browser's request line and headers fit in far less; anything longer is not a redirect.
constexpr qsizetype kLongestRequest = qsizetype{64} * 1024;

std::string Decode(QByteArray text) {
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text).toStdString();
}

std::string EscapeHtml(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

QByteArray Response(const char* status, const std::string& text) {
    const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillon"
                             "</title></head><body><p>" +
                             EscapeHtml(text) + "</p></body></html>\n";
    return QByteArray("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           QByteArray::number(static_cast<qsizetype>(page.size())) + "\r\n\r\n" +
           QByteArray::fromStdString(page);
}

} // namespace

QueryFields FormDecode(const std::string& query) {
    QueryFields fields;
    for (const QByteArray& part : QByteArray::fromStdString(query).split('&')) {
        if (part.isEmpty()) {
            continue;
        }
        const qsizetype equals = part.indexOf('=');
        fields.emplace_back(Decode(part.left(equals < 0 ? part.size() : equals)),
                            equals < 0 ? std::string() : Decode(part.mid(equals + 1)));
    }
    return fields;
}

LoopbackRedirect::LoopbackRedirect() = default;

LoopbackRedirect::~LoopbackRedirect() = default;

bool LoopbackRedirect::Listen(Handler handler) {
    m_server = std::make_unique<QTcpServer>();
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        m_server.reset();
        return false;
    }
    m_port = m_server->serverPort();
    m_handler = std::move(handler);
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(),
                     [this] { OnConnection(); });
    return true;
}

std::string LoopbackRedirect::RedirectUri() const {
    return m_server ? "http://127.0.0.1:" + std::to_string(m_port) + "/" : std::string();
}

void LoopbackRedirect::Close() {
    if (m_server) {
        m_server->close();
    }
    m_handler = nullptr;
}

void LoopbackRedirect::OnConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The socket belongs to the server until it is closed, so the end of the listener ends it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket] { OnRequestData(socket); });
    }
}

void LoopbackRedirect::OnRequestData(QTcpSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest) {
            socket->abort();
        }
        return;
    }
    // "GET /?code=...&state=... HTTP/1.1": the target is all this listener reads.
    const QList<QByteArray> words = socket->readLine(kLongestRequest).trimmed().split(' ');
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (words.size() != 3 || words[0] != "GET") {
        socket->write(Response("400 Bad Request", "This address only takes a sign-in."));
        socket->disconnectFromHost();
        return;
    }
    Answer(socket, words[1].toStdString());
}

void LoopbackRedirect::Answer(QTcpSocket* socket, const std::string& target) {
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    if (path != "/" || !m_handler) {
        socket->write(Response("404 Not Found", "Nothing here."));
        socket->disconnectFromHost();
        return;
    }
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    // The handler may close the listener; the socket stays until its page is out.
    QPointer<QTcpSocket> alive(socket);
    Handler handler = m_handler;
    const std::string text = handler(FormDecode(query));
    if (alive) {
        socket->write(Response("200 OK", text));
        socket->disconnectFromHost();
    }
}

} // namespace quillon
