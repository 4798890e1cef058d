// Certificates for TLS tests, made with the openssl command the first time they are asked for,
// in a temporary folder that lasts as long as the test program. Nothing of them is kept in the
// repository.
#pragma once

#include <string>

namespace quillon::test {

// The host name the server certificates name; tests connect to it.
inline constexpr const char* kTlsHost = "localhost";

// A server's certificate and private key (PEM files).
struct ServerIdentity {
    std::string certificate;
    std::string key;
};

struct TestCertificates {
    // The one set of this test program. When openssl is missing or fails, `problem` says why.
    static const TestCertificates& Get();

    std::string problem;
    std::string caFile;       // a private certificate authority (PEM)
    std::string otherCaFile;  // a second one, that vouches for none of the servers below
    ServerIdentity localhost; // signed by caFile, for "localhost"
    ServerIdentity otherHost; // signed by caFile, for "mail.example.org"
    ServerIdentity otherCa;   // signed by otherCaFile, for "localhost"
    // Signed by caFile, each with a name, signature or key that decides where it may be used:
    ServerIdentity commonNameWithOtherAltName; // CN=localhost, DNS name other.example.org only
    ServerIdentity commonNameOnly;             // CN=localhost, no subjectAltName
    ServerIdentity ipAsDnsName;                // DNS name "127.0.0.1", no IP address entry
    ServerIdentity ipCommonNameOnly;           // CN=127.0.0.1, no subjectAltName
    ServerIdentity ipAddress;                  // IP address entry 127.0.0.1
    ServerIdentity sha1Signed;                 // for localhost, signed with SHA-1
    ServerIdentity shortKey;                   // for localhost, a 1024-bit RSA key
};

} // namespace quillon::test
