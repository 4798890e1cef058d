// Which certificates may stand for which host, in whole POP3S checks: names as RFC 6125 has them,
// and refusals for a weak signature or key said in words.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/HandshakeOnlyServer.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quillon::test {
namespace {

struct NameCase {
    const char* name;
    ServerIdentity TestCertificates::*identity;
    const char* host;
    std::string status; // "" when the check gets through
    std::string causeHas;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kOtherName = "the server's certificate is for another host name";

class CertificateNameTest : public CheckFixture, public testing::WithParamInterface<NameCase> {
protected:
    ScriptedPop3Server server;
};

TEST_P(CertificateNameTest, TheHostMustBeNamedAsRfc6125Says) {
    const NameCase& c = GetParam();
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    server.ServeMailbox(Pop3Mailbox({}, kPassword));
    server.UseTls(certificates.*c.identity, true);
    NewDoc(server.port(), c.host);
    doc->Security() = {SecurityMode::Pop3s, certificates.caFile};

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    if (c.status.empty()) {
        EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::Succeeded) << shell.reports[0].cause;
        return;
    }
    EXPECT_EQ(shell.LastStatus(), "Failed to connect to " + std::string(c.host) + ": " + c.status);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::ProtocolBroken);
    EXPECT_THAT(shell.reports[0].cause, testing::HasSubstr(c.causeHas));
    EXPECT_THAT(server.commands(), testing::IsEmpty()); // nothing of the login was sent
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateNameTest,
    testing::Values(
        NameCase{"NamedByItsDnsName", &TestCertificates::localhost, "localhost", "", ""},
        // Passed before: the common name was taken although the DNS names say otherwise.
        NameCase{"CommonNameIgnoredBesideOtherDnsNames",
                 &TestCertificates::commonNameWithOtherAltName, "localhost", kOtherName,
                 "does not name localhost"},
        NameCase{"CommonNameCountsWithoutAnyAltName", &TestCertificates::commonNameOnly,
                 "localhost", "", ""},
        // Passed before: a DNS name that reads like the address.
        NameCase{"AddressNeverMatchesADnsName", &TestCertificates::ipAsDnsName, "127.0.0.1",
                 kOtherName, "127.0.0.1"},
        NameCase{"AddressNeverMatchesTheCommonName", &TestCertificates::ipCommonNameOnly,
                 "127.0.0.1", kOtherName, "127.0.0.1"},
        NameCase{"AddressMatchesAnAddressEntry", &TestCertificates::ipAddress, "127.0.0.1", "",
                 ""}),
    CaseName());

struct WeakCase {
    const char* name;
    ServerIdentity TestCertificates::*identity;
    std::string causeHas;
};

void PrintTo(const WeakCase& c, std::ostream* out) {
    *out << c.name;
}

class WeakCertificateTest : public CheckFixture, public testing::WithParamInterface<WeakCase> {};

// Before, both were refused as "Unknown error". The server is one that may offer them; the check
// never gets past the handshake.
TEST_P(WeakCertificateTest, IsRefusedWithTheReasonInWords) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    HandshakeOnlyServer server;
    ASSERT_EQ(server.Start(certificates.*GetParam().identity), "");
    NewDoc(server.port(), kTlsHost);
    doc->Security() = {SecurityMode::Pop3s, certificates.caFile};

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::ProtocolBroken);
    EXPECT_THAT(shell.reports[0].cause, testing::HasSubstr(GetParam().causeHas));
    EXPECT_THAT(shell.reports[0].cause, testing::Not(testing::HasSubstr("Unknown error")));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, WeakCertificateTest,
    testing::Values(WeakCase{"Sha1Signature", &TestCertificates::sha1Signed, "signed with SHA-1"},
                    WeakCase{"ShortKey", &TestCertificates::shortKey, "key is too short"}),
    CaseName());

} // namespace
} // namespace quillon::test
