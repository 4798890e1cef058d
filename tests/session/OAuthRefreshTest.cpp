// The access token for each check: used from memory while valid for another minute, else
// refreshed; a refresh token the provider refuses, and a provider that cannot be reached.
#include "tests/session/OAuthFixture.h"

#include <QTcpServer>

#include <gmock/gmock.h>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

constexpr int64_t kLifetime = 3600; // the test provider's access token lifetime

class OAuthRefreshTest : public OAuthFixture {
protected:
    void SignIn() {
        const OAuthResult result = SignInWithBrowser();
        ASSERT_EQ(result.outcome, OAuthOutcome::Ok) << result.cause;
        signedInToken = result.accessToken;
    }

    std::string signedInToken;
};

TEST_F(OAuthRefreshTest, TheTokenServesFromMemoryUntilAMinuteBeforeItsEnd) {
    StartProvider();
    SignIn();
    provider->Stop(); // from here on, anything that asks the provider fails

    clock.Advance(kLifetime - kAccessTokenMargin);
    const OAuthResult fromMemory = FreshAccessToken();
    EXPECT_EQ(fromMemory.outcome, OAuthOutcome::Ok);
    EXPECT_EQ(fromMemory.accessToken, signedInToken);

    clock.Advance(1);
    const OAuthResult refreshed = FreshAccessToken();
    EXPECT_EQ(refreshed.outcome, OAuthOutcome::Unreachable);
    EXPECT_THAT(refreshed.cause, HasSubstr("refused the connection"));
    EXPECT_EQ(refreshed.accessToken, "");
}

TEST_F(OAuthRefreshTest, ARefreshBringsANewAccessTokenAndTheNewRefreshTokenIsUsedNext) {
    StartProvider();
    SignIn();
    ASSERT_EQ(storedRefreshTokens.size(), 1U);

    clock.Advance(kLifetime);
    const OAuthResult first = FreshAccessToken();
    ASSERT_EQ(first.outcome, OAuthOutcome::Ok) << first.cause;
    EXPECT_NE(first.accessToken, signedInToken);
    // The provider hands out a new refresh token for each one used, and the caller is told.
    ASSERT_EQ(storedRefreshTokens.size(), 2U);
    EXPECT_NE(storedRefreshTokens[1], storedRefreshTokens[0]);

    // The old one would now be refused (and its reuse end the grant): the new one is sent.
    clock.Advance(kLifetime);
    const OAuthResult second = FreshAccessToken();
    ASSERT_EQ(second.outcome, OAuthOutcome::Ok) << second.cause;
    EXPECT_NE(second.accessToken, first.accessToken);
    EXPECT_EQ(storedRefreshTokens.size(), 3U);
}

enum class Withdrawal { Expired, Revoked };

std::string WithdrawalName(const testing::TestParamInfo<Withdrawal>& withdrawal) {
    return withdrawal.param == Withdrawal::Expired ? "Expired" : "Revoked";
}

class OAuthRefusedRefreshTest : public OAuthRefreshTest,
                                public testing::WithParamInterface<Withdrawal> {};

TEST_P(OAuthRefusedRefreshTest, MeansSignInAgainAndIsNotTriedAgain) {
    StartProvider();
    SignIn();
    if (GetParam() == Withdrawal::Expired) {
        ASSERT_EQ(provider->Expire("RefreshToken"), 1);
    } else {
        ASSERT_EQ(provider->Revoke(storedRefreshTokens.back()), 200);
    }
    clock.Advance(kLifetime);

    const OAuthResult refused = FreshAccessToken();
    EXPECT_EQ(refused.outcome, OAuthOutcome::SignInExpired);
    EXPECT_THAT(refused.cause, StartsWith("the provider refused the refresh token: invalid_grant"));

    provider->Stop();
    EXPECT_EQ(FreshAccessToken().outcome, OAuthOutcome::SignInExpired);
    // A new sign-in (here: the token stored by one) clears it.
    client->SetRefreshToken("another");
    EXPECT_EQ(FreshAccessToken().outcome, OAuthOutcome::Unreachable);
}

INSTANTIATE_TEST_SUITE_P(Withdrawals, OAuthRefusedRefreshTest,
                         testing::Values(Withdrawal::Expired, Withdrawal::Revoked), WithdrawalName);

TEST_F(OAuthRefreshTest, AProviderThatNeverAnswersIsUnreachableAfterThirtySeconds) {
    QTcpServer silent; // takes the connection and says nothing
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    OAuthProvider settings;
    settings.clientId = "client";
    settings.tokenUrl = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/token";
    MakeClient(settings);
    EXPECT_EQ(FreshAccessToken().outcome, OAuthOutcome::NotSignedIn);
    client->SetRefreshToken("stored");

    std::optional<OAuthResult> result;
    client->FreshAccessToken([&result](const OAuthResult& r) { result = r; });
    ASSERT_TRUE(PumpUntil([&] { return silent.hasPendingConnections(); }));
    clock.Advance(kProviderAnswerSeconds - 1);
    PumpQueued();
    EXPECT_FALSE(result.has_value());
    clock.Advance(1);

    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, OAuthOutcome::Unreachable);
    EXPECT_EQ(result->cause, "the provider 127.0.0.1 did not answer within 30 seconds");
}

} // namespace
} // namespace quillon::test
