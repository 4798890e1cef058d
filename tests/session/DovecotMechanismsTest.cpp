// The test Dovecot with every mechanism: logins that prove the password without sending it
// (APOP, CRAM-MD5) work from the same passwd file beside the token database, the server's log
// names the mechanism, and what the server received can be read.
#include "tests/support/DovecotServer.h"
#include "tests/support/Pop3LineClient.h"
#include "tests/support/TestAccount.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

std::string Hex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

class DovecotMechanismsTest : public testing::Test {
protected:
    void SetUp() override {
        dovecot.OfferEveryMechanism();
        const std::string problem = dovecot.Start();
        ASSERT_TRUE(problem.empty()) << problem;
    }

    DovecotServer dovecot{kUser, kPassword};
};

TEST_F(DovecotMechanismsTest, ApopAndCramMd5LogInWithoutThePasswordOnTheWire) {
    Pop3LineClient apop(dovecot.port());
    const std::string greeting = apop.Line();
    const std::string timestamp = QRegularExpression("<[^>]+>")
                                      .match(QString::fromStdString(greeting))
                                      .captured()
                                      .toStdString();
    ASSERT_FALSE(timestamp.empty()) << greeting;
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(timestamp + kPassword), QCryptographicHash::Md5);
    EXPECT_EQ(apop.Send("APOP " + std::string(kUser) + " " + Hex(digest)), "+OK Logged in.");

    Pop3LineClient cram(dovecot.port());
    EXPECT_THAT(cram.Line(), StartsWith("+OK"));
    const std::string challenge = cram.Send("AUTH CRAM-MD5");
    ASSERT_THAT(challenge, StartsWith("+ "));
    const QByteArray hmac = QMessageAuthenticationCode::hash(
        QByteArray::fromBase64(QByteArray::fromStdString(challenge.substr(2))),
        QByteArray(kPassword), QCryptographicHash::Md5);
    const QByteArray answer = QByteArray::fromStdString(std::string(kUser) + " " + Hex(hmac));
    EXPECT_EQ(cram.Send(answer.toBase64().toStdString()), "+OK Logged in.");

    EXPECT_THAT(dovecot.AwaitLogLines("method=APOP", 1), SizeIs(1));
    EXPECT_THAT(dovecot.AwaitLogLines("method=CRAM-MD5", 1), SizeIs(1));
    const std::string received = dovecot.ReceivedBeforeLogin();
    EXPECT_THAT(received, HasSubstr("APOP " + std::string(kUser) + " " + Hex(digest)));
    EXPECT_THAT(received, HasSubstr("AUTH CRAM-MD5"));
    EXPECT_THAT(received, Not(HasSubstr(kPassword)));
}

} // namespace
} // namespace quillon::test
