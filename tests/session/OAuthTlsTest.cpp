// The provider's certificate is checked as the mail server's is: against the system's roots, or
// only against the trusted certificate file when one is given.
#include "tests/session/OAuthFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>

namespace quillon::test {
namespace {

struct TrustCase {
    const char* name;
    std::string TestCertificates::*trusted; // none: the system's roots
    OAuthOutcome outcome;
};

class OAuthTlsTest : public OAuthFixture, public testing::WithParamInterface<TrustCase> {};

TEST_P(OAuthTlsTest, TheProvidersCertificateMustBeVouchedFor) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    StartProvider({.tls = &certificates.localhost});
    const TrustCase& trust = GetParam();
    MakeClient(provider->Settings(), trust.trusted ? certificates.*trust.trusted : "");

    std::optional<OAuthResult> result;
    client->SignInOnDevice([&](const DeviceCodePrompt&) { result = OAuthResult{}; },
                           [&](const OAuthResult& r) { result = r; });
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));

    EXPECT_EQ(result->outcome, trust.outcome) << result->cause;
    if (trust.outcome == OAuthOutcome::Untrusted) {
        EXPECT_THAT(result->cause,
                    testing::StartsWith("the provider localhost could not be trusted: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trust, OAuthTlsTest,
    testing::Values(TrustCase{"TrustedFile", &TestCertificates::caFile, OAuthOutcome::Ok},
                    TrustCase{"OtherAuthority", &TestCertificates::otherCaFile,
                              OAuthOutcome::Untrusted},
                    TrustCase{"SystemRoots", nullptr, OAuthOutcome::Untrusted}),
    CaseName());

TEST_F(OAuthTlsTest, AnUnreadableCertificateFileMakesTheSettingsUnusable) {
    TempDir folder;
    ASSERT_TRUE(WriteFileBytes(folder.File("empty.pem"), "no certificate here\n"));
    OAuthProvider settings;
    settings.clientId = "client";
    settings.tokenUrl = "https://127.0.0.1:1/token";
    MakeClient(settings, folder.File("empty.pem"));
    client->SetRefreshToken("stored");

    const OAuthResult result = FreshAccessToken();

    EXPECT_EQ(result.outcome, OAuthOutcome::SettingsUnusable);
    EXPECT_EQ(result.cause, "the trusted certificate file holds no certificate that can be read");
}

} // namespace
} // namespace quillon::test
