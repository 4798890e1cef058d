// The test infrastructure end to end: a token from the test provider logs in to the test Dovecot
// with AUTH XOAUTH2 and AUTH OAUTHBEARER, sent here by hand over a plain loopback connection
// (Dovecot counts loopback as secured), and is refused once the provider calls it expired.
#include "session/OAuthSasl.h"
#include "tests/session/OAuthFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/Pop3LineClient.h"

#include <gmock/gmock.h>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::SizeIs;
using testing::StartsWith;

class OAuthDovecotTest : public OAuthFixture {
protected:
    void SetUp() override {
        StartProvider();
        dovecot.OfferEveryMechanism(provider->IntrospectionUrl());
        const std::string problem = dovecot.Start();
        ASSERT_TRUE(problem.empty()) << problem;
        const OAuthResult signedIn = SignInWithBrowser();
        ASSERT_EQ(signedIn.outcome, OAuthOutcome::Ok) << signedIn.cause;
        token = signedIn.accessToken;
    }

    // The server's answers to the greeting and to "AUTH mechanism initial-response".
    std::string Authenticate(Pop3LineClient& pop3, const std::string& mechanism,
                             const std::string& initialResponse) {
        EXPECT_THAT(pop3.Line(), StartsWith("+OK"));
        return pop3.Send("AUTH " + mechanism + " " + initialResponse);
    }

    DovecotServer dovecot{kUser, kPassword};
    std::string token;
};

TEST_F(OAuthDovecotTest, TheProvidersTokenLogsInWithXOAuth2AndOAuthBearer) {
    Pop3LineClient xoauth2(dovecot.port());
    EXPECT_EQ(Authenticate(xoauth2, "XOAUTH2", XOAuth2InitialResponse(kUser, token)),
              "+OK Logged in.");
    EXPECT_THAT(xoauth2.Send("QUIT"), StartsWith("+OK"));

    Pop3LineClient bearer(dovecot.port());
    const std::string response =
        OAuthBearerInitialResponse(kUser, "127.0.0.1", dovecot.port(), token);
    EXPECT_EQ(Authenticate(bearer, "OAUTHBEARER", response), "+OK Logged in.");
    EXPECT_THAT(bearer.Send("QUIT"), StartsWith("+OK"));

    const std::string login = "Login: user=<" + std::string(kUser) + ">, method=";
    EXPECT_THAT(dovecot.AwaitLogLines(login + "XOAUTH2", 1), SizeIs(1));
    EXPECT_THAT(dovecot.AwaitLogLines(login + "OAUTHBEARER", 1), SizeIs(1));
    EXPECT_THAT(dovecot.ReceivedBeforeLogin(), HasSubstr("AUTH OAUTHBEARER " + response));
}

TEST_F(OAuthDovecotTest, ATokenTheProviderCallsExpiredIsRefused) {
    ASSERT_EQ(provider->Expire("AccessToken"), 1);

    Pop3LineClient xoauth2(dovecot.port());
    EXPECT_THAT(Authenticate(xoauth2, "XOAUTH2", XOAuth2InitialResponse(kUser, token)),
                StartsWith("+ ")); // the error, as a challenge
    EXPECT_THAT(xoauth2.Send(""), StartsWith("-ERR [AUTH]"));

    Pop3LineClient bearer(dovecot.port());
    const std::string challenge =
        Authenticate(bearer, "OAUTHBEARER",
                     OAuthBearerInitialResponse(kUser, "127.0.0.1", dovecot.port(), token));
    ASSERT_THAT(challenge, StartsWith("+ "));
    EXPECT_EQ(OAuthBearerErrorCause(challenge.substr(2)), "invalid_token");
    EXPECT_THAT(bearer.Send(OAuthBearerErrorAcknowledgement()), StartsWith("-ERR [AUTH]"));

    EXPECT_THAT(dovecot.AwaitLogLines("oauth2 failed", 2), SizeIs(2));
}

} // namespace
} // namespace quillon::test
