// Whole checks over TLS against the scripted server: POP3S and STLS retrieve; a certificate that
// is not trusted, names another host or never comes ends the attempt with its cause, and nothing
// of the login is ever sent in the clear.
#include "session/QLDoc.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using Lines = std::vector<std::string>;

// Runs a document against a scripted server and compares what the user is told, what is reported
// and which commands went out unencrypted. Each table row brings its own server script as a
// function, which the parameterised test runs before it creates the document and starts the check.
// The tests behind the table use the same fixture but step through the check themselves, for
// injected bytes, time-outs, unusable settings and storage. All of them draw on one shared set of
// test certificates, which the fixture checks before each test body.
const TestCertificates& Certificates() {
    return TestCertificates::Get();
}

// Builds equal messages on each call, so a test can serve one copy and later compare a saved file
// with another.
std::vector<MailboxMessage> TwoMessages() {
    return {Message("m1", "One"), Message("m2", "Two")};
}

// With fromFirstByte the server expects the handshake at once, as the Pop3s cases need; without it
// the session begins in clear text and turns to TLS at STLS.
void ServeOver(ScriptedPop3Server& server, const ServerIdentity& identity, bool fromFirstByte) {
    server.ServeMailbox(Pop3Mailbox(TwoMessages(), kPassword));
    server.UseTls(identity, fromFirstByte);
}

