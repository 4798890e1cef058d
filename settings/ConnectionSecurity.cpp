#include "settings/ConnectionSecurity.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"
#include "settings/TextCase.h"

namespace quillon {

namespace {

constexpr std::string_view kModeValueName = "ConnectionSecurity";
constexpr std::string_view kTrustedCertificatesValueName = "TrustedCertificates";

std::string CutPath(std::string_view path) {
    return std::string(path.substr(0, Utf8CutLength(path, kTrustedCertificatesLimit)));
}

} // namespace

std::optional<SecurityMode> SecurityModeFromWord(std::string_view word) {
    for (const auto& [name, mode] :
         {std::pair{"none", SecurityMode::None}, std::pair{"stls", SecurityMode::Stls},
          std::pair{"pop3s", SecurityMode::Pop3s}}) {
        if (EqualsNoCase(word, name)) {
            return mode;
        }
    }
    return std::nullopt;
}

std::optional<SecurityMode> SecurityModeFromNumber(uint32_t number) {
    switch (number) {
    case static_cast<uint32_t>(SecurityMode::None):
        return SecurityMode::None;
    case static_cast<uint32_t>(SecurityMode::Stls):
        return SecurityMode::Stls;
    case static_cast<uint32_t>(SecurityMode::Pop3s):
        return SecurityMode::Pop3s;
    default:
        return std::nullopt;
    }
}

int32_t ProposedPort(SecurityMode mode, int32_t port) {
    if (mode == SecurityMode::Pop3s && port == kPlainPort) {
        return kPop3sPort;
    }
    if (mode != SecurityMode::Pop3s && port == kPop3sPort) {
        return kPlainPort;
    }
    return port;
}

bool IsValidPort(int32_t port) {
    return port >= kLowestPort && port <= kHighestPort;
}

// A mode this version does not know counts as missing, and so keeps the default.
void LoadConnectionSecurity(const Store& store, ConnectionSecurity& security) {
    const RegistryKey registry = OpenProgramKey(store);
    if (const std::optional<uint32_t> number = registry.QueryDword(kModeValueName)) {
        security.mode = SecurityModeFromNumber(*number).value_or(security.mode);
    }
    if (const std::optional<RegistryValue> path =
            registry.QueryValue(kTrustedCertificatesValueName)) {
        security.trustedCertificates = CutPath(path->data);
    }
}

// Like the record's, these writes are never reported: a failed commit leaves the stored values as
// they were.
void SaveConnectionSecurity(const Store& store, const ConnectionSecurity& security) {
    StoreWrites writes;
    AddConnectionSecurityWrites(writes, security);
    CommitProgramWrites(store, writes);
}

void AddConnectionSecurityWrites(StoreWrites& writes, const ConnectionSecurity& security) {
    writes.SetDword(kModeValueName, static_cast<uint32_t>(security.mode));
    writes.SetValue(kTrustedCertificatesValueName, kRegBinary,
                    CutPath(security.trustedCertificates));
}

} // namespace quillon
