// A private OAuth 2.0 authorization server for one test: the npm package oidc-provider (an OpenID
// Certified implementation) run by Node from tests/support/oidc/server.mjs on 127.0.0.1 at a free
// port, started as a child process and stopped by its PID. It knows one public test client
// (PKCE, loopback redirects, the device grant, refresh tokens) and a mail server client that may
// introspect tokens. Any user name signs in on its pages, with any password.
#pragma once

#include "settings/OAuthProvider.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quillon::test {

struct OidcOptions {
    int64_t accessSeconds = 3600;        // lifetime of access tokens
    int64_t refreshSeconds = 86400;      // of refresh tokens
    int64_t deviceSeconds = 600;         // of device codes
    int64_t pollSeconds = 1;             // the device grant's interval
    int slowDowns = 0;                   // the first so many pending polls are told slow_down
    const ServerIdentity* tls = nullptr; // https on "localhost" with this certificate
};

class OidcProvider {
public:
    explicit OidcProvider(OidcOptions options = {});
    ~OidcProvider();
    OidcProvider(const OidcProvider&) = delete;
    OidcProvider& operator=(const OidcProvider&) = delete;

    // Starts the server and waits until it has said its port. Empty on success, else what went
    // wrong, with the end of the server's log.
    std::string Start();
    // SIGTERM to the server's PID, then waits for it to end: the provider is down.
    void Stop();

    uint16_t port() const { return m_port; }
    std::string Issuer() const;
    // The settings of the test client: kind Other, the server's endpoints, "mail offline_access".
    OAuthProvider Settings() const;
    // The introspection endpoint with the mail server client's credentials in it, for Dovecot.
    std::string IntrospectionUrl() const;

    // Every token of this kind stored so far counts as expired: "RefreshToken", "AccessToken",
    // "DeviceCode". The number of tokens, or -1 when the server did not answer.
    int Expire(const std::string& model);
    // Revokes the token at the revocation endpoint (RFC 7009): its HTTP status, or -1.
    int Revoke(const std::string& token);

private:
    bool Spawn(const std::string& node);
    std::string ProcessState() const;
    std::string Command(const std::string& line);
    bool ReadLine(std::string& line, int deadlineMs);
    std::string LogTail() const;

    OidcOptions m_options;
    TempDir m_root;
    pid_t m_pid = -1;
    int m_toServer = -1;
    int m_fromServer = -1;
    std::string m_received; // read from the server and not yet taken as lines
    uint16_t m_port = 0;
};

} // namespace quillon::test
