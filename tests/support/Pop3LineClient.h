// A POP3 client of a few lines for tests that talk to a real server by hand: blocking, each wait
// bounded by a deadline against a server that hangs.
#pragma once

#include <QTcpSocket>

#include <cstdint>
#include <string>

namespace quillon::test {

class Pop3LineClient {
public:
    explicit Pop3LineClient(uint16_t port);

    // The next line the server sends, without CR LF; empty when none comes.
    std::string Line();
    // Sends the line with CR LF, then returns the server's next line.
    std::string Send(const std::string& line);

private:
    QTcpSocket m_socket;
};

} // namespace quillon::test
