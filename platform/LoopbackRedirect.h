// Listens on 127.0.0.1 at a free port for the redirect with which the browser ends a sign-in
// (RFC 8252, section 7.3): requests for "/" are handed to the owner with their query decoded, and
// the browser gets the page the owner returns. Other paths get "404 Not Found".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace quillon {

using QueryFields = std::vector<std::pair<std::string, std::string>>;

// The fields of an application/x-www-form-urlencoded query ("+" a space, "%XX" a byte).
QueryFields FormDecode(const std::string& query);

class LoopbackRedirect {
public:
    // Gets the query of a redirect; returns the text of the page the browser shows.
    using Handler = std::function<std::string(const QueryFields& query)>;

    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    // Starts listening; false when no port could be had.
    bool Listen(Handler handler);
    // "http://127.0.0.1:PORT/" while listening.
    std::string RedirectUri() const;
    // Stops listening; a page being sent still goes out.
    void Close();

private:
    void OnConnection();
    void OnRequestData(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const std::string& target);

    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    uint16_t m_port = 0;
};

} // namespace quillon
