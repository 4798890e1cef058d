#include "session/QLSocket.h"

#include "session/QLDoc.h"

namespace quillon {

// A notification that carries an error is dropped: the document's time-outs end the check. The
// exceptions: a host name that does not resolve and TLS that cannot be set up end the attempt at
// once, and a failed connection attempt is handed to the document, which notes why (and may end
// the attempt at once). The document may destroy this socket in any of these calls.

void QLSocket::OnReceive(SocketError error) {
    AsyncSocket::OnReceive(error);
    if (error == SocketError::SocketOk) {
        m_doc->OnDataAvailable();
    }
}

void QLSocket::OnConnect(SocketError error) {
    AsyncSocket::OnConnect(error);
    if (error == SocketError::SocketOk) {
        m_doc->OnConnected();
    } else if (error == SocketError::HostNotFound) {
        m_doc->OnHostNotFound();
    } else if (IsTlsFailure(error)) {
        m_doc->OnSecurityFailed(error, tlsProblem());
    } else {
        m_doc->OnConnectError(error);
    }
}

void QLSocket::OnSecured(SocketError error) {
    AsyncSocket::OnSecured(error);
    if (error == SocketError::SocketOk) {
        m_doc->OnTlsEstablished();
    } else {
        m_doc->OnSecurityFailed(error, tlsProblem());
    }
}

void QLSocket::OnClose(SocketError error) {
    AsyncSocket::OnClose(error);
    if (error == SocketError::SocketOk) {
        m_doc->OnServerClosed();
    }
}

} // namespace quillon
