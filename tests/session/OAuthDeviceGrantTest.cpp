// The sign-in on another device against the real test provider: the code shown, the polling at
// the provider's interval, slow_down, the user's refusal and the code's expiry. The test's clock
// rings the polls; nothing waits for real seconds.
#include "session/DeviceGrant.h"
#include "tests/session/OAuthFixture.h"

#include <gmock/gmock.h>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class OAuthDeviceGrantTest : public OAuthFixture {
protected:
    void StartSignIn() {
        client->SignInOnDevice([this](const DeviceCodePrompt& shown) { prompt = shown; },
                               [this](const OAuthResult& r) { result = r; });
        ASSERT_TRUE(PumpUntil([this] { return prompt.has_value() || result.has_value(); }));
        ASSERT_TRUE(prompt.has_value()) << result->cause;
    }

    // Lets the next poll go out and waits until its answer has been taken: the next poll is due,
    // or the sign-in has ended.
    void PollOnce() {
        ASSERT_TRUE(clock.NextAlarmIn().has_value());
        clock.Advance(*clock.NextAlarmIn());
        ASSERT_TRUE(PumpUntil([this] {
            const std::optional<int64_t> next = clock.NextAlarmIn();
            return result.has_value() || (next && *next != kProviderAnswerSeconds);
        }));
    }

    void UserSignsIn(ScriptedBrowser::Choice choice = ScriptedBrowser::Choice::Consent) {
        browser.Choose(choice);
        browser.EnterCode(prompt->verificationUri, prompt->userCode);
        ASSERT_TRUE(PumpUntil([this] { return browser.finished(); }));
        ASSERT_EQ(browser.problem(), "");
    }

    std::optional<DeviceCodePrompt> prompt;
    std::optional<OAuthResult> result;
};

TEST_F(OAuthDeviceGrantTest, ShowsTheCodeAndPollsAtTheProvidersIntervalUntilSignedIn) {
    StartProvider();
    StartSignIn();
    EXPECT_EQ(prompt->verificationUri, provider->Issuer() + "/device");
    EXPECT_THAT(prompt->verificationUriComplete, HasSubstr("user_code="));
    EXPECT_EQ(prompt->expiresIn, 600);
    EXPECT_EQ(clock.NextAlarmIn(), 1); // the provider's interval

    PollOnce(); // authorization_pending
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(clock.NextAlarmIn(), 1);

    UserSignsIn();
    PollOnce();
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->outcome, OAuthOutcome::Ok) << result->cause;
    EXPECT_FALSE(result->accessToken.empty());
    EXPECT_EQ(storedRefreshTokens.size(), 1U);
    EXPECT_EQ(clock.NextAlarmIn(), std::nullopt);
}

TEST_F(OAuthDeviceGrantTest, SlowDownLengthensTheIntervalByFiveSeconds) {
    StartProvider({.slowDowns = 1});
    StartSignIn();

    PollOnce(); // slow_down
    EXPECT_EQ(clock.NextAlarmIn(), 1 + kSlowDownSeconds);
    PollOnce(); // authorization_pending: the longer interval stays
    EXPECT_EQ(clock.NextAlarmIn(), 1 + kSlowDownSeconds);
    EXPECT_FALSE(result.has_value());
}

TEST_F(OAuthDeviceGrantTest, TheUsersRefusalEndsTheSignIn) {
    StartProvider();
    StartSignIn();
    UserSignsIn(ScriptedBrowser::Choice::Cancel);

    PollOnce();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, OAuthOutcome::Refused);
    EXPECT_THAT(result->cause, StartsWith("the provider refused the sign-in: access_denied"));
    EXPECT_TRUE(storedRefreshTokens.empty());
}

TEST_F(OAuthDeviceGrantTest, ACodeTheProviderCallsExpiredEndsTheSignIn) {
    StartProvider();
    StartSignIn();
    ASSERT_EQ(provider->Expire("DeviceCode"), 1);

    PollOnce(); // expired_token

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, OAuthOutcome::NotCompleted);
}

TEST_F(OAuthDeviceGrantTest, TheCodesLifetimeEndsTheSignInWithoutAskingAgain) {
    StartProvider({.deviceSeconds = 3});
    StartSignIn();
    PollOnce();
    PollOnce();
    ASSERT_FALSE(result.has_value());
    provider->Stop(); // a poll now would find the provider down

    PollOnce();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, OAuthOutcome::NotCompleted);
    EXPECT_EQ(result->cause, "the code was not entered in time");
}

} // namespace
} // namespace quillon::test
