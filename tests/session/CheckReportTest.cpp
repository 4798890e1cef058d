// What the document reports when a check ends: the outcome a script acts on, the status text it
// ended with, and the cause in the server's or the system's words.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <ostream>
#include <string>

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

// A folder that its user may not write into: mode 0500, or for root (who writes into those) the
// immutable attribute, taken away again when the folder goes.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string& path) {
        if (::mkdir(path.c_str(), 0500) != 0) {
            return;
        }
        if (::geteuid() != 0) {
            m_refusal = std::strerror(EACCES);
            return;
        }
        m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (SetImmutable(true)) {
            m_refusal = std::strerror(EPERM);
        }
    }
    ~UnwritableFolder() {
        if (!m_refusal.empty() && m_fd >= 0) {
            static_cast<void>(SetImmutable(false));
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // The system's words for a write refused there; empty when the folder could not be made so.
    const std::string& refusal() const { return m_refusal; }

private:
    bool SetImmutable(bool on) const {
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int m_fd = -1;
    std::string m_refusal;
};

TEST_F(CheckReportEdgeTest, AFolderThatMayNotBeWrittenSaysSo) {
    ServeTwo(server);
    const std::string folder = mailDir.File("read-only");
    const UnwritableFolder unwritable(folder);
    if (unwritable.refusal().empty()) {
        GTEST_SKIP() << "the folder could not be made unwritable here";
    }
    SetText(NewDoc(server.port()).Settings().saveDirectory, folder + "/");

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SaveFailed);
    EXPECT_EQ(shell.reports[0].cause,
              "a message could not be saved in " + folder + "/: " + unwritable.refusal());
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
