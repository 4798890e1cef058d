// What the document reports when a check ends: the outcome a script acts on, the status text it
// ended with, and the cause in the server's or the system's words.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>

namespace quillon::test {
namespace {

using testing::ElementsAre;
using testing::Field;

struct ReportCase {
    const char* name;
    std::function<void(ScriptedPop3Server&)> serve;
    std::function<void(SettingsRecord&)> adjust;
    CheckOutcome outcome;
    const char* status;
    const char* cause;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

void ServeTwo(ScriptedPop3Server& server) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One"), Message("m2", "Two")}, kPassword));
}

std::function<void(ScriptedPop3Server&)> TwoWith(const Fault& fault) {
    return [fault](ScriptedPop3Server& server) {
        ServeTwo(server);
        server.InjectFault(fault);
    };
}

void NoChange(SettingsRecord&) {}

class CheckReportTest : public CheckFixture, public testing::WithParamInterface<ReportCase> {
protected:
    ScriptedPop3Server server;
};

TEST_P(CheckReportTest, TellsTheOutcomeTheStatusAndTheCause) {
    const ReportCase& c = GetParam();
    c.serve(server);
    c.adjust(NewDoc(server.port()).Settings());

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, c.outcome);
    EXPECT_EQ(shell.reports[0].status, c.status);
    EXPECT_EQ(shell.reports[0].cause, c.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CheckReportTest,
    testing::Values(
        ReportCase{"Success", ServeTwo, NoChange, CheckOutcome::Succeeded,
                   "Retrieved 2 new messages", ""},
        ReportCase{"WrongPassword", ServeTwo,
                   [](SettingsRecord& s) { SetText(s.password, "wrong"); },
                   CheckOutcome::LoginRefused, "Failed to retrieve messages",
                   "the server refused PASS: -ERR authentication failed"},
        ReportCase{"UserRefused", TwoWith(Fault::Err("USER")), NoChange, CheckOutcome::LoginRefused,
                   "Failed to retrieve messages", "the server refused USER: -ERR scripted failure"},
        ReportCase{"GreetingRefused", TwoWith(Fault::Err("GREETING")), NoChange,
                   CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
                   "the server refused the connection: -ERR scripted failure"},
        ReportCase{"RetrRefused", TwoWith(Fault::Err("RETR 2")), NoChange,
                   CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
                   "the server refused RETR: -ERR scripted failure"},
        ReportCase{"QuitRefusedAfterDele", TwoWith(Fault::Err("QUIT")),
                   [](SettingsRecord& s) { s.removeAfterRetrieval = 1; },
                   CheckOutcome::ProtocolBroken,
                   "Retrieved 2 new messages, but the server refused to remove them",
                   "the server refused QUIT: -ERR scripted failure"},
        ReportCase{"QuitRefusedWithNothingToRemove", TwoWith(Fault::Err("QUIT")), NoChange,
                   CheckOutcome::Succeeded, "Retrieved 2 new messages", ""},
        ReportCase{"DroppedInAMessage", TwoWith(Fault::CloseAfterBytes("RETR 1", 20)), NoChange,
                   CheckOutcome::ServerSilent, "Failed to retrieve messages",
                   "the server closed the connection"},
        ReportCase{"FolderMissing", ServeTwo,
                   [](SettingsRecord& s) { SetText(s.saveDirectory, "/nonexistent/quillon/"); },
                   CheckOutcome::SaveFailed, "Failed to retrieve messages",
                   "a message could not be saved in /nonexistent/quillon/: No such file or "
                   "directory"},
        ReportCase{"FolderIsAFile", ServeTwo,
                   [](SettingsRecord& s) { SetText(s.saveDirectory, "/dev/null/"); },
                   CheckOutcome::SaveFailed, "Failed to retrieve messages",
                   "a message could not be saved in /dev/null/: Not a directory"}),

    CaseName{});

class CheckReportEdgeTest : public CheckFixture {
protected:
    ScriptedPop3Server server;
};

TEST_F(CheckReportEdgeTest, AWaitThatRunsOutReportsWhoWasSilent) {
    NewDoc(server.port()); // accepts and never greets
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return doc->connectionState() == ConnectionState::Connected; }));
    clock.Advance(doc->Settings().connectionTimeout);
    doc->Tick();

    EXPECT_THAT(shell.reports,
                ElementsAre(Field(&CheckReport::outcome, CheckOutcome::ServerSilent)));
    EXPECT_EQ(shell.reports[0].status, "Server didn't respond");
}

TEST_F(CheckReportEdgeTest, ARefusedConnectionEndsAtOnceOnlyWhenAskedTo) {
    NewDoc(ScriptedPop3Server::UnusedPort());
    doc->StartCheck();
    ASSERT_TRUE(
        PumpUntil([this] { return doc->connectError() == SocketError::ConnectionRefused; }));
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting); // waits for its time-out
    clock.Advance(doc->Settings().connectionTimeout);
    doc->Tick();
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::ConnectFailed);
    EXPECT_EQ(shell.reports[0].cause, "connection refused");

    doc->SetEndOnConnectError(true);
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(shell.reports.size(), 2u);
    EXPECT_EQ(shell.reports[1].outcome, CheckOutcome::ConnectFailed);
    EXPECT_EQ(shell.reports[1].status, "Failed to connect to 127.0.0.1");
    EXPECT_EQ(shell.reports[1].cause, "connection refused");
}

// Root may write into any folder, so only another user can see this refusal.
TEST_F(CheckReportEdgeTest, AFolderThatMayNotBeWrittenSaysSo) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into folders of mode 0500";
    }
    ServeTwo(server);
    const std::string folder = mailDir.File("read-only");
    ASSERT_EQ(::mkdir(folder.c_str(), 0500), 0);
    SetText(NewDoc(server.port()).Settings().saveDirectory, folder + "/");

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SaveFailed);
    EXPECT_EQ(shell.reports[0].cause,
              "a message could not be saved in " + folder + "/: Permission denied");
}

TEST_F(CheckReportEdgeTest, NoCheckWithoutAUserNameOrAnUnknownHost) {
    NewDoc(server.port());
    SetText(doc->Settings().userName, "");
    doc->StartCheck();
    SetText(doc->Settings().userName, kUser);
    SetText(doc->Settings().host, "mail.quillon.invalid");
    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 2u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(shell.reports[0].status, "");
    EXPECT_EQ(shell.reports[0].cause, "no user name is set");
    EXPECT_EQ(shell.reports[1].outcome, CheckOutcome::HostNotFound);
    EXPECT_EQ(shell.reports[1].status, "Failed to connect to mail.quillon.invalid");
}

} // namespace
} // namespace quillon::test
