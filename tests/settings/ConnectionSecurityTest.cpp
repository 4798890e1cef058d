#include "settings/ConnectionSecurity.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon::test {
namespace {

std::optional<RegistryValue> Stored(const Store& store, std::string_view name) {
    const RegistryKey key = OpenProgramKey(store);
    return key.QueryValue(name);
}

ConnectionSecurity Loaded(const Store& store) {
    ConnectionSecurity security;
    LoadConnectionSecurity(store, security);
    return security;
}

TEST(ConnectionSecurityTest, IsStoredAsADwordAndThePathsBytesBesideTheRecord) {
    const TempStore store;
    EXPECT_EQ(Loaded(store).mode, SecurityMode::None); // nothing stored: the defaults
    EXPECT_EQ(Loaded(store).trustedCertificates, "");

    SaveConnectionSecurity(store, {SecurityMode::Pop3s, "/etc/ssl/mail-ca.pem"});

    EXPECT_EQ(Stored(store, "ConnectionSecurity")->type, kRegDword);
    EXPECT_EQ(Stored(store, "ConnectionSecurity")->data, std::string("\x02\0\0\0", 4));
    EXPECT_EQ(Stored(store, "TrustedCertificates")->type, kRegBinary);
    EXPECT_EQ(Stored(store, "TrustedCertificates")->data, "/etc/ssl/mail-ca.pem");
    EXPECT_EQ(Loaded(store).mode, SecurityMode::Pop3s);
    EXPECT_EQ(Loaded(store).trustedCertificates, "/etc/ssl/mail-ca.pem");

    SaveConnectionSecurity(store, {SecurityMode::Stls, ""});
    EXPECT_EQ(Loaded(store).mode, SecurityMode::Stls);
    EXPECT_EQ(Loaded(store).trustedCertificates, "");
}

// A number this version does not know is taken as missing; a path too long is cut.
TEST(ConnectionSecurityTest, AnUnknownModeKeepsTheDefaultAndALongPathIsCut) {
    const TempStore store;
    {
        RegistryKey key = OpenProgramKey(store);
        ASSERT_TRUE(key.SetDword("ConnectionSecurity", 7));
        ASSERT_TRUE(key.SetValue("TrustedCertificates", kRegBinary, std::string(5000, 'p')));
    }
    const ConnectionSecurity security = Loaded(store);
    EXPECT_EQ(security.mode, SecurityMode::None);
    EXPECT_EQ(security.trustedCertificates, std::string(kTrustedCertificatesLimit, 'p'));
}

TEST(ConnectionSecurityTest, ModesByWordAndTheProposedPorts) {
    EXPECT_EQ(SecurityModeFromWord("POP3S"), SecurityMode::Pop3s);
    EXPECT_EQ(SecurityModeFromWord("StLs"), SecurityMode::Stls);
    EXPECT_EQ(SecurityModeFromWord("none"), SecurityMode::None);
    EXPECT_EQ(SecurityModeFromWord("tls"), std::nullopt);
    EXPECT_EQ(SecurityModeFromWord(""), std::nullopt);

    EXPECT_EQ(ProposedPort(SecurityMode::Pop3s, 110), 995);
    EXPECT_EQ(ProposedPort(SecurityMode::Stls, 995), 110);
    EXPECT_EQ(ProposedPort(SecurityMode::None, 995), 110);
    EXPECT_EQ(ProposedPort(SecurityMode::Stls, 110), 110);
    EXPECT_EQ(ProposedPort(SecurityMode::Pop3s, 2995), 2995); // a port the user chose stays
    EXPECT_EQ(ProposedPort(SecurityMode::None, 1110), 1110);
}

} // namespace
} // namespace quillon::test
