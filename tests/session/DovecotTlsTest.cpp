// Checks over TLS against a real Dovecot on loopback, with a private certificate authority made
// for the test run. Dovecot counts a plain login from 127.0.0.1 as secure, so each successful
// check also finds ", TLS" in the server's login line.
#include "tests/support/CheckFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/EventPump.h"
#include "tests/support/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

const std::string kFailed = std::string("Failed to connect to ") + kTlsHost + ": ";

class DovecotTlsTest : public CheckFixture {
protected:
    void SetUp() override { ASSERT_EQ(certificates.problem, ""); }

    // Starts the server with `identity` (none: without TLS) holding one message.
    void StartServer(const ServerIdentity* identity) {
        if (identity != nullptr) {
            ASSERT_TRUE(dovecot.UseTls(*identity));
        }
        const std::string problem = dovecot.Start();
        ASSERT_TRUE(problem.empty()) << problem;
        ASSERT_TRUE(dovecot.Deliver(Message("", "Secure").content));
    }

    QLDoc& NewSecureDoc(SecurityMode mode, const std::string& trusted) {
        NewDoc(mode == SecurityMode::Pop3s ? dovecot.pop3sPort() : dovecot.port(), kTlsHost);
        doc->Security() = {mode, trusted};
        return *doc;
    }

    // The server's login lines, once it has written as many as expected.
    std::vector<std::string> LoginLines(std::size_t expected) {
        PumpUntil([&] { return dovecot.LogLines("Login: user=<").size() >= expected; }, 10000);
        return dovecot.LogLines("Login: user=<");
    }

    const TestCertificates& certificates = TestCertificates::Get();
    DovecotServer dovecot{kUser, kPassword};
};

TEST_F(DovecotTlsTest, Pop3sAndStlsBothRetrieveOverTls) {
    StartServer(&certificates.localhost);

    NewSecureDoc(SecurityMode::Pop3s, certificates.caFile);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");

    ASSERT_TRUE(dovecot.Deliver(Message("", "Second").content));
    NewSecureDoc(SecurityMode::Stls, certificates.caFile);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");

    EXPECT_THAT(LoginLines(2), ElementsAre(HasSubstr(", TLS"), HasSubstr(", TLS")));
    EXPECT_EQ(ReadFileBytes(SavedName(2)), Message("", "Second").content);
}

TEST_F(DovecotTlsTest, ACertificateForAnotherHostNameIsRefused) {
    StartServer(&certificates.otherHost);
    NewSecureDoc(SecurityMode::Pop3s, certificates.caFile);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), kFailed + "the server's certificate is for another host name");
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::ProtocolBroken);
    EXPECT_THAT(dovecot.LogLines("Login: user=<"), IsEmpty());
}

// The system's roots know nothing of the test's authority; naming it as trusted is enough.
TEST_F(DovecotTlsTest, AnUnknownAuthorityIsRefusedUntilItsCertificateIsTrusted) {
    StartServer(&certificates.localhost);
    NewSecureDoc(SecurityMode::Stls, "");
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), kFailed + "the server's certificate is not trusted");
    EXPECT_THAT(dovecot.LogLines("Login: user=<"), IsEmpty());

    doc->Security().trustedCertificates = certificates.otherCaFile;
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), kFailed + "the server's certificate is not trusted");

    doc->Security().trustedCertificates = certificates.caFile;
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_THAT(LoginLines(1), ElementsAre(HasSubstr(", TLS")));
}

// A server without TLS answers STLS with "-ERR": the attempt ends and the server saw no login.
TEST_F(DovecotTlsTest, StlsNotOfferedEndsTheAttemptBeforeTheLogin) {
    StartServer(nullptr);
    NewSecureDoc(SecurityMode::Stls, certificates.caFile);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), kFailed + "the server refused STLS");
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::ProtocolBroken);
    EXPECT_THAT(shell.reports[0].cause, testing::StartsWith("-ERR"));
    // The start-up probe and the check: two connections, neither with a login attempt.
    PumpUntil([&] { return dovecot.LogLines("Disconnected").size() >= 2; }, 10000);
    EXPECT_THAT(dovecot.LogLines("Disconnected"),
                AllOf(SizeIs(2), Each(HasSubstr("no auth attempts"))));
    EXPECT_THAT(dovecot.LogLines("Login: user=<"), IsEmpty());
}

} // namespace
} // namespace quillon::test
