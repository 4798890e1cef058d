// The provider settings: the presets, what a grant misses, and which endpoints may be used.
#include "session/OAuthSettingsCheck.h"
#include "settings/OAuthProvider.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

TEST(OAuthSettingsTest, PresetsFillTheEndpointsAndTheScopeAndOtherKeepsItsOwn) {
    OAuthProvider microsoft;
    microsoft.kind = OAuthProviderKind::Microsoft;
    microsoft = WithOAuthPreset(microsoft);
    EXPECT_EQ(microsoft.authorizationUrl,
              "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(microsoft.tokenUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    EXPECT_EQ(microsoft.deviceUrl,
              "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode");
    EXPECT_EQ(microsoft.scope, "https://outlook.office.com/POP.AccessAsUser.All offline_access");

    OAuthProvider google;
    google.kind = OAuthProviderKind::Google;
    google = WithOAuthPreset(google);
    EXPECT_EQ(google.authorizationUrl, "https://accounts.google.com/o/oauth2/v2/auth");
    EXPECT_EQ(google.tokenUrl, "https://oauth2.googleapis.com/token");
    EXPECT_EQ(google.deviceUrl, "https://oauth2.googleapis.com/device/code");
    EXPECT_EQ(google.scope, "https://mail.google.com/");

    OAuthProvider other;
    other.tokenUrl = "https://auth.example.org/token";
    EXPECT_EQ(WithOAuthPreset(other).tokenUrl, "https://auth.example.org/token");

    EXPECT_EQ(OAuthProviderKindFromWord("Google"), OAuthProviderKind::Google);
    EXPECT_EQ(OAuthProviderKindFromWord("yahoo"), std::nullopt);
    EXPECT_EQ(OAuthProviderKindWord(OAuthProviderKind::Microsoft), "microsoft");
}

TEST(OAuthSettingsTest, EachGrantNamesWhatItMisses) {
    OAuthProvider empty;
    EXPECT_EQ(OAuthSettingsProblem(empty, OAuthGrant::AuthorizationCode),
              "no client id, no authorization URL, no token URL, no scope");
    EXPECT_EQ(OAuthSettingsProblem(empty, OAuthGrant::DeviceCode),
              "no client id, no device authorization URL, no token URL, no scope");
    EXPECT_EQ(OAuthSettingsProblem(empty, OAuthGrant::Refresh), "no client id, no token URL");

    OAuthProvider google;
    google.kind = OAuthProviderKind::Google;
    google = WithOAuthPreset(google);
    EXPECT_EQ(OAuthSettingsProblem(google, OAuthGrant::DeviceCode), "no client id");
    google.clientId = "1234.apps.example";
    for (const OAuthGrant grant :
         {OAuthGrant::AuthorizationCode, OAuthGrant::DeviceCode, OAuthGrant::Refresh}) {
        EXPECT_EQ(OAuthSettingsProblem(google, grant), "");
    }
    google.deviceUrl = "http://oauth2.example.org/device/code";
    EXPECT_EQ(OAuthSettingsProblem(google, OAuthGrant::DeviceCode),
              "the device authorization URL must begin with https://");
    EXPECT_EQ(OAuthSettingsProblem(google, OAuthGrant::Refresh), "");
}

struct EndpointCase {
    const char* name;
    const char* url;
    bool usable;
};

class OAuthEndpointTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(OAuthEndpointTest, IsHttpsOrHttpOnALoopbackAddress) {
    const EndpointCase& endpoint = GetParam();
    const std::string problem = EndpointProblem("token URL", endpoint.url);
    EXPECT_EQ(problem.empty(), endpoint.usable) << endpoint.url << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OAuthEndpointTest,
    testing::Values(EndpointCase{"Https", "https://login.example.org/token", true},
                    EndpointCase{"HttpsUpperCase", "HTTPS://login.example.org/token", true},
                    EndpointCase{"HttpLoopback", "http://127.0.0.1:8080/token", true},
                    EndpointCase{"HttpLoopbackRange", "http://127.45.6.7/token", true},
                    EndpointCase{"HttpIpv6Loopback", "http://[::1]:8080/token", true},
                    EndpointCase{"HttpLocalhost", "http://LocalHost:9000/token", true},
                    EndpointCase{"HttpElsewhere", "http://login.example.org/token", false},
                    EndpointCase{"HttpPrivateAddress", "http://192.168.1.10/token", false},
                    EndpointCase{"HttpLoopbackLookalike", "http://127.0.0.1.example.org/", false},
                    EndpointCase{"HttpLocalhostLookalike", "http://localhost.example.org/", false},
                    EndpointCase{"HttpLoopbackAsUserName", "http://127.0.0.1@example.org/", false},
                    EndpointCase{"OtherScheme", "ftp://127.0.0.1/token", false},
                    EndpointCase{"NoHost", "https:///token", false},
                    EndpointCase{"NotAnAddress", "login.example.org/token", false}),
    CaseName());

} // namespace
} // namespace quillon::test