struct TlsCase {
    const char* name;
    SecurityMode mode;
    std::function<void(ScriptedPop3Server&)> serve;
    bool trustTheTestCa; // else the system's roots
    std::string status;
    CheckOutcome outcome;
    std::string causeBegins; // the TLS library's or the server's words
    Lines commandsInTheClear;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TlsCase;
// failures then show the case's name instead of its raw bytes.
void PrintTo(const TlsCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kFailed = std::string("Failed to connect to ") + kTlsHost + ": ";
const std::string kUntrusted = kFailed + "the server's certificate is not trusted";
// OpenSSL's words for a certificate that no trusted authority signed.
const char* const kIssuerUnknown =
    "The issuer certificate of a locally looked up certificate could not be found";

class TlsFixture : public CheckFixture {
protected:
    // A fatal failure here skips the test body, so certificates that could not be made are
    // reported as that and not as a puzzling TLS error.
    void SetUp() override { ASSERT_EQ(Certificates().problem, ""); }

    // Connects to the scripted server's port under the name kTlsHost, the name its certificate has
    // to match. An empty `trusted` leaves the system's roots to decide. Both settings are replaced
    // together, before a check can start.
    QLDoc& NewTlsDoc(SecurityMode mode, const std::string& trusted) {
        NewDoc(server.port(), kTlsHost);
        doc->Security() = {mode, trusted};
        return *doc;
    }

    ScriptedPop3Server server;
};

class TlsCheckTest : public TlsFixture, public testing::WithParamInterface<TlsCase> {};

TEST_P(TlsCheckTest, EndsAsItsCertificateAndServerAllow) {
    const TlsCase& c = GetParam();
    c.serve(server);
    NewTlsDoc(c.mode, c.trustTheTestCa ? Certificates().caFile : "");

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), c.status);
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, c.outcome);
    EXPECT_THAT(shell.reports[0].cause, StartsWith(c.causeBegins));
    if (c.outcome != CheckOutcome::Succeeded) {
        // The cause adds to the status: the reason the status gives is not said again.
        EXPECT_THAT(shell.reports[0].cause, Not(HasSubstr(c.status.substr(kFailed.size()))));
    }
    EXPECT_EQ(server.commandsInTheClear(), c.commandsInTheClear);
    if (c.outcome == CheckOutcome::Succeeded) {
        EXPECT_THAT(server.Problems(), IsEmpty());
        EXPECT_EQ(ReadFileBytes(SavedName(2)), TwoMessages()[1].content);
    } else {
        EXPECT_EQ(doc->retryNotBefore(), clock.Now() + 60); // held off as after a time-out
        EXPECT_EQ(doc->Settings().lastCheckTime, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TlsCheckTest,
    testing::Values(
        TlsCase{"Pop3sRetrieves",
                SecurityMode::Pop3s,
                [](ScriptedPop3Server& s) { ServeOver(s, Certificates().localhost, true); },
                true,
                "Retrieved 2 new messages",
                CheckOutcome::Succeeded,
                "",
                {}},
        TlsCase{"StlsRetrieves",
                SecurityMode::Stls,
                [](ScriptedPop3Server& s) { ServeOver(s, Certificates().localhost, false); },
                true,
                "Retrieved 2 new messages",
                CheckOutcome::Succeeded,
                "",
                {"STLS"}},
        TlsCase{"Pop3sCertificateForAnotherHost",
                SecurityMode::Pop3s,
                [](ScriptedPop3Server& s) { ServeOver(s, Certificates().otherHost, true); },
                true,
                (kFailed + "the server's certificate is for another host name"),
                CheckOutcome::ProtocolBroken,
                "The host name did not match any of the valid hosts for this certificate",
                {}},
        TlsCase{"Pop3sCertificateOfAnotherCa",
                SecurityMode::Pop3s,
                [](ScriptedPop3Server& s) { ServeOver(s, Certificates().otherCa, true); },
                true,
                kUntrusted,
                CheckOutcome::ProtocolBroken,
                kIssuerUnknown,
                {}},
        TlsCase{"Pop3sPrivateCaAgainstTheSystemRoots",
                SecurityMode::Pop3s,
                [](ScriptedPop3Server& s) { ServeOver(s, Certificates().localhost, true); },
                false,
                kUntrusted,
                CheckOutcome::ProtocolBroken,
                kIssuerUnknown,
                {}},
        TlsCase{"StlsCertificateOfAnotherCa",
                SecurityMode::Stls,
                [](ScriptedPop3Server& s) { ServeOver(s, Certificates().otherCa, false); },
                true,
                kUntrusted,
                CheckOutcome::ProtocolBroken,
                kIssuerUnknown,
                {"STLS"}},
        TlsCase{"StlsRefused",
                SecurityMode::Stls,
                [](ScriptedPop3Server& s) {
                    s.Send("+OK ready\r\n").Expect("STLS").Send("-ERR not offered here\r\n");
                },
                true,
                (kFailed + "the server refused STLS"),
                CheckOutcome::ProtocolBroken,
                "-ERR not offered here",
                {"STLS"}},
        TlsCase{"StlsAcceptedButNoTlsFollows",
                SecurityMode::Stls,
                [](ScriptedPop3Server& s) {
                    s.Send("+OK ready\r\n").Expect("STLS").Send("+OK\r\n").CloseConnection();
                },
                true,
                (kFailed + "the secure connection could not be set up"),
                CheckOutcome::ProtocolBroken,
                "The remote host closed the connection",
                {"STLS"}},
        TlsCase{
            "Pop3sAgainstAPlainServer",
            SecurityMode::Pop3s,
            [](ScriptedPop3Server& s) { s.ServeMailbox(Pop3Mailbox(TwoMessages(), kPassword)); },
            true,
            (kFailed + "the secure connection could not be set up"),
            CheckOutcome::ProtocolBroken,
            "Error during SSL handshake: ",
            {}}),
    CaseName{});

using TlsEdgeTest = TlsFixture;

// What a man in the middle slips in behind "+OK" to STLS is thrown away with the clear text: had
// the engine read it, the "-ERR" would have been taken as the reply to USER.
TEST_F(TlsEdgeTest, BytesInjectedBehindTheStlsReplyNeverReachTheEngine) {
    ServeOver(server, Certificates().localhost, false);
    server.InjectFault(Fault::Append("STLS", "-ERR injected\r\n+OK injected too\r\n"));
    NewTlsDoc(SecurityMode::Stls, Certificates().caFile);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_THAT(server.commandsInTheClear(), ElementsAre("STLS"));
    Lines expected = {"STLS"};
    for (const std::string& line : LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"})) {
        expected.push_back(line);
    }
    EXPECT_EQ(server.commands(), expected);
}

// The handshake is part of connecting: a server that takes the connection and never answers it
// runs into the connection time-out.
TEST_F(TlsEdgeTest, TheConnectionTimeOutCoversTheHandshake) {
    NewTlsDoc(SecurityMode::Pop3s, Certificates().caFile); // the server accepts and stays silent
    // The check is only started, not run to its end, so that the test can look at it half-way.
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return server.connectionsAccepted() == 1; }));
    // Lets the document handle what is already queued, so that the state below is the one after
    // the connection was accepted.
    PumpQueued();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting);

    // Moves the test clock by the whole limit, 45 seconds as the status shows, without real
    // waiting; the Tick after it lets the document notice.
    clock.Advance(doc->Settings().connectionTimeout);
    doc->Tick();

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    // The time-out has its own wording, with a capital C in "Connect", so kFailed does not fit
    // here.
    EXPECT_EQ(shell.LastStatus(),
              std::string("Failed to Connect to ") + kTlsHost + " within 45 seconds.");
}

// A file that vouches for no server is caught before connecting, and the mode "none" never reads
// it.
TEST_F(TlsEdgeTest, ATrustedCertificateFileWithoutCertificatesStopsTheCheckBeforeConnecting) {
    const std::string notPem = mailDir.File("not-a-certificate.pem");
    ASSERT_TRUE(WriteFileBytes(notPem, "hello\n"));
    NewTlsDoc(SecurityMode::Pop3s, notPem);

    doc->StartCheck();

    // Nothing is pumped after StartCheck: the check has to be over, with its report made, by the
    // time the call returns.
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.LastStatus(), kFailed + "the trusted certificate file holds no certificate "
                                            "that can be read");
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);

    server.ServeMailbox(Pop3Mailbox(TwoMessages(), kPassword));
    // Only the mode changes. The unusable file is still set, so a successful check shows that it
    // is ignored.
    doc->Security().mode = SecurityMode::None;
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
}

