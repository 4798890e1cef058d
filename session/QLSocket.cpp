#include "session/QLSocket.h"

#include "session/QLDoc.h"

namespace quillon {

// A notification that carries an error is dropped: the document's time-outs end the check. The
// exceptions: a host name that does not resolve ends the attempt at once, and a failed connection
// attempt is handed to the document, which notes why (and may end the attempt at once).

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
    } else {
        m_doc->OnConnectError(error);
    }
}

void QLSocket::OnClose(SocketError error) {
    AsyncSocket::OnClose(error);
    if (error == SocketError::SocketOk) {
        m_doc->OnServerClosed();
    }
}

} // namespace quillon
