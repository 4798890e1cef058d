// The sign-in in the browser against the real test provider: PKCE, the loopback redirect, the
// state check, and the provider's refusal.
#include "session/AuthorizationCodeFlow.h"
#include "session/Pkce.h"
#include "tests/session/OAuthFixture.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class OAuthCodeFlowTest : public OAuthFixture {};

TEST_F(OAuthCodeFlowTest, SignsInThroughTheBrowserAndKeepsTheTokens) {
    StartProvider();

    const OAuthResult result = SignInWithBrowser();

    ASSERT_EQ(result.outcome, OAuthOutcome::Ok) << result.cause;
    EXPECT_FALSE(result.accessToken.empty());
    ASSERT_EQ(storedRefreshTokens.size(), 1U);
    EXPECT_FALSE(storedRefreshTokens[0].empty());
    // The browser was sent to the provider with an S256 challenge and a loopback redirect, and
    // ended on the program's own page.
    ASSERT_EQ(openedUrls.size(), 1U);
    EXPECT_THAT(openedUrls[0], StartsWith(provider->Issuer() + "/auth?response_type=code&"));
    EXPECT_THAT(openedUrls[0], HasSubstr("&code_challenge_method=S256"));
    EXPECT_THAT(openedUrls[0], HasSubstr("&redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
    EXPECT_THAT(browser.lastUrl(), StartsWith("http://127.0.0.1:"));
    EXPECT_THAT(browser.lastPage(), HasSubstr("You may close this page."));
    // The new access token serves the next check without asking the provider.
    EXPECT_EQ(FreshAccessToken().accessToken, result.accessToken);
}

TEST_F(OAuthCodeFlowTest, AnAnswerWithAnotherStateIsRefusedAndNotUsed) {
    StartProvider();
    browser.RewriteRedirects([](const std::string& url) {
        return QString::fromStdString(url)
            .replace(QRegularExpression("state=[^&]*"), "state=forged")
            .toStdString();
    });

    const OAuthResult result = SignInWithBrowser();

    EXPECT_EQ(result.outcome, OAuthOutcome::Refused);
    EXPECT_EQ(result.cause, "the browser brought an answer to another sign-in");
    EXPECT_THAT(browser.lastPage(), HasSubstr("belongs to no sign-in"));
    EXPECT_TRUE(storedRefreshTokens.empty());
    EXPECT_EQ(FreshAccessToken().outcome, OAuthOutcome::NotSignedIn);
}

TEST_F(OAuthCodeFlowTest, TheUsersRefusalInTheBrowserEndsTheSignIn) {
    StartProvider();
    browser.Choose(ScriptedBrowser::Choice::Cancel);

    const OAuthResult result = SignInWithBrowser();

    EXPECT_EQ(result.outcome, OAuthOutcome::Refused);
    EXPECT_THAT(result.cause, StartsWith("the provider refused the sign-in: access_denied"));
    EXPECT_THAT(browser.lastPage(), HasSubstr("The sign-in was refused (access_denied)"));
    EXPECT_TRUE(storedRefreshTokens.empty());
}

TEST_F(OAuthCodeFlowTest, ABrowserThatCannotBeOpenedEndsTheSignIn) {
    OAuthProvider settings;
    settings.clientId = "client";
    settings.authorizationUrl = "https://auth.example.org/authorize";
    settings.tokenUrl = "https://auth.example.org/token";
    settings.scope = "mail";
    MakeClient(settings);

    const OAuthResult result = Wait([this](OAuthClient::Done done) {
        client->SignInWithBrowser([](const std::string&) { return false; }, std::move(done));
    });

    EXPECT_EQ(result.outcome, OAuthOutcome::LocalFailure);
    EXPECT_EQ(result.cause, "the browser could not be opened");
}

TEST(OAuthPkceTest, TheChallengeIsTheVerifiersSha256InBase64Url) {
    // RFC 7636, appendix B.
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const PkcePair first = MakePkcePair();
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$")
                    .match(QString::fromStdString(first.verifier))
                    .hasMatch());
    EXPECT_EQ(first.challenge, PkceChallenge(first.verifier));
    EXPECT_NE(MakePkcePair().verifier, first.verifier);
    EXPECT_NE(RandomState(), RandomState());
}

TEST(OAuthPkceTest, TheAuthorizationAddressKeepsTheProvidersOwnQuery) {
    OAuthProvider settings;
    settings.clientId = "id 1";
    settings.authorizationUrl = "https://auth.example.org/authorize?tenant=x";
    settings.scope = "a b";
    EXPECT_EQ(
        AuthorizationCodeFlow::AuthorizationAddress(settings, "http://127.0.0.1:5/", "s", "c"),
        "https://auth.example.org/authorize?tenant=x&response_type=code&client_id=id%201"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F&scope=a%20b&state=s"
        "&code_challenge=c&code_challenge_method=S256");
}

} // namespace
} // namespace quillon::test
