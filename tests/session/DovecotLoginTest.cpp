// Each login method against a real Dovecot that offers every mechanism: the check retrieves the
// mailbox, the server's own log names the mechanism it saw, and the logins that prove the
// password without sending it (SCRAM, CRAM-MD5, APOP) leave no trace of it in what the server
// received. The logins that send the password itself run over STLS.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;

struct MethodCase {
    const char* name;
    LoginMethod method;
    const char* mechanism; // of method Sasl
    bool overTls;
    const char* logged; // the mechanism in Dovecot's login line
};

void PrintTo(const MethodCase& c, std::ostream* out) {
    *out << c.name;
}

class DovecotLoginTest : public CheckFixture, public testing::WithParamInterface<MethodCase> {};

TEST_P(DovecotLoginTest, RetrievesWithTheMechanismTheServerLogs) {
    const MethodCase& c = GetParam();
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    DovecotServer dovecot{kUser, kPassword};
    dovecot.OfferEveryMechanism();
    ASSERT_TRUE(!c.overTls || dovecot.UseTls(certificates.localhost));
    const std::string problem = dovecot.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(dovecot.Deliver(Message("", "Logged in").content));
    NewDoc(dovecot.port(), c.overTls ? kTlsHost : kLoopback);
    doc->Login().method = c.method;
    doc->Login().saslMechanism = c.mechanism;
    if (c.overTls) {
        doc->Security() = {SecurityMode::Stls, certificates.caFile};
    }

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    const std::string login = "Login: user=<" + std::string(kUser) + ">, method=" + c.logged;
    EXPECT_THAT(dovecot.AwaitLogLines(login, 1), SizeIs(1));
    if (!c.overTls && c.method != LoginMethod::UserPass) {
        const std::string received = dovecot.ReceivedBeforeLogin();
        EXPECT_THAT(received,
                    HasSubstr(c.method == LoginMethod::Apop ? std::string("APOP ")
                                                            : std::string("AUTH ") + c.logged));
        EXPECT_THAT(received, Not(HasSubstr(kPassword)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, DovecotLoginTest,
    testing::Values(MethodCase{"UserAndPass", LoginMethod::UserPass, "", false, "PLAIN"},
                    MethodCase{"BestIsScramSha256", LoginMethod::Best, "", false, "SCRAM-SHA-256"},
                    MethodCase{"Apop", LoginMethod::Apop, "", false, "APOP"},
                    MethodCase{"ScramSha256", LoginMethod::Sasl, "SCRAM-SHA-256", false,
                               "SCRAM-SHA-256"},
                    MethodCase{"ScramSha1", LoginMethod::Sasl, "SCRAM-SHA-1", false, "SCRAM-SHA-1"},
                    MethodCase{"CramMd5", LoginMethod::Sasl, "CRAM-MD5", false, "CRAM-MD5"},
                    MethodCase{"PlainOverTls", LoginMethod::Sasl, "PLAIN", true, "PLAIN"},
                    MethodCase{"LoginOverTls", LoginMethod::Sasl, "LOGIN", true, "LOGIN"}),
    CaseName{});

class DovecotWrongPasswordTest : public CheckFixture {};

// A password that SCRAM cannot prove is refused as the credentials, as PASS's would be.
TEST_F(DovecotWrongPasswordTest, IsRefusedCredentialsWithScram) {
    DovecotServer dovecot{kUser, kPassword};
    dovecot.OfferEveryMechanism();
    const std::string problem = dovecot.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    NewDoc(dovecot.port());
    doc->Login().method = LoginMethod::Best;
    SetText(doc->Settings().password, "wrong");

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::LoginRefused);
    EXPECT_THAT(shell.reports[0].cause, testing::StartsWith("the server refused AUTH: -ERR"));
    EXPECT_THAT(dovecot.AwaitLogLines("method=SCRAM-SHA-256", 1), SizeIs(1));
}

} // namespace
} // namespace quillon::test
