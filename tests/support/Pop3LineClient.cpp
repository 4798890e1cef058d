#include "tests/support/Pop3LineClient.h"

namespace quillon::test {

namespace {

// Generous for loaded machines; a server that answers at all answers far sooner.
constexpr int kDeadlineMs = 20000;

} // namespace

Pop3LineClient::Pop3LineClient(uint16_t port) {
    m_socket.connectToHost("127.0.0.1", port);
    m_socket.waitForConnected(kDeadlineMs);
}

std::string Pop3LineClient::Line() {
    while (!m_socket.canReadLine() && m_socket.waitForReadyRead(kDeadlineMs)) {
    }
    return m_socket.readLine().trimmed().toStdString();
}

std::string Pop3LineClient::Send(const std::string& line) {
    m_socket.write(QByteArray::fromStdString(line + "\r\n"));
    m_socket.waitForBytesWritten(kDeadlineMs);
    return Line();
}

} // namespace quillon::test
