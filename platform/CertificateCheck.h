// What the program itself checks of a server's certificate beyond the TLS library: that it names
// the host as RFC 6125 has it, and why the library refused it when it only says "Unknown error".
#pragma once

#include <string>
#include <string_view>

class QSslCertificate;
class QSslError;

namespace quillon {

// Whether the certificate names `host`. A host that is an IP address matches only an IP address
// entry of the subjectAltName, never a DNS name or the common name. A host name matches a DNS
// name entry: exactly (without regard to case or a final dot), or a wildcard that stands for its
// whole first label ("*.example.org" for "pop.example.org", not for "example.org" nor
// "a.pop.example.org"). The common name counts only when the certificate has no subjectAltName
// at all.
bool CertificateNamesHost(const QSslCertificate& certificate, std::string_view host);

// The library's error in words. Refusals it has no words for (a SHA-1 signature, a key too short
// for its security level) are told from the certificate itself.
std::string DescribeCertificateError(const QSslError& error);

} // namespace quillon
