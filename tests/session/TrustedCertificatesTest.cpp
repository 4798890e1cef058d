// A trusted certificate file replaces the system's certificate authorities: a server vouched for
// by an authority the system trusts, but not by the file, is refused. The test makes its second
// test authority the system's only root for this process, as a public one would be.
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

class TrustedCertificatesTest : public CheckFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(TestCertificates::Get().problem, "");
        QSslConfiguration system = QSslConfiguration::defaultConfiguration();
        system.setCaCertificates(QSslCertificate::fromPath(
            QString::fromStdString(TestCertificates::Get().otherCaFile), QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(system);
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_system); }

    // POP3S from a server whose certificate the system's root vouches for.
    void CheckWithTrustedFile(const std::string& file) {
        server.ServeMailbox(Pop3Mailbox({Message("m1", "One")}, kPassword));
        server.UseTls(TestCertificates::Get().otherCa, true);
        NewDoc(server.port(), kTlsHost).Security() = {SecurityMode::Pop3s, file};
        ASSERT_TRUE(RunCheck());
    }

    const QSslConfiguration m_system = QSslConfiguration::defaultConfiguration();
    ScriptedPop3Server server;
};

TEST_F(TrustedCertificatesTest, TheSystemsRootsVouchWithoutAFile) {
    CheckWithTrustedFile("");
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
}

TEST_F(TrustedCertificatesTest, AFileNamingAPrivateAuthorityLeavesTheSystemsRootsOut) {
    CheckWithTrustedFile(TestCertificates::Get().caFile);
    EXPECT_EQ(shell.LastStatus(), std::string("Failed to connect to ") + kTlsHost +
                                      ": the server's certificate is not trusted");
}

} // namespace
} // namespace quillon::test
