// The program as cron or a service runs it: a separate process with no display, its own store,
// options on the command line, and a POP3 server on loopback. These tests wait for the program's
// own 30-second hold-off before its first scheduled check.
#include "platform/RegistryStore.h"
#include "settings/ConnectionSecurity.h"
#include "settings/SettingsStorage.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/EventPump.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace quillon::test {
namespace {

// The start-up hold-off, a check, and plenty of room for a slow machine.
constexpr int kRunDeadlineMs = 120000;

class ProcessTest : public testing::Test {
protected:
    ProcessTest() { ::chmod(runtimeDir.path().c_str(), 0700); }

    ~ProcessTest() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    // The record the program will load: automatic checking on, overdue, aimed at `port`.
    static void PlantSettings(uint16_t port) {
        SettingsRecord record;
        record.port = port;
        record.autoCheckEnabled = 1;
        record.lastCheckTime = 0;
        SaveSettings(record);
    }

    // False (with a failure reported) when the program could not be started.
    bool StartProgram(const QStringList& args) {
        const char* binary = std::getenv("QUILLON_BINARY");
        if (binary == nullptr) {
            ADD_FAILURE() << "QUILLON_BINARY names the program under test";
            return false;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // The store and key file of TempStore are already in this process's environment.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString(runtimeDir.path()));
        child.setProcessEnvironment(environment);
        child.start(QString::fromLocal8Bit(binary), args);
        const bool started = child.waitForStarted(10000);
        EXPECT_TRUE(started) << child.errorString().toStdString();
        return started;
    }

    bool WaitForExit(int deadlineMs = kRunDeadlineMs) {
        return PumpUntil([this] { return child.state() == QProcess::NotRunning; }, deadlineMs);
    }

    std::string ChildOutput() { return child.readAllStandardError().toStdString(); }

    TempStore store;
    TempDir mailDir;
    TempDir runtimeDir;
    QProcess child;
};

TEST_F(ProcessTest, UnattendedRunRetrievesTheMailAndEndsByItself) {
    ScriptedPop3Server server;
    server.ServeMailbox(Pop3Mailbox(
        {{"uid-1", "Subject: one\r\n\r\nFirst.\r\n"}, {"uid-2", "Subject: two\r\n\r\nSecond.\r\n"}},
        "pw"));
    PlantSettings(server.port());
    const int64_t started = std::time(nullptr);

    ASSERT_TRUE(StartProgram({"hidden", "polls:1", "host:127.0.0.1", "/login:carol", "-password:pw",
                              QString::fromStdString("directory:" + mailDir.path() + "/")}));
    ASSERT_TRUE(WaitForExit()) << ChildOutput();

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << ChildOutput();
    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_EQ(server.connectionsAccepted(), 1);
    const QStringList saved = QDir(QString::fromStdString(mailDir.path())).entryList(QDir::Files);
    EXPECT_EQ(saved.size(), 2) << saved.join(QStringLiteral(" ")).toStdString();

    const SettingsRecord stored = StoredSettings();
    EXPECT_EQ(GetText(stored.host), "127.0.0.1");
    EXPECT_EQ(GetText(stored.userName), "carol");
    EXPECT_EQ(GetText(stored.password), "pw");
    EXPECT_EQ(GetText(stored.saveDirectory), mailDir.path() + "/");
    EXPECT_GE(stored.lastCheckTime, started + 30); // after the start-up hold-off
    EXPECT_LE(stored.lastCheckTime, std::time(nullptr));
}

TEST_F(ProcessTest, SigtermAfterACheckWasAttemptedStoresTheSettingsAndEndsWithStatusZero) {
    ScriptedPop3Server server; // accepts, and never greets
    PlantSettings(server.port());

    ASSERT_TRUE(StartProgram({"hidden", "polls:1", "host:127.0.0.1", "login:dave", "password:pw"}));
    ASSERT_TRUE(PumpUntil([&] { return server.connectionsAccepted() == 1; }, kRunDeadlineMs))
        << ChildOutput();
    child.terminate(); // SIGTERM
    ASSERT_TRUE(WaitForExit(20000)) << ChildOutput();

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << ChildOutput();
    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    EXPECT_TRUE(PumpUntil([&] { return server.clientGone(); }));
    const SettingsRecord stored = StoredSettings();
    EXPECT_EQ(GetText(stored.userName), "dave");
    EXPECT_EQ(GetText(stored.password), "pw");
    EXPECT_EQ(stored.lastCheckTime, 0); // the check never reached its end
    EXPECT_EQ(server.commands().size(), 0u);
}

// POP3S from the command line against a real Dovecot: the options are kept for later starts, and
// the server saw the login over TLS.
TEST_F(ProcessTest, Pop3sFromTheCommandLineRetrievesOverTls) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    DovecotServer dovecot("carol", "pw");
    ASSERT_TRUE(dovecot.UseTls(certificates.localhost));
    const std::string problem = dovecot.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(dovecot.Deliver("Subject: secure\r\n\r\nOver TLS.\r\n"));
    PlantSettings(110);
    SaveConnectionSecurity({SecurityMode::None, certificates.caFile});

    ASSERT_TRUE(
        StartProgram({"hidden", "polls:1", "security:pop3s",
                      QString::fromStdString("port:" + std::to_string(dovecot.pop3sPort())),
                      QStringLiteral("host:") + QString::fromLatin1(kTlsHost), "login:carol",
                      "password:pw", QString::fromStdString("directory:" + mailDir.path() + "/")}));
    ASSERT_TRUE(WaitForExit()) << ChildOutput();

    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    const QStringList saved = QDir(QString::fromStdString(mailDir.path())).entryList(QDir::Files);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(StoredSettings().port, dovecot.pop3sPort());
    EXPECT_EQ(RegistryKey(settingsRootName, settingsKeyPath).QueryDword("ConnectionSecurity"), 2u);
    PumpUntil([&] { return !dovecot.LogLines("Login: user=<carol>").empty(); }, 10000);
    const std::vector<std::string> logins = dovecot.LogLines("Login: user=<carol>");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].find(", TLS"), std::string::npos) << logins[0];
}

TEST_F(ProcessTest, AConnectionSecurityThatCannotBeUsedIsAUsageError) {
    ASSERT_TRUE(StartProgram({"hidden", "polls:1", "security:ssl"}));
    ASSERT_TRUE(WaitForExit(20000)) << ChildOutput();

    EXPECT_EQ(child.exitCode(), 64);
    EXPECT_EQ(ChildOutput(),
              "quillon: security:ssl: the connection security is none, stls or pop3s\n");
}

} // namespace
} // namespace quillon::test
