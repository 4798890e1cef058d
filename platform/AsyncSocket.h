// An asynchronous TCP client socket, with TLS when asked for. Every call returns at once; what
// happens later (connected, secured, data arrived, closed by the peer) arrives as a notification
// through the application's event loop on its main thread, one at a time, never from inside a
// call on the socket.
#pragma once

#include "platform/TrustedRoots.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QSslSocket;
class QTcpSocket;

namespace quillon {

// The error code a notification carries; SocketOk is success.
enum class SocketError : int {
    SocketOk = 0,
    HostNotFound,            // the name did not resolve
    ConnectionRefused,       // nothing listens there
    Failed,                  // any other failure of the connection
    CertificateUntrusted,    // TLS: no trusted certificate vouches for the server's
    CertificateNameMismatch, // TLS: the server's certificate is for another host name
    HandshakeFailed,         // TLS: the server does not speak it, or broke off the handshake
};

// True for the errors that say TLS could not be set up.
bool IsTlsFailure(SocketError error);

class AsyncSocket {
public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Makes the socket; from then on notifications reach the handlers below. Needs a running
    // Qt application on this thread; false without one. A socket made without `tlsPossible`
    // never uses TLS, and so never loads the TLS library (a few milliseconds at a program's
    // start): SetTrustedCertificates, ConnectEncrypted and StartTls fail on it.
    bool Create(bool tlsPossible = true);
    // The certificates that vouch for servers over TLS: those of a PEM file, or with an empty
    // name the roots of the environment or the system's (TrustedRootsFor). False when they hold
    // no certificate that can be read. The server's certificate is always checked, and must name
    // the host connected to.
    bool SetTrustedCertificates(const std::string& pemFile);
    // Starts connecting to a dotted address or a host name; the look-up never blocks. True when
    // the attempt is under way (its outcome arrives as OnConnect), false when it cannot start.
    bool Connect(std::string_view host, int32_t port);
    // Connects as Connect does and sets up TLS before anything else is exchanged: OnConnect comes
    // once the server's certificate was accepted, or with why the connection or TLS failed.
    bool ConnectEncrypted(std::string_view host, int32_t port);
    // On a plain connection: throws away what arrived and was not read yet (a peer could have
    // slipped it in before TLS protects anything), then sets up TLS. OnSecured tells the outcome.
    // False when the socket is not connected or already uses TLS.
    bool StartTls();
    // Queues the bytes and pushes out at once what the connection takes: the count queued, or
    // -1 when the socket is not connected.
    int Send(const char* data, int length);
    // Reads what has arrived: the count read, 0 when nothing is waiting, -1 when the socket
    // cannot be read. Over TLS only what was received protected is read.
    int Receive(char* buffer, int size);
    // Ends the sending direction, after pushing out what is still queued.
    void ShutDownSend();
    // Closes the connection. No notification arrives afterwards, not even one already queued.
    void Close();

    // Why TLS could not be set up, in the TLS library's words; empty until it failed.
    const std::string& tlsProblem() const { return m_tlsProblem; }

protected:
    virtual void OnConnect(SocketError error);
    virtual void OnSecured(SocketError error);
    virtual void OnReceive(SocketError error);
    virtual void OnClose(SocketError error);

private:
    enum class Notification { Connect, Secured, Receive, Close };
    enum class TlsPhase { Off, Handshaking, On, Failed };
    struct Link;

    void WireSignals();
    void WireTlsSignals();
    void OnTcpConnected();
    void OnTcpError(int qtError);
    void OnTcpDisconnected();
    void OnEncrypted();
    void NoteCertificateProblem(bool nameMismatch, const std::string& problem);
    void FailTls(SocketError error, const std::string& problem);
    bool BeginConnect(std::string_view host, int32_t port, bool encrypted);
    void Post(Notification kind, SocketError error);
    void Deliver(Notification kind, SocketError error);

    QTcpSocket* m_tcp = nullptr;
    QSslSocket* m_tls = nullptr; // m_tcp, when the socket may use TLS
    std::shared_ptr<Link> m_link;
    bool m_tcpUp = false;     // the TCP connection exists
    bool m_connected = false; // OnConnect reported success and no close was reported yet
    bool m_receivePosted = false;
    SocketError m_lastError = SocketError::SocketOk;
    bool m_tlsFromStart = false; // TLS set up by ConnectEncrypted: it reports through OnConnect
    TlsPhase m_tlsPhase = TlsPhase::Off;
    SocketError m_certificateError = SocketError::SocketOk; // the first the handshake met
    std::string m_tlsProblem;
};

// True for names under the reserved top-level domain "invalid", which never resolve.
bool IsReservedInvalidName(std::string_view host);

// The number of certificates a PEM file holds, read as the socket reads them: 0 when the file
// cannot be read or holds none.
int CountPemCertificates(const std::string& pemFile);
// Whether the files and folders of `roots` hold a certificate that can be read; false for the
// system's, which are not read here.
bool HoldsACertificate(const TrustedRoots& roots);

} // namespace quillon
