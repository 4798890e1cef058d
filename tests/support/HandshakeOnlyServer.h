// A TLS server that only shakes hands: `openssl s_server` on loopback, in a process of its own, so
// that it may offer a certificate that this process's TLS library refuses to use (a SHA-1
// signature, a short key) while the client in the test process still judges it as it always
// would. Ended by its PID.
#pragma once

#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quillon::test {

class HandshakeOnlyServer {
public:
    HandshakeOnlyServer() = default;
    ~HandshakeOnlyServer();
    HandshakeOnlyServer(const HandshakeOnlyServer&) = delete;
    HandshakeOnlyServer& operator=(const HandshakeOnlyServer&) = delete;

    // Starts serving `identity` and waits until it accepts connections. Empty on success, else
    // what went wrong.
    std::string Start(const ServerIdentity& identity);
    uint16_t port() const { return m_port; }

private:
    bool WaitUntilAccepting() const;

    TempDir m_dir;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

} // namespace quillon::test
