// The SASL initial responses that carry a bearer token, and the reading of a server's OAUTHBEARER
// error challenge.
#include "session/OAuthSasl.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

std::string Decoded(const std::string& base64) {
    return QByteArray::fromBase64(QByteArray::fromStdString(base64)).toStdString();
}

std::string Base64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

TEST(OAuthSaslTest, XOAuth2SendsTheUserAndTheBearerToken) {
    // The example of the providers' documentation.
    EXPECT_EQ(XOAuth2InitialResponse("someuser@example.com",
                                     "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"),
              "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNr"
              "QmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==");
}

TEST(OAuthSaslTest, OAuthBearerSendsAGs2HeaderHostPortAndToken) {
    // RFC 7628, section 4.1, with the user name's "," and "=" escaped as RFC 5801 says.
    EXPECT_EQ(Decoded(OAuthBearerInitialResponse("user@example.com", "server.example.com", 143,
                                                 "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==")),
              "n,a=user@example.com,\x01host=server.example.com\x01port=143\x01"
              "auth=Bearer vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==\x01\x01");
    EXPECT_EQ(Decoded(OAuthBearerInitialResponse("a,b=c", "h", 995, "t")),
              "n,a=a=2Cb=3Dc,\x01host=h\x01port=995\x01"
              "auth=Bearer t\x01\x01");
    EXPECT_EQ(Decoded(OAuthBearerErrorAcknowledgement()), "\x01");
}

TEST(OAuthSaslTest, AnErrorChallengeIsReadIntoAShortCause) {
    EXPECT_EQ(OAuthBearerErrorCause(Base64(R"({"status":"invalid_token"})")), "invalid_token");
    EXPECT_EQ(OAuthBearerErrorCause(Base64(R"({"status":"insufficient_scope","scope":"mail",)"
                                           R"("openid-configuration":"https://e.org/x"})")),
              "insufficient_scope (scope mail)");
    EXPECT_EQ(OAuthBearerErrorCause(Base64("not json")), "");
    EXPECT_EQ(OAuthBearerErrorCause("%%% not base64"), "");
    EXPECT_EQ(OAuthBearerErrorCause(Base64(R"({"scope":"mail"})")), "");
}

} // namespace
} // namespace quillon::test