// The mode and the trusted file go to the store at the moments the record does: the end of a check,
// and the close after a check was attempted; the next start loads them.
TEST_F(TlsEdgeTest, TheConnectionSecurityIsStoredWithTheRecord) {
    ServeOver(server, Certificates().localhost, true);
    NewTlsDoc(SecurityMode::Pop3s, Certificates().caFile);
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    EXPECT_EQ(QLDoc(clock, store).Security().mode, SecurityMode::Pop3s);
    EXPECT_EQ(QLDoc(clock, store).Security().trustedCertificates, Certificates().caFile);

    doc->Security() = {SecurityMode::Stls, ""};
    doc->DeleteContents();
    EXPECT_EQ(QLDoc(clock, store).Security().mode, SecurityMode::Stls);
    EXPECT_EQ(QLDoc(clock, store).Security().trustedCertificates, "");
}

// --- With no trusted certificate file in the settings, SSL_CERT_FILE and SSL_CERT_DIR name the
// roots in place of the system's; the settings' file wins over them. ---

enum class Pem { None, TestCa, OtherCa, NoCertificate };

struct RootsCase {
    const char* name;
    Pem certFile;      // what SSL_CERT_FILE names
    Pem certDir;       // what the one file of the folder SSL_CERT_DIR names holds
    bool settingsFile; // the settings name the test authority's file
    std::string status;
    CheckOutcome outcome;
};

void PrintTo(const RootsCase& c, std::ostream* out) {
    *out << c.name;
}

class TrustedRootsTest : public TlsFixture, public testing::WithParamInterface<RootsCase> {
protected:
    // A file of the kind, in the mail folder (mailDir) so that it goes with the test.
    std::string FileOf(Pem pem) {
        switch (pem) {
        case Pem::None:
            return {};
        case Pem::TestCa:
            return Certificates().caFile;
        case Pem::OtherCa:
            return Certificates().otherCaFile;
        case Pem::NoCertificate:
            WriteFileBytes(mailDir.File("not-a-certificate.pem"), "hello\n");
            return mailDir.File("not-a-certificate.pem");
        }
        return {};
    }

    // A folder holding the file and one that is no certificate, as a folder of roots may.
    std::string FolderOf(Pem pem) {
        if (pem == Pem::None) {
            return {};
        }
        std::string folder = mailDir.File("roots");
        std::filesystem::create_directory(folder);
        WriteFileBytes(folder + "/README", "certificates of this installation\n");
        WriteFileBytes(folder + "/ca.pem", ReadFileBytes(FileOf(pem)));
        return folder;
    }

    EnvOverride env;
};

TEST_P(TrustedRootsTest, TheEnvironmentNamesTheRootsWhenTheSettingsNameNone) {
    const RootsCase& c = GetParam();
    ServeOver(server, Certificates().localhost, true);
    const std::string file = FileOf(c.certFile);
    const std::string folder = FolderOf(c.certDir);
    env.Set("SSL_CERT_FILE", file.empty() ? nullptr : file.c_str());
    env.Set("SSL_CERT_DIR", folder.empty() ? nullptr : folder.c_str());
    NewTlsDoc(SecurityMode::Pop3s, c.settingsFile ? Certificates().caFile : "");

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), c.status);
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, c.outcome);
    if (c.outcome == CheckOutcome::SettingsUnusable) {
        EXPECT_EQ(shell.reports[0].cause, "SSL_CERT_FILE=" + file); // what to mend
        EXPECT_EQ(server.connectionsAccepted(), 0);
    }
}

const std::string kRetrieved = "Retrieved 2 new messages";

INSTANTIATE_TEST_SUITE_P(
    Environment, TrustedRootsTest,
    testing::Values(
        RootsCase{"CertFile", Pem::TestCa, Pem::None, false, kRetrieved, CheckOutcome::Succeeded},
        RootsCase{"CertDir", Pem::None, Pem::TestCa, false, kRetrieved, CheckOutcome::Succeeded},
        RootsCase{"CertFileOfAnotherCaAndCertDir", Pem::OtherCa, Pem::TestCa, false, kRetrieved,
                  CheckOutcome::Succeeded},
        // The environment's roots replace the system's: any other authority is not trusted.
        RootsCase{"CertFileOfAnotherCa", Pem::OtherCa, Pem::None, false, kUntrusted,
                  CheckOutcome::ProtocolBroken},
        RootsCase{"TheSettingsFileWins", Pem::OtherCa, Pem::OtherCa, true, kRetrieved,
                  CheckOutcome::Succeeded},
        RootsCase{"CertFileWithoutCertificates", Pem::NoCertificate, Pem::None, false,
                  kFailed + "the trusted certificate file holds no certificate that can be read",
                  CheckOutcome::SettingsUnusable}),
    CaseName{});

} // namespace
} // namespace quillon::test
