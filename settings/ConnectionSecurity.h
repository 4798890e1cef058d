// How the connection to the server is protected and which certificates vouch for the server: two
// values stored beside the settings record, "ConnectionSecurity" (a DWORD) and
// "TrustedCertificates" (the bytes of a PEM file's path).
#pragma once

#include "platform/RegistryStore.h"
#include "platform/Store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

enum class SecurityMode : uint32_t {
    None = 0,  // plain POP3: the password travels in the clear
    Stls = 1,  // a plain connection, upgraded to TLS with STLS before the login
    Pop3s = 2, // TLS from the first byte
};

// The usual ports of plain POP3 (and STLS) and of POP3S, and the range of a port.
inline constexpr int32_t kPlainPort = 110;
inline constexpr int32_t kPop3sPort = 995;
inline constexpr int32_t kLowestPort = 1;
inline constexpr int32_t kHighestPort = 65535;

// The most bytes of the trusted certificate file's path that are kept.
inline constexpr std::size_t kTrustedCertificatesLimit = 4095;

struct ConnectionSecurity {
    SecurityMode mode = SecurityMode::None;
    std::string trustedCertificates; // a PEM file; empty: the system's trusted roots
};

// The mode a command-line word or a stored number names; none for anything else.
std::optional<SecurityMode> SecurityModeFromWord(std::string_view word);
std::optional<SecurityMode> SecurityModeFromNumber(uint32_t number);

// The port to propose when the mode changes: the usual port of the new mode when the port is the
// usual one of the other kind, else the port as it is.
int32_t ProposedPort(SecurityMode mode, int32_t port);

bool IsValidPort(int32_t port);

// Replaces the values with those stored in `store`, where there are any. They are not secret, so
// they are stored as they are, not enciphered. Never reports.
void LoadConnectionSecurity(const Store& store, ConnectionSecurity& security);

// Stores both values in `store`. Never reports.
void SaveConnectionSecurity(const Store& store, const ConnectionSecurity& security);
// Adds the writes of both values to `writes`.
void AddConnectionSecurityWrites(StoreWrites& writes, const ConnectionSecurity& security);

} // namespace quillon
