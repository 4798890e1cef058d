// An asynchronous TCP client socket. Every call returns at once; what happens later (connected,
// data arrived, closed by the peer) arrives as a notification through the application's event
// loop on its main thread, one at a time, never from inside a call on the socket.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class QTcpSocket;

namespace quillon {

// The error code a notification carries; SocketOk is success.
enum class SocketError : int {
    SocketOk = 0,
    HostNotFound,      // the name did not resolve
    ConnectionRefused, // nothing listens there
    Failed,            // any other failure of the connection
};

class AsyncSocket {
public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Makes the socket; from then on notifications reach the handlers below. Needs a running
    // Qt application on this thread; false without one.
    bool Create();
    // Starts connecting to a dotted address or a host name; the look-up never blocks. True when
    // the attempt is under way (its outcome arrives as OnConnect), false when it cannot start.
    bool Connect(std::string_view host, int32_t port);
    // Queues the bytes and pushes out at once what the connection takes: the count queued, or
    // -1 when the socket is not connected.
    int Send(const char* data, int length);
    // Reads what has arrived: the count read, 0 when nothing is waiting, -1 when the socket
    // cannot be read.
    int Receive(char* buffer, int size);
    // Ends the sending direction, after pushing out what is still queued.
    void ShutDownSend();
    // Closes the connection. No notification arrives afterwards, not even one already queued.
    void Close();

protected:
    virtual void OnConnect(SocketError error);
    virtual void OnReceive(SocketError error);
    virtual void OnClose(SocketError error);

private:
    enum class Notification { Connect, Receive, Close };
    struct Link;

    void WireSignals();
    void OnTcpError(int qtError);
    void OnTcpDisconnected();
    void Post(Notification kind, SocketError error);
    void Deliver(Notification kind, SocketError error);

    QTcpSocket* m_tcp = nullptr;
    std::shared_ptr<Link> m_link;
    bool m_connected = false;
    bool m_receivePosted = false;
    SocketError m_lastError = SocketError::SocketOk;
};

// True for names under the reserved top-level domain "invalid", which never resolve.
bool IsReservedInvalidName(std::string_view host);

} // namespace quillon
