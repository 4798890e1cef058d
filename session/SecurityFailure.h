// Why a connection could not be made secure, in the words of the status line and the report:
// "Failed to connect to %s: " and the reason.
#pragma once

#include "platform/AsyncSocket.h"

#include <string_view>

namespace quillon {

inline constexpr std::string_view kStlsRefusedReason = "the server refused STLS";
inline constexpr std::string_view kCertificatesUnreadableReason =
    "the trusted certificate file holds no certificate that can be read";

// The reason for a socket's TLS failure (IsTlsFailure).
std::string_view SecurityFailureReason(SocketError error);

} // namespace quillon
