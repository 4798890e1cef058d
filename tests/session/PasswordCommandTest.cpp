// The password command: its first output line logs the check in and is never stored; a password
// given for the run goes first; a command that fails, prints nothing or does not end fails the
// check before it connects, with what the command said. With OAuth 2.0 and no provider settings
// its line is the access token.
#include "session/QLCommandLineInfo.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"

#include <QByteArray>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

namespace quillon::test {
namespace {

constexpr const char* kCommandPassword = "from-the-command";

class PasswordCommandTest : public CheckFixture {
protected:
    QLDoc& DocWithCommand(const std::string& command) {
        NewDoc(server.port());
        doc->Login().passwordCommand = command;
        return *doc;
    }

    ScriptedPop3Server server;
    TempDir files;
};

TEST_F(PasswordCommandTest, ItsFirstLineIsThePasswordOfThisCheckOnly) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One")}, kCommandPassword));
    DocWithCommand(std::string("printf '%s\\nsecond line\\n' ") + kCommandPassword);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_EQ(server.commands()[1], std::string("PASS ") + kCommandPassword);
    EXPECT_EQ(GetText(StoredSettings(store).password), kPassword); // the record's, unchanged
}

TEST_F(PasswordCommandTest, APasswordGivenForTheRunGoesFirst) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One")}, "given"));
    const std::string marker = files.File("ran");
    DocWithCommand("touch " + marker + "; echo " + kCommandPassword);
    QLCommandLineInfo info;
    info.ParseParam("password:given");
    doc->ApplyCommandLine(info);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

struct FailingCase {
    const char* command;
    const char* status;
};

TEST_F(PasswordCommandTest, AFailingOrSilentCommandFailsTheCheckBeforeItConnects) {
    const FailingCase cases[] = {
        {"echo 'no such entry' >&2; echo ignored; exit 2",
         "The password command failed: no such entry"},
        {"exit 3", "The password command failed: it ended with status 3"},
        {"true", "The password command failed: it printed nothing"},
        {"echo", "The password command failed: it printed nothing"},
        {"kill -KILL $$", "The password command failed: it was ended by signal 9"},
    };
    for (const FailingCase& c : cases) {
        shell.reports.clear();
        DocWithCommand(c.command);
        ASSERT_TRUE(RunCheck());
        ASSERT_EQ(shell.reports.size(), 1u) << c.command;
        EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable) << c.command;
        EXPECT_EQ(shell.reports[0].status, c.status) << c.command;
    }
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// The connection time-out covers the command: one that has not ended by then is killed.
TEST_F(PasswordCommandTest, ACommandThatDoesNotEndIsKilledAtTheConnectionTimeOut) {
    const std::string pidFile = files.File("pid");
    DocWithCommand("echo $$ > " + pidFile + "; exec sleep 300");
    doc->StartCheck();
    ASSERT_EQ(doc->connectionState(), ConnectionState::Preparing);
    ASSERT_TRUE(PumpUntil([&] { return !ReadFileBytes(pidFile).empty(); }));
    const pid_t pid = std::stoi(ReadFileBytes(pidFile));

    clock.Advance(doc->Settings().connectionTimeout - 1);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Preparing);
    clock.Advance(1);
    doc->Tick();

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(shell.reports[0].status,
              "The password command failed: it did not end: no answer within 45 seconds");
    EXPECT_TRUE(PumpUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// Without the provider's settings the command hands out the access token; one that would make
// the AUTH line longer than 255 octets waits for the server's empty challenge.
TEST_F(PasswordCommandTest, WithOAuthAndNoProviderItsLineIsTheAccessToken) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    server.UseTls(certificates.localhost, true);
    std::string response;
    server.Send("+OK ready\r\n")
        .Expect("CAPA")
        .Send("+OK\r\nSASL XOAUTH2\r\n.\r\n")
        .Expect("AUTH XOAUTH2")
        .Send("+ \r\n");
    server.SetCommandObserver([&](const std::string& line) {
        if (line.size() > 40 && response.empty()) {
            response = line;
            server.SendNow("+OK logged in\r\n");
        }
    });
    NewDoc(server.port(), kTlsHost);
    doc->Security() = {SecurityMode::Pop3s, certificates.caFile};
    doc->Login().method = LoginMethod::OAuth2;
    doc->Login().passwordCommand = "echo " + std::string(200, 't');

    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return !response.empty(); }));

    const std::string decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(response)).toStdString();
    EXPECT_EQ(decoded, "user=" + std::string(kUser) + "\x01" + "auth=Bearer " +
                           std::string(200, 't') + "\x01\x01");
}

} // namespace
} // namespace quillon::test
