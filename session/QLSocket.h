// The connection to the POP3 server: turns the socket's notifications into calls on the document.
#pragma once

#include "platform/AsyncSocket.h"

namespace quillon {

class QLDoc;

class QLSocket final : public AsyncSocket {
public:
    explicit QLSocket(QLDoc& doc) : m_doc(&doc) {}

protected:
    void OnReceive(SocketError error) override;
    void OnConnect(SocketError error) override;
    void OnSecured(SocketError error) override;
    void OnClose(SocketError error) override;

private:
    QLDoc* m_doc; // not owned
};

} // namespace quillon
