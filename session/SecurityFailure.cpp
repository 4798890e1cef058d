#include "session/SecurityFailure.h"

namespace quillon {

std::string_view SecurityFailureReason(SocketError error) {
    switch (error) {
    case SocketError::CertificateUntrusted:
        return "the server's certificate is not trusted";
    case SocketError::CertificateNameMismatch:
        return "the server's certificate is for another host name";
    case SocketError::SocketOk:
    case SocketError::HostNotFound:
    case SocketError::ConnectionRefused:
    case SocketError::Failed:
    case SocketError::HandshakeFailed:
        break;
    }
    return "the secure connection could not be set up";
}

} // namespace quillon
