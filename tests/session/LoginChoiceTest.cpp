// Which login each method makes of what the server offers: the password is sent itself only over
// TLS (or where the user chose exactly that), and a token only over TLS.
#include "session/LoginChoice.h"
#include "session/Apop.h"
#include "session/Capabilities.h"
#include "session/LoginRefusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

using Mechanisms = std::vector<std::string>;

struct ChoiceCase {
    LoginMethod method;
    const char* named; // the mechanism of method Sasl
    Mechanisms offered;
    bool apop;
    bool encrypted;
    LoginKind kind;
    const char* mechanism;
};

TEST(LoginChoiceTest, TakesTheStrongestTheMethodAllows) {
    const Mechanisms every = {"PLAIN",         "LOGIN",   "CRAM-MD5",   "SCRAM-SHA-1",
                              "SCRAM-SHA-256", "XOAUTH2", "OAUTHBEARER"};
    const ChoiceCase cases[] = {
        {LoginMethod::UserPass, "", every, true, false, LoginKind::UserPass, ""},
        {LoginMethod::Best, "", every, true, false, LoginKind::Sasl, "SCRAM-SHA-256"},
        {LoginMethod::Best,
         "",
         {"PLAIN", "SCRAM-SHA-1"},
         false,
         false,
         LoginKind::Sasl,
         "SCRAM-SHA-1"},
        {LoginMethod::Best, "", {"PLAIN", "CRAM-MD5"}, true, false, LoginKind::Sasl, "CRAM-MD5"},
        {LoginMethod::Best, "", {"PLAIN", "LOGIN"}, true, false, LoginKind::Apop, ""},
        {LoginMethod::Best, "", {"PLAIN", "LOGIN"}, false, false, LoginKind::None, ""},
        {LoginMethod::Best, "", {}, false, false, LoginKind::None, ""},
        {LoginMethod::Best, "", {"LOGIN", "PLAIN"}, false, true, LoginKind::Sasl, "PLAIN"},
        {LoginMethod::Best, "", {"LOGIN"}, false, true, LoginKind::Sasl, "LOGIN"},
        {LoginMethod::Best, "", {}, false, true, LoginKind::UserPass, ""},
        {LoginMethod::Apop, "", every, true, false, LoginKind::Apop, ""},
        {LoginMethod::Apop, "", every, false, true, LoginKind::None, ""},
        {LoginMethod::Sasl, "PLAIN", every, true, false, LoginKind::Sasl, "PLAIN"},
        {LoginMethod::Sasl, "CRAM-MD5", {"PLAIN"}, true, true, LoginKind::None, ""},
        {LoginMethod::Sasl, "", every, true, true, LoginKind::None, ""},
        {LoginMethod::OAuth2, "", every, false, true, LoginKind::Sasl, "OAUTHBEARER"},
        {LoginMethod::OAuth2, "", {"XOAUTH2", "PLAIN"}, false, true, LoginKind::Sasl, "XOAUTH2"},
        {LoginMethod::OAuth2, "", every, false, false, LoginKind::None, ""},
        {LoginMethod::OAuth2, "", {"PLAIN"}, false, true, LoginKind::None, ""},
    };
    for (const ChoiceCase& c : cases) {
        const ServerOffer offer{c.apop ? "<1.2@host>" : "", c.offered, c.encrypted};
        const LoginPlan plan = ChooseLogin(c.method, c.named, offer);
        const std::string what = std::to_string(static_cast<int>(c.method)) + " " + c.named +
                                 (c.encrypted ? " over TLS" : " in the clear") + " offering " +
                                 std::to_string(c.offered.size());
        EXPECT_EQ(plan.kind, c.kind) << what;
        EXPECT_EQ(plan.mechanism, c.mechanism) << what;
        EXPECT_EQ(plan.kind == LoginKind::None, !plan.why.empty()) << what;
    }
}

TEST(LoginChoiceTest, ReadsTheOfferOfGreetingAndCapabilities) {
    EXPECT_EQ(GreetingTimestamp("+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>\r\n"),
              "<1896.697170952@dbc.mtview.ca.us>");
    EXPECT_EQ(GreetingTimestamp("+OK <no stamp> here <a@b>"), "<a@b>");
    EXPECT_EQ(GreetingTimestamp("+OK Dovecot ready."), "");
    EXPECT_EQ(GreetingTimestamp("+OK <open@ended"), "");
    // RFC 1939's example digest.
    EXPECT_EQ(ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
              "c4c9334bac560ecc979e58001b3e22fb");

    const std::string listing = "USER\r\nsasl plain  Scram-Sha-256\r\nUTF8 USER\r\n.\r\n";
    EXPECT_EQ(SaslMechanismsOffered(listing), (Mechanisms{"PLAIN", "SCRAM-SHA-256"}));
    EXPECT_TRUE(OffersCapability(listing, "UTF8"));
    EXPECT_FALSE(OffersCapability(listing, "STLS"));
    EXPECT_EQ(SaslMechanismsOffered("USER\r\n.\r\n"), Mechanisms{});
}

struct RefusalCase {
    const char* line;
    CheckOutcome outcome;
    const char* text;
};

TEST(LoginChoiceTest, ARefusalsResponseCodeSaysHowLongItHolds) {
    const RefusalCase cases[] = {
        {"-ERR [IN-USE] Mailbox locked\r\n", CheckOutcome::ServerBusy, "[IN-USE] Mailbox locked"},
        {"-ERR [LOGIN-DELAY] once a minute", CheckOutcome::ServerBusy,
         "[LOGIN-DELAY] once a minute"},
        {"-ERR [sys/temp] try later", CheckOutcome::ServerBusy, "[sys/temp] try later"},
        {"-ERR [SYS/TEMP/QUOTA] later", CheckOutcome::ServerBusy, "[SYS/TEMP/QUOTA] later"},
        {"-ERR [SYS/PERM] account disabled", CheckOutcome::ProtocolBroken,
         "[SYS/PERM] account disabled"},
        {"-ERR [AUTH] bad password", CheckOutcome::LoginRefused, "[AUTH] bad password"},
        {"-ERR bad password", CheckOutcome::LoginRefused, "bad password"},
        {"-ERR [IN-USED] not a code we know", CheckOutcome::LoginRefused,
         "[IN-USED] not a code we know"},
        {"-ERR", CheckOutcome::LoginRefused, ""},
    };
    for (const RefusalCase& c : cases) {
        const LoginRefusal refusal = ClassifyLoginRefusal(c.line);
        EXPECT_EQ(refusal.outcome, c.outcome) << c.line;
        EXPECT_EQ(refusal.serverText, c.text) << c.line;
    }
}

} // namespace
} // namespace quillon::test
