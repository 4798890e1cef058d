// Checks with OAuth 2.0 end to end: the test provider signs the mailbox in through the scripted
// browser, and the test Dovecot (over STLS) checks each token the check sends at the provider's
// introspection endpoint. Refreshes, a refresh token the provider refuses and a provider that is
// down, on a clock the test advances.
#include "settings/SecretValue.h"
#include "tests/session/OAuthFixture.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestCertificates.h"

#include <gmock/gmock.h>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

constexpr int64_t kLifetime = 3600; // the test provider's access token lifetime

class OAuthCheckTest : public OAuthFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(certificates.problem, "");
        StartProvider();
        ASSERT_TRUE(dovecot.UseTls(certificates.localhost));
        dovecot.OfferEveryMechanism(provider->IntrospectionUrl());
        const std::string problem = dovecot.Start();
        ASSERT_TRUE(problem.empty()) << problem;
        doc = std::make_unique<QLDoc>(clock, store);
        doc->UseAlarmClock(clock);
        doc->SetHost(&shell);
        SettingsRecord& settings = doc->Settings();
        SetText(settings.host, kTlsHost);
        settings.port = dovecot.port();
        SetText(settings.userName, kUser);
        SetText(settings.saveDirectory, mailDir.path() + "/");
        doc->Security() = {SecurityMode::Stls, certificates.caFile};
        doc->Login().method = LoginMethod::OAuth2;
        doc->Login().provider = provider->Settings();
    }

    // Signs the document's mailbox in, as "Sign in..." on the Security page does.
    void SignIn() {
        const OAuthResult result = Wait([this](OAuthClient::Done done) {
            doc->OAuth().SignInWithBrowser(
                [this](const std::string& url) { return browser.Open(url); }, std::move(done));
        });
        ASSERT_EQ(result.outcome, OAuthOutcome::Ok) << result.cause;
        accessToken = result.accessToken;
    }

    // One check with a new message waiting; the report it ended with.
    CheckReport Check(const std::string& subject) {
        EXPECT_TRUE(dovecot.Deliver(Message("", subject).content));
        const std::size_t before = shell.reports.size();
        doc->StartCheck();
        EXPECT_TRUE(PumpUntil([&] {
            return shell.reports.size() > before && doc->connectionState() == ConnectionState::Idle;
        }));
        return shell.reports.empty() ? CheckReport{} : shell.reports.back();
    }

    std::string StoredRefreshToken() {
        std::string token;
        static_cast<void>(LoadSecretValue(store, kRefreshTokenValueName, token));
        return token;
    }

    const TestCertificates& certificates = TestCertificates::Get();
    DovecotServer dovecot{kUser, kPassword};
    TempStore store;
    TempDir mailDir;
    RecordingHost shell;
    std::unique_ptr<QLDoc> doc;
    std::string accessToken;
};

// The refresh token is kept enciphered; the access token is never written anywhere.
TEST_F(OAuthCheckTest, ASignedInMailboxLogsInWithOAuthBearer) {
    SignIn();
    const std::string refreshToken = StoredRefreshToken();
    ASSERT_FALSE(refreshToken.empty());

    const CheckReport report = Check("Token");
    EXPECT_EQ(report.outcome, CheckOutcome::Succeeded) << report.cause;
    EXPECT_EQ(report.status, "Retrieved 1 new message");
    EXPECT_THAT(dovecot.AwaitLogLines("method=OAUTHBEARER", 1), SizeIs(1));
    doc->StoreSettings();
    const std::string storeFile = ReadFileBytes(store.registryPath());
    EXPECT_THAT(storeFile, HasSubstr("OAuth2RefreshToken"));
    EXPECT_THAT(storeFile, Not(HasSubstr(refreshToken)));
    EXPECT_THAT(storeFile, Not(HasSubstr(accessToken)));
}

// The provider calls every access token expired: only a check that refreshes first gets in.
TEST_F(OAuthCheckTest, AnAccessTokenAboutToEndIsRefreshedFirst) {
    SignIn();
    ASSERT_EQ(Check("First").outcome, CheckOutcome::Succeeded);
    const std::string firstRefreshToken = StoredRefreshToken();
    ASSERT_EQ(provider->Expire("AccessToken"), 1);
    clock.Advance(kLifetime - kAccessTokenMargin + 1);

    const CheckReport report = Check("Second");

    EXPECT_EQ(report.outcome, CheckOutcome::Succeeded) << report.cause;
    EXPECT_EQ(report.status, "Retrieved 1 new message");
    EXPECT_NE(StoredRefreshToken(), firstRefreshToken); // the provider handed out a new one
}

TEST_F(OAuthCheckTest, ARefusedRefreshTokenMeansSignInAgainAndIsNotTriedAgain) {
    SignIn();
    ASSERT_EQ(provider->Expire("RefreshToken"), 1);
    clock.Advance(kLifetime);

    const CheckReport refused = Check("Never");
    EXPECT_EQ(refused.outcome, CheckOutcome::LoginRefused);
    EXPECT_EQ(refused.status, "Sign in again: the mailbox's sign-in has expired");
    EXPECT_THAT(refused.cause, HasSubstr("invalid_grant"));

    provider->Stop(); // the next check does not ask the provider again
    EXPECT_EQ(Check("Still not").status, "Sign in again: the mailbox's sign-in has expired");
    EXPECT_THAT(dovecot.LogLines("Login: user=<"), IsEmpty());
}

TEST_F(OAuthCheckTest, AProviderThatIsDownFailsLikeAnUnreachableServer) {
    SignIn();
    clock.Advance(kLifetime);
    provider->Stop();

    const CheckReport report = Check("Unreachable");

    EXPECT_EQ(report.outcome, CheckOutcome::ConnectFailed);
    EXPECT_EQ(report.status, "Failed to connect to the OAuth 2.0 provider");
    EXPECT_EQ(doc->retryNotBefore(), clock.Now() + 60);
    EXPECT_THAT(dovecot.LogLines("Login: user=<"), IsEmpty());
}

} // namespace
} // namespace quillon::test
