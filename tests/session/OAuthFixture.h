// A test against the real test provider: the provider, a client of it on a clock the test
// advances, a scripted browser, and waits that pump the event loop until a result is there.
#pragma once

#include "session/OAuthClient.h"
#include "tests/support/EventPump.h"
#include "tests/support/ManualAlarmClock.h"
#include "tests/support/OidcProvider.h"
#include "tests/support/ScriptedBrowser.h"
#include "tests/support/TestAccount.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

class OAuthFixture : public testing::Test {
protected:
    // Starts the provider and makes a client of its test client.
    void StartProvider(OidcOptions options = {}) {
        provider = std::make_unique<OidcProvider>(options);
        const std::string problem = provider->Start();
        ASSERT_TRUE(problem.empty()) << problem;
        MakeClient(provider->Settings());
    }

    void MakeClient(const OAuthProvider& settings, const std::string& trustedCertificates = {}) {
        client = std::make_unique<OAuthClient>(clock, settings, trustedCertificates);
        client->OnRefreshTokenChanged(
            [this](const std::string& token) { storedRefreshTokens.push_back(token); });
    }

    // The result of `start`, which hands its Done on; fails the test when none comes in time.
    OAuthResult Wait(const std::function<void(OAuthClient::Done)>& start) {
        std::optional<OAuthResult> result;
        start([&result](const OAuthResult& r) { result = r; });
        EXPECT_TRUE(PumpUntil([&] { return result.has_value(); })) << "no result";
        return result.value_or(OAuthResult{OAuthOutcome::LocalFailure, "no result", {}});
    }

    // Signs in through the scripted browser, and waits for the browser to show its last page.
    OAuthResult SignInWithBrowser() {
        OAuthResult result = Wait([this](OAuthClient::Done done) {
            client->SignInWithBrowser(
                [this](const std::string& url) {
                    openedUrls.push_back(url);
                    return browser.Open(url);
                },
                std::move(done));
        });
        EXPECT_TRUE(PumpUntil([this] { return browser.opened() == 0 || browser.finished(); }));
        EXPECT_EQ(browser.problem(), "");
        return result;
    }

    OAuthResult FreshAccessToken() {
        return Wait([this](OAuthClient::Done done) { client->FreshAccessToken(std::move(done)); });
    }

    ManualAlarmClock clock;
    std::unique_ptr<OidcProvider> provider;
    std::unique_ptr<OAuthClient> client;
    ScriptedBrowser browser{kUser};
    std::vector<std::string> openedUrls;
    std::vector<std::string> storedRefreshTokens;
};

} // namespace quillon::test
