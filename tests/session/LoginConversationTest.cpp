// The login methods' conversations, line by line, against a scripted server: CAPA before the
// login (and again over TLS), UTF8 when listed, the initial response on the AUTH line only while
// it fits there (RFC 5034), "*" for a challenge that cannot be answered, no secret where nothing
// safe is offered, and what each response code of a refusal makes of the check.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

using testing::IsEmpty;
using testing::StartsWith;

// A script: "C: line" the client sends, "S: text" the server sends (CR LF added), "TLS" the
// server sets TLS up.
using Script = std::vector<std::string>;

std::string Base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string Plain(const std::string& password) {
    return Base64(std::string("\0", 1) + kUser + std::string("\0", 1) + password);
}

std::string ApopLine(const std::string& timestamp) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(timestamp + kPassword), QCryptographicHash::Md5);
    return "C: APOP " + std::string(kUser) + " " + digest.toHex().toStdString();
}

const std::string kLongPassword(200, 'p');
const Script kNothingNew = {"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK bye"};
const Script kQuit = {"C: QUIT", "S: +OK bye"};

Script Join(std::initializer_list<Script> parts) {
    Script all;
    for (const Script& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct LoginCase {
    const char* name;
    LoginMethod method;
    const char* mechanism;
    std::string password;
    Script script;
    CheckOutcome outcome;
    const char* status;
    const char* cause; // how the cause begins
};

void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.name;
}

class LoginConversationTest : public CheckFixture, public testing::WithParamInterface<LoginCase> {
protected:
    void Play(const Script& script) {
        for (const std::string& step : script) {
            if (step == "TLS") {
                server.StartTls();
            } else if (step.starts_with("C: ")) {
                server.Expect(step.substr(3));
            } else {
                server.Send(step.substr(3) + "\r\n");
            }
        }
    }

    QLDoc& Doc(const LoginCase& c, uint16_t port, const std::string& host = kLoopback) {
        NewDoc(port, host);
        doc->Login().method = c.method;
        doc->Login().saslMechanism = c.mechanism;
        // A password longer than the record holds comes from the password command.
        if (c.password.size() > kPasswordLimit) {
            doc->Login().passwordCommand = "echo " + c.password;
        } else {
            SetText(doc->Settings().password, c.password);
        }
        return *doc;
    }

    ScriptedPop3Server server;
};

TEST_P(LoginConversationTest, SpeaksAsTheMethodAndEndsAsTheServerSays) {
    const LoginCase& c = GetParam();
    Play(c.script);
    Doc(c, server.port());

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(server.Problems(), IsEmpty());
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, c.outcome);
    EXPECT_EQ(shell.reports[0].status, c.status);
    EXPECT_THAT(shell.reports[0].cause, StartsWith(c.cause));
    // A refusal for a while holds the next automatic attempt off, as a failed connection does
    // (and so does a first refusal of the credentials); a refusal for good does not.
    const bool heldOff = doc->retryNotBefore() == clock.Now() + 60;
    EXPECT_EQ(heldOff,
              c.outcome == CheckOutcome::ServerBusy || c.outcome == CheckOutcome::LoginRefused);
}

INSTANTIATE_TEST_SUITE_P(
    Logins, LoginConversationTest,
    testing::Values(
        LoginCase{
            "InitialResponseOnTheAuthLineAfterUtf8", LoginMethod::Sasl, "PLAIN", kPassword,
            Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSASL PLAIN\r\nUTF8\r\n.", "C: UTF8",
                   "S: +OK UTF8 enabled", "C: AUTH PLAIN " + Plain(kPassword), "S: +OK logged in"},
                  kNothingNew}),
            CheckOutcome::Succeeded, "No new messages", ""},
        LoginCase{"ALongInitialResponseAnswersTheEmptyChallenge", LoginMethod::Sasl, "PLAIN",
                  kLongPassword,
                  Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSASL PLAIN\r\n.", "C: AUTH PLAIN",
                         "S: + ", "C: " + Plain(kLongPassword), "S: +OK logged in"},
                        kNothingNew}),
                  CheckOutcome::Succeeded, "No new messages", ""},
        LoginCase{"AChallengeThatIsNotBase64IsCancelled", LoginMethod::Sasl, "CRAM-MD5", kPassword,
                  Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSASL CRAM-MD5\r\n.",
                         "C: AUTH CRAM-MD5", "S: + !!!!", "C: *", "S: -ERR cancelled"},
                        kQuit}),
                  CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
                  "the login with CRAM-MD5 was cancelled: "},
        LoginCase{"ARefusedCapaLeavesApop", LoginMethod::Best, "", kPassword,
                  Join({{"S: +OK ready <7.8@pop.example.org>", "C: CAPA", "S: -ERR what?",
                         ApopLine("<7.8@pop.example.org>"), "S: +OK maildrop has 0"},
                        kNothingNew}),
                  CheckOutcome::Succeeded, "No new messages", ""},
        LoginCase{
            "NothingSafeInTheClearSendsNoPassword", LoginMethod::Best, "", kPassword,
            Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nUSER\r\nSASL PLAIN LOGIN\r\n."}, kQuit}),
            CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
            "the server offers no login that keeps the password safe without TLS"},
        LoginCase{"AMechanismNotOfferedIsNotTried", LoginMethod::Sasl, "SCRAM-SHA-256", kPassword,
                  Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSASL PLAIN\r\n."}, kQuit}),
                  CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
                  "the server does not offer SASL SCRAM-SHA-256"},
        LoginCase{"InUseToPassIsBusy", LoginMethod::UserPass, "", kPassword,
                  Join({{"S: +OK ready", "C: " + kUserLine, "S: +OK", "C: " + kPassLine,
                         "S: -ERR [IN-USE] Mailbox locked by another session"},
                        kQuit}),
                  CheckOutcome::ServerBusy,
                  "The server is busy: [IN-USE] Mailbox locked by another session",
                  "the server refused PASS: -ERR [IN-USE]"},
        LoginCase{"LoginDelayToApopIsBusy", LoginMethod::Apop, "", kPassword,
                  Join({{"S: +OK ready <1.2@host>", "C: CAPA", "S: +OK\r\nUSER\r\n.",
                         ApopLine("<1.2@host>"), "S: -ERR [LOGIN-DELAY] once a minute"},
                        kQuit}),
                  CheckOutcome::ServerBusy, "The server is busy: [LOGIN-DELAY] once a minute",
                  "the server refused APOP: "},
        LoginCase{"SysTempToAuthIsBusy", LoginMethod::Sasl, "PLAIN", kPassword,
                  Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSASL PLAIN\r\n.",
                         "C: AUTH PLAIN " + Plain(kPassword), "S: -ERR [SYS/TEMP] try later"},
                        kQuit}),
                  CheckOutcome::ServerBusy, "The server is busy: [SYS/TEMP] try later",
                  "the server refused AUTH: "},
        LoginCase{"SysPermIsForGood", LoginMethod::UserPass, "", kPassword,
                  Join({{"S: +OK ready", "C: " + kUserLine, "S: +OK", "C: " + kPassLine,
                         "S: -ERR [SYS/PERM] account disabled"},
                        kQuit}),
                  CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
                  "the server refused PASS: -ERR [SYS/PERM]"},
        LoginCase{"AuthCodeIsTheCredentials", LoginMethod::Sasl, "PLAIN", kPassword,
                  Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSASL PLAIN\r\n.",
                         "C: AUTH PLAIN " + Plain(kPassword), "S: -ERR [AUTH] wrong"},
                        kQuit}),
                  CheckOutcome::LoginRefused, "Failed to retrieve messages",
                  "the server refused AUTH: -ERR [AUTH] wrong"}),
    CaseName{});

class LoginOverTlsTest : public LoginConversationTest {};

// The capabilities of the plain connection count for nothing once TLS is set up: they are asked
// again, and only then may the password itself go out.
TEST_F(LoginOverTlsTest, CapabilitiesAreAskedAgainAfterStls) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    server.UseTls(certificates.localhost, false);
    Play(Join({{"S: +OK ready", "C: CAPA", "S: +OK\r\nSTLS\r\nSASL SCRAM-SHA-1\r\n.", "C: STLS",
                "S: +OK begin TLS", "TLS", "C: CAPA", "S: +OK\r\nSASL PLAIN\r\n.",
                "C: AUTH PLAIN " + Plain(kPassword), "S: +OK logged in"},
               kNothingNew}));
    LoginCase best{"", LoginMethod::Best, "", kPassword, {}, {}, "", ""};
    Doc(best, server.port(), kTlsHost).Security() = {SecurityMode::Stls, certificates.caFile};

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(shell.LastStatus(), "No new messages");
    EXPECT_EQ(server.commandsInTheClear(), (std::vector<std::string>{"CAPA", "STLS"}));
}

// Settings that cannot work fail the check before it connects.
TEST_F(LoginOverTlsTest, OAuthInTheClearAndSaslWithoutAMechanismDoNotConnect) {
    LoginCase oauth{"", LoginMethod::OAuth2, "", kPassword, {}, {}, "", ""};
    Doc(oauth, server.port());
    doc->StartCheck();
    LoginCase sasl{"", LoginMethod::Sasl, "", kPassword, {}, {}, "", ""};
    Doc(sasl, server.port()).Security() = {SecurityMode::Pop3s, ""};
    doc->StartCheck();

    ASSERT_EQ(shell.reports.size(), 2u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(shell.reports[0].status, "Failed to connect to 127.0.0.1: OAuth 2.0 is used over "
                                       "TLS only: choose STLS or POP3S");
    EXPECT_EQ(shell.reports[1].status, "Failed to connect to 127.0.0.1: no SASL mechanism is "
                                       "chosen");
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

} // namespace
} // namespace quillon::test
