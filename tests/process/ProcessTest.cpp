// The program as cron or a service runs it: a separate process with no display and no runtime
// folder, its own store, options on the command line, and a POP3 server on loopback. The runs
// with --check-now end after their one check; the others wait for the program's own 30-second
// hold-off before the first scheduled check.
#include "platform/RegistryStore.h"
#include "settings/ConnectionSecurity.h"
#include "settings/SecretValue.h"
#include "settings/SettingsStorage.h"
#include "tests/support/CaseName.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/EventPump.h"
#include "tests/support/FilterRules.h"
#include "tests/support/OidcProvider.h"
#include "tests/support/ScriptedBrowser.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestAccount.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The start-up hold-off, a check, and plenty of room for a slow machine.
constexpr int kRunDeadlineMs = 120000;
// A --check-now run: start-up and one check on loopback.
constexpr int kCheckNowDeadlineMs = 30000;

// Environment changes for one run: a value to set, or none to remove the variable.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ProcessTest : public testing::Test {
protected:
    ~ProcessTest() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    // The record the program will load, aimed at `port`: automatic checking on and overdue.
    void PlantSettings(uint16_t port, bool scheduled = true) const {
        SettingsRecord record;
        record.port = port;
        record.autoCheckEnabled = scheduled ? 1 : 0;
        record.lastCheckTime = scheduled ? 0 : static_cast<int32_t>(std::time(nullptr));
        SaveSettings(store, record);
    }

    // Cron's environment: no display, no runtime folder; temporary files in a private folder.
    // The store and key file of TempStore are already in this process's environment.
    QProcessEnvironment CronEnvironment(const EnvironmentChanges& changes) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tempDir.path()));
        for (const auto& [name, value] : changes) {
            if (value) {
                environment.insert(QString::fromStdString(name), QString::fromStdString(*value));
            } else {
                environment.remove(QString::fromStdString(name));
            }
        }
        return environment;
    }

    // False (with a failure reported) when the program could not be started.
    bool StartProgram(const QStringList& args, const EnvironmentChanges& changes = {}) {
        const char* binary = std::getenv("QUILLON_BINARY");
        if (binary == nullptr) {
            ADD_FAILURE() << "QUILLON_BINARY names the program under test";
            return false;
        }
        child.setProcessEnvironment(CronEnvironment(changes));
        child.start(QString::fromLocal8Bit(binary), args);
        const bool started = child.waitForStarted(10000);
        EXPECT_TRUE(started) << child.errorString().toStdString();
        return started;
    }

    bool WaitForExit(int deadlineMs = kRunDeadlineMs) {
        return PumpUntil([this] { return child.state() == QProcess::NotRunning; }, deadlineMs);
    }

    // Runs the program to its end; false (with a failure reported) when it did not end by itself.
    bool RunToEnd(const QStringList& args, const EnvironmentChanges& changes = {}) {
        if (!StartProgram(args, changes)) {
            return false;
        }
        const bool ended = WaitForExit(kCheckNowDeadlineMs);
        EXPECT_TRUE(ended) << "still running: " << ChildOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << ChildOutput();
        return ended;
    }

    std::string ChildOutput() { return child.readAllStandardError().toStdString(); }
    std::string ChildStandardOutput() { return child.readAllStandardOutput().toStdString(); }

    QStringList Aimed(QStringList args) const {
        args << QStringLiteral("host:127.0.0.1") << QString::fromLatin1("login:") + kUser
             << QString::fromStdString("directory:" + mailDir.path() + "/");
        return args;
    }

    int SavedFiles() const {
        return static_cast<int>(
            QDir(QString::fromStdString(mailDir.path())).entryList(QDir::Files).size());
    }

    TempStore store;
    TempDir mailDir;
    TempDir tempDir;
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
    EXPECT_EQ(ChildOutput(), ""); // no Qt warning, although XDG_RUNTIME_DIR is unset
    struct stat runtime {};
    ASSERT_EQ(
        ::lstat(tempDir.File("quillon-runtime-" + std::to_string(::getuid())).c_str(), &runtime),
        0);
    EXPECT_EQ(runtime.st_mode & 0777, 0700u);
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(SavedFiles(), 2);

    const SettingsRecord stored = StoredSettings(store);
    EXPECT_EQ(GetText(stored.host), "127.0.0.1");
    EXPECT_EQ(GetText(stored.userName), "carol");
    EXPECT_EQ(GetText(stored.password), ""); // the password was given for this run only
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
    const SettingsRecord stored = StoredSettings(store);
    EXPECT_EQ(GetText(stored.userName), "dave");
    EXPECT_EQ(GetText(stored.password), ""); // the password was given for this run only
    EXPECT_EQ(stored.lastCheckTime, 0);      // the check never reached its end
    EXPECT_EQ(server.commands().size(), 0u);
}

// One --check-now run against a server set up as the case says, with automatic checking off and
// no check due: the exit status and the one line on standard error tell what happened.
struct ExitCase {
    const char* name;
    std::function<uint16_t(ScriptedPop3Server&)> serve; // the port the settings name
    QStringList args; // after --check-now hidden and the server's host, user and folder
    int status;
    const char* line; // what the one line on standard error holds; nothing at all when null
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

uint16_t ServeTwo(ScriptedPop3Server& server) {
    server.ServeMailbox(Pop3Mailbox(
        {{"m1", "Subject: One\r\n\r\nFirst.\r\n"}, {"m2", "Subject: Two\r\n\r\nSecond.\r\n"}},
        kPassword));
    return server.port();
}

std::function<uint16_t(ScriptedPop3Server&)> TwoWith(const Fault& fault) {
    return [fault](ScriptedPop3Server& server) {
        ServeTwo(server);
        server.InjectFault(fault);
        return server.port();
    };
}

uint16_t ServeNothing(ScriptedPop3Server& server) {
    return server.port();
}

uint16_t RefuseConnections(ScriptedPop3Server&) {
    return ScriptedPop3Server::UnusedPort();
}

const QString kPasswordArg = QString::fromLatin1("password:") + kPassword;

class CheckNowTest : public ProcessTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(CheckNowTest, ExitsWithTheCheckResultAndWritesOneLineWhenItFailed) {
    const ExitCase& c = GetParam();
    ScriptedPop3Server server;
    PlantSettings(c.serve(server), false);
    QStringList args = Aimed({"--check-now", "hidden", kPasswordArg});
    args << c.args;

    ASSERT_TRUE(RunToEnd(args));

    const std::string errors = ChildOutput();
    EXPECT_EQ(child.exitCode(), c.status) << errors;
    if (c.line == nullptr) {
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_THAT(errors, StartsWith("quillon: "));
        EXPECT_THAT(errors, HasSubstr(c.line));
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors; // one line
    }
    EXPECT_LE(server.connectionsAccepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ExitStatuses, CheckNowTest,
    testing::Values(
        ExitCase{"Success", ServeTwo, {}, 0, nullptr},
        ExitCase{"UnknownOption",
                 ServeNothing,
                 {"--frobnicate"},
                 64,
                 "quillon: unknown option --frobnicate\n"},
        ExitCase{"HostNotFound",
                 ServeNothing,
                 {"host:mail.quillon.invalid"},
                 68,
                 "Failed to connect to mail.quillon.invalid (host not found)"},
        ExitCase{"ConnectionRefused",
                 RefuseConnections,
                 {},
                 69,
                 "Failed to connect to 127.0.0.1 (connection refused)"},
        ExitCase{"FolderMissing",
                 ServeTwo,
                 {"directory:/nonexistent/quillon/"},
                 74,
                 "Failed to retrieve messages (a message could not be saved"},
        ExitCase{"ServerDropsTheConnection",
                 TwoWith(Fault::CloseAfterBytes("RETR 1", 20)),
                 {},
                 75,
                 "Failed to retrieve messages (the server closed the connection)"},
        ExitCase{"RetrRefused",
                 TwoWith(Fault::Err("RETR 2")),
                 {},
                 76,
                 "Failed to retrieve messages (the server refused RETR: -ERR scripted failure)"},
        ExitCase{"WrongPassword",
                 ServeTwo,
                 {"password:wrong"},
                 77,
                 "quillon: Failed to retrieve messages (the server refused PASS: -ERR "
                 "authentication failed)\n"},
        ExitCase{"ServerBusy",
                 TwoWith(Fault::Replace("PASS", "-ERR [IN-USE] Mailbox locked\r\n")),
                 {},
                 75,
                 "quillon: The server is busy: [IN-USE] Mailbox locked (the server refused PASS"},
        ExitCase{"NoSafeLoginOffered",
                 ServeTwo,
                 {"auth:best"},
                 76,
                 "(the server offers no login that keeps the password safe without TLS)"},
        ExitCase{"NoUserName", ServeNothing, {"login:"}, 78, "quillon: no user name is set\n"},
        ExitCase{"LineBreakInUserName",
                 ServeNothing,
                 {"login:carol\r\nDELE 1"},
                 78,
                 "the user name of login: holds a line break"},
        ExitCase{"UnreadablePasswordFile",
                 ServeNothing,
                 {"--password-file=/nonexistent/pw"},
                 78,
                 "cannot read the password file /nonexistent/pw"}),
    CaseName{});

TEST_F(ProcessTest, HelpAndVersionPrintOnStandardOutputAndStartNothing) {
    const struct {
        const char* option;
        const char* begins;
    } cases[] = {{"--help", "Usage: quillon [option ...]\n"}, {"--version", "quillon 1.0.0.1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // An X display that does not exist: nothing of Qt is started to find that out.
        ASSERT_TRUE(RunToEnd({c.option, "hidden"}, {{"DISPLAY", ":97"}}));
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_THAT(ChildStandardOutput(), StartsWith(c.begins));
        EXPECT_EQ(ChildOutput(), "");
    }
    struct stat info {};
    EXPECT_NE(::stat(store.registryPath().c_str(), &info), 0); // the store was never opened
}

TEST_F(ProcessTest, VerboseRunWritesEveryStatusTextAndTakesThePasswordFromItsFile) {
    ScriptedPop3Server server;
    ServeTwo(server);
    PlantSettings(server.port(), false);
    const std::string passwordFile = tempDir.File("password");
    ASSERT_TRUE(WriteFileBytes(passwordFile, std::string(kPassword) + "\r\nnot this line\n"));
    ASSERT_EQ(chmod(passwordFile.c_str(), 0600), 0);

    ASSERT_TRUE(RunToEnd(Aimed({"--check-now", "--verbose", "password:wrong",
                                QString::fromStdString("--password-file=" + passwordFile)})));

    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(ChildOutput(), "quillon: Connecting to 127.0.0.1\n"
                             "quillon: Connected to 127.0.0.1\n"
                             "quillon: Retrieving message 1 of 2\n"
                             "quillon: Retrieving message 2 of 2\n"
                             "quillon: Retrieved 2 new messages\n");
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_EQ(SavedFiles(), 2);
    // The password was for this run: before, it was left in the store all the same.
    EXPECT_EQ(GetText(StoredSettings(store).password), "");
}

// Another user who may write the store's folder planted settings whose filter runs a program:
// before, the program ran as the user who checked.
TEST_F(ProcessTest, AStoreThatAnotherUserCouldHavePlantedIsNeitherReadNorRun) {
    ScriptedPop3Server server;
    ServeTwo(server);
    const std::string shared = tempDir.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const Store planted(shared + "/registry.sqlite3", shared + "/settings.key");
    const std::string marker = tempDir.File("ran");
    SettingsRecord record;
    record.port = server.port();
    AddFilter(record, "Subject", "", FilterAction::ExecuteProgram, "/usr/bin/touch " + marker);
    SaveSettings(planted, record);

    ASSERT_TRUE(RunToEnd(Aimed({"--check-now", "hidden", kPasswordArg}),
                         {{"QUILLON_REGISTRY", planted.path()},
                          {"QUILLON_SETTINGS_KEY_FILE", planted.keyFilePath()}}));

    EXPECT_EQ(child.exitCode(), 78);
    EXPECT_EQ(ChildOutput(), "quillon: The settings store " + planted.path() +
                                 " is not safe: other users may add, remove or rename files in "
                                 "its folder " +
                                 shared + " (mode 0777)\n");
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A FIFO at the lock file's path made --check-now wait for ever.
TEST_F(ProcessTest, AFifoAtTheLockFilesPathEndsTheCheckAtOnce) {
    ScriptedPop3Server server;
    ServeTwo(server);
    PlantSettings(server.port(), false);
    const std::string lock = store.registryPath() + ".lock";
    ASSERT_EQ(mkfifo(lock.c_str(), 0400), 0);

    ASSERT_TRUE(RunToEnd(Aimed({"--check-now", "hidden", kPasswordArg})));

    EXPECT_EQ(child.exitCode(), 78);
    EXPECT_THAT(ChildOutput(), HasSubstr("The lock file " + lock + " is not a regular file"));
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// No Secret Service answers: the check fails, and the password of the record is not used instead.
TEST_F(ProcessTest, AKeyringThatCannotBeReachedEndsTheCheckAsUnusableSettings) {
    ScriptedPop3Server server;
    ServeTwo(server);
    PlantSettings(server.port(), false);
    SavePasswordInKeyring(store, true);

    ASSERT_TRUE(
        RunToEnd(Aimed({"--check-now", "hidden"}),
                 {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempDir.File("no-bus-here")}}));

    EXPECT_EQ(child.exitCode(), 78);
    EXPECT_THAT(ChildOutput(), StartsWith("quillon: The system keyring cannot be reached"));
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// A key file that is not a key: the settings cannot be used, nothing connects, nothing is stored.
TEST_F(ProcessTest, AMalformedKeyFileEndsTheRunAsUnusableSettings) {
    ScriptedPop3Server server;
    ServeTwo(server);
    PlantSettings(server.port(), false); // makes the store's folder
    ASSERT_TRUE(WriteFileBytes(store.keyPath(), "not a key\n"));

    ASSERT_TRUE(RunToEnd(Aimed({"--check-now", "hidden", kPasswordArg})));

    EXPECT_EQ(child.exitCode(), 78);
    EXPECT_THAT(ChildOutput(),
                HasSubstr("The settings key file " + store.keyPath() + " cannot be used"));
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_EQ(ReadFileBytes(store.keyPath()), "not a key\n");
}

TEST_F(ProcessTest, AnUnreachableXDisplayFallsBackToRunningWithoutAWindow) {
    ScriptedPop3Server server;
    ServeTwo(server);
    PlantSettings(server.port(), false);

    ASSERT_TRUE(RunToEnd(Aimed({"--check-now", kPasswordArg}), {{"DISPLAY", ":97"}}));

    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(ChildOutput(), "quillon: cannot open the display :97; running without a window\n");
    EXPECT_EQ(SavedFiles(), 2);
}

// POP3S from the command line against a real Dovecot: one check at once saves the mailbox, the
// options are kept for later starts, and the server saw the login over TLS.
TEST_F(ProcessTest, Pop3sFromTheCommandLineRetrievesOverTls) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    DovecotServer dovecot("carol", "pw");
    ASSERT_TRUE(dovecot.UseTls(certificates.localhost));
    const std::string problem = dovecot.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(dovecot.Deliver("Subject: secure\r\n\r\nOver TLS.\r\n"));
    PlantSettings(110, false);
    SaveConnectionSecurity(store, {SecurityMode::None, certificates.caFile});

    ASSERT_TRUE(
        RunToEnd({"--check-now", "hidden", "security:pop3s",
                  QString::fromStdString("port:" + std::to_string(dovecot.pop3sPort())),
                  QStringLiteral("host:") + QString::fromLatin1(kTlsHost), "login:carol",
                  "password:pw", QString::fromStdString("directory:" + mailDir.path() + "/")}));

    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    const QStringList saved = QDir(QString::fromStdString(mailDir.path())).entryList(QDir::Files);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(StoredSettings(store).port, dovecot.pop3sPort());
    EXPECT_EQ(OpenProgramKey(store).QueryDword("ConnectionSecurity"), 2u);
    PumpUntil([&] { return !dovecot.LogLines("Login: user=<carol>").empty(); }, 10000);
    const std::vector<std::string> logins = dovecot.LogLines("Login: user=<carol>");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].find(", TLS"), std::string::npos) << logins[0];
}

// --- Profiles: each its own store, key and lock, so that two check at the same time. ---

class ProfileTest : public ProcessTest {
protected:
    // The store where the program must find the profile, written without the program's help.
    Store ProfileStore(const std::string& name) const {
        return Store(config.File("quillon/profiles/" + name + "/registry.sqlite3"));
    }

    void PlantProfile(const std::string& name, uint16_t port, const TempDir& mail) const {
        SettingsRecord record;
        SetText(record.host, "127.0.0.1");
        record.port = port;
        SetText(record.userName, kUser);
        SetText(record.password, kPassword);
        SetText(record.saveDirectory, mail.path() + "/");
        record.lastCheckTime = static_cast<int32_t>(std::time(nullptr)); // nothing is due
        SaveSettings(ProfileStore(name), record);
    }

    bool StartProfile(QProcess& program, const std::string& name) const {
        program.setProcessEnvironment(CronEnvironment({{"QUILLON_REGISTRY", std::nullopt},
                                                       {"QUILLON_SETTINGS_KEY_FILE", std::nullopt},
                                                       {"XDG_CONFIG_HOME", config.path()}}));
        program.start(QString::fromLocal8Bit(std::getenv("QUILLON_BINARY")),
                      {"--check-now", "hidden", QString::fromStdString("--profile=" + name)});
        return program.waitForStarted(10000);
    }

    static std::string Ended(QProcess& program) {
        return std::to_string(program.exitCode()) + ": " +
               program.readAllStandardError().toStdString();
    }

    TempDir config;
};

// While the work profile's check holds its lock (its server holds back a message), the home
// profile checks from start to end; then work ends too. Neither touches the other's store.
TEST_F(ProfileTest, TwoProfilesCheckAtTheSameTimeEachInItsOwnStore) {
    ScriptedPop3Server work;
    ScriptedPop3Server home;
    work.ServeMailbox(Pop3Mailbox(
        {{"w1", "Subject: w1\r\n\r\nW1.\r\n"}, {"w2", "Subject: w2\r\n\r\nW2.\r\n"}}, kPassword));
    home.ServeMailbox(Pop3Mailbox({{"h1", "Subject: h1\r\n\r\nH1.\r\n"}}, kPassword));
    // The first byte of the message's reply goes out; the rest waits for ReleasePiece().
    work.InjectFault(Fault::SplitHeld("RETR 1", {1}));
    TempDir workMail;
    TempDir homeMail;
    PlantProfile("work", work.port(), workMail);
    PlantProfile("home", home.port(), homeMail);

    QProcess workRun;
    QProcess homeRun;
    ASSERT_TRUE(StartProfile(workRun, "work"));
    ASSERT_TRUE(PumpUntil([&] { return std::ranges::count(work.commands(), "RETR 1") == 1; },
                          kCheckNowDeadlineMs))
        << Ended(workRun);
    ASSERT_TRUE(StartProfile(homeRun, "home"));
    ASSERT_TRUE(
        PumpUntil([&] { return homeRun.state() == QProcess::NotRunning; }, kCheckNowDeadlineMs));
    EXPECT_EQ(homeRun.exitCode(), 0) << Ended(homeRun);
    EXPECT_EQ(workRun.state(), QProcess::Running); // still checking, its lock held
    work.ReleasePiece();
    ASSERT_TRUE(
        PumpUntil([&] { return workRun.state() == QProcess::NotRunning; }, kCheckNowDeadlineMs));
    EXPECT_EQ(workRun.exitCode(), 0) << Ended(workRun);

    EXPECT_EQ(StoredUidl(ProfileStore("work")), "1 w1\r\n2 w2\r\n.\r\n");
    EXPECT_EQ(StoredUidl(ProfileStore("home")), "1 h1\r\n.\r\n");
    EXPECT_EQ(QDir(QString::fromStdString(workMail.path())).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(QString::fromStdString(homeMail.path())).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(work.connectionsAccepted(), 1);
    EXPECT_EQ(home.connectionsAccepted(), 1);
    struct stat info {};
    EXPECT_EQ(::stat(config.File("quillon/profiles/work/settings.key").c_str(), &info), 0);
    EXPECT_NE(::stat(config.File("quillon/registry.sqlite3").c_str(), &info), 0); // untouched
    EXPECT_NE(::stat(store.registryPath().c_str(), &info), 0);
}

TEST_F(ProfileTest, AProfileThatWouldBeAPathIsRefusedBeforeAnythingIsMade) {
    QProcess program;
    program.setProcessEnvironment(
        CronEnvironment({{"QUILLON_REGISTRY", std::nullopt}, {"XDG_CONFIG_HOME", config.path()}}));
    program.start(QString::fromLocal8Bit(std::getenv("QUILLON_BINARY")),
                  {"--check-now", "hidden", "--profile=../../elsewhere"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(PumpUntil([&] { return program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(program.exitCode(), 64);
    EXPECT_THAT(program.readAllStandardError().toStdString(),
                StartsWith("quillon: --profile=../../elsewhere: a profile name is letters"));
    EXPECT_TRUE(QDir(QString::fromStdString(config.path())).isEmpty());
}

// certs: names the authority of a server with a private one, and is kept for later starts; a
// file that vouches for nobody ends the check before it connects, as settings that cannot be used.
TEST_F(ProcessTest, CertsFromTheCommandLineIsKeptAndAFileWithoutCertificatesIsUnusable) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    ScriptedPop3Server server;
    ServeTwo(server);
    server.UseTls(certificates.localhost, true);
    PlantSettings(server.port(), false);
    const QStringList pop3s =
        Aimed({"--check-now", "hidden", kPasswordArg, "security:pop3s",
               QString::fromStdString("port:" + std::to_string(server.port()))})
        << QStringLiteral("host:") + QString::fromLatin1(kTlsHost); // the certificate's name

    ASSERT_TRUE(RunToEnd(QStringList(pop3s) << "certs:/nonexistent/ca.pem"));
    EXPECT_EQ(child.exitCode(), 78);
    EXPECT_EQ(ChildOutput(), std::string("quillon: Failed to connect to ") + kTlsHost +
                                 ": the trusted certificate file holds no certificate that can "
                                 "be read (/nonexistent/ca.pem)\n");
    EXPECT_EQ(server.connectionsAccepted(), 0);

    ASSERT_TRUE(
        RunToEnd(QStringList(pop3s) << QString::fromStdString("certs:" + certificates.caFile)));
    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    EXPECT_EQ(SavedFiles(), 2);
    const std::optional<RegistryValue> kept =
        OpenProgramKey(store).QueryValue("TrustedCertificates");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, certificates.caFile);
}

TEST_F(ProcessTest, AConnectionSecurityThatCannotBeUsedIsAUsageError) {
    ASSERT_TRUE(RunToEnd({"hidden", "polls:1", "security:ssl"}));

    EXPECT_EQ(child.exitCode(), 64);
    EXPECT_EQ(ChildOutput(),
              "quillon: security:ssl: the connection security is none, stls or pop3s\n");
}

// Each login method from the command line fetches from a Dovecot that offers every mechanism;
// the server's log names the mechanism of each run.
TEST_F(ProcessTest, EachLoginMethodFetchesFromDovecot) {
    DovecotServer dovecot(kUser, kPassword);
    dovecot.OfferEveryMechanism();
    const std::string problem = dovecot.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    PlantSettings(dovecot.port(), false);
    const std::pair<const char*, const char*> methods[] = {
        {"auth:user", "PLAIN"},
        {"auth:best", "SCRAM-SHA-256"},
        {"auth:apop", "APOP"},
        {"auth:sasl=SCRAM-SHA-1", "SCRAM-SHA-1"},
        {"auth:sasl=CRAM-MD5", "CRAM-MD5"},
        {"auth:sasl=LOGIN", "LOGIN"},
    };
    int run = 0;
    for (const auto& [option, mechanism] : methods) {
        ASSERT_TRUE(dovecot.Deliver("Subject: " + std::string(option) + "\r\n\r\nHi.\r\n"));
        ASSERT_TRUE(RunToEnd(Aimed({"--check-now", "hidden", kPasswordArg, option})));
        EXPECT_EQ(child.exitCode(), 0) << option << ": " << ChildOutput();
        EXPECT_EQ(SavedFiles(), ++run) << option;
        EXPECT_EQ(dovecot.AwaitLogLines(std::string("method=") + mechanism, 1).size(), 1u)
            << option;
    }
    EXPECT_EQ(OpenProgramKey(store).QueryDword("Authentication"), 3u); // the last one is kept
}

// The command's first line is the password of each run; a failing one ends the run with 78 and
// its first line of standard error.
TEST_F(ProcessTest, ThePasswordCommandLogsInAndItsFailureExits78) {
    ScriptedPop3Server server;
    ServeTwo(server);
    PlantSettings(server.port(), false);

    ASSERT_TRUE(RunToEnd(Aimed(
        {"--check-now", "hidden", QString::fromLatin1("--password-command=echo ") + kPassword})));
    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    EXPECT_EQ(SavedFiles(), 2);
    EXPECT_EQ(GetText(StoredSettings(store).password), ""); // never stored

    ASSERT_TRUE(RunToEnd(
        Aimed({"--check-now", "hidden", "--password-command=echo 'no such entry' >&2; exit 1"})));
    EXPECT_EQ(child.exitCode(), 78);
    EXPECT_EQ(ChildOutput(),
              "quillon: The password command failed: no such entry (it ended with status 1)\n");
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

// Signed in without a window by the device grant, the mailbox is then checked with OAuth 2.0
// over STLS, Dovecot asking the provider about each token.
class OAuthProcessTest : public ProcessTest {
protected:
    QStringList ProviderOptions() const {
        const OAuthProvider settings = provider.Settings();
        return {"oauth2:other",
                QString::fromStdString("client-id:" + settings.clientId),
                QString::fromStdString("authorize-url:" + settings.authorizationUrl),
                QString::fromStdString("token-url:" + settings.tokenUrl),
                QString::fromStdString("device-url:" + settings.deviceUrl),
                QString::fromStdString("scope:" + settings.scope)};
    }

    // The address and the code of the line --authorize writes, once it is there.
    bool ReadPrompt(std::string& uri, std::string& code) {
        std::string errors;
        const std::string open = "to sign in, open ";
        const std::string enter = " and enter the code ";
        const bool prompted = PumpUntil([&] {
            errors += ChildOutput();
            return errors.find('\n', errors.find(enter)) != std::string::npos;
        });
        EXPECT_TRUE(prompted) << errors;
        const std::size_t start = errors.find(open) + open.size();
        const std::size_t middle = errors.find(enter);
        uri = errors.substr(start, middle - start);
        code =
            errors.substr(middle + enter.size(), errors.find('\n', middle) - middle - enter.size());
        return prompted;
    }

    // Runs --authorize with the provider's options and `extra`, and the browser enters the code
    // it writes; true once the program has ended.
    bool AuthorizeOnAnotherDevice(const QStringList& extra,
                                  const EnvironmentChanges& changes = {}) {
        QStringList authorize = {"--authorize", "auth:oauth2",
                                 QString::fromLatin1("login:") + kUser};
        if (!StartProgram(authorize << extra << ProviderOptions(), changes)) {
            return false;
        }
        std::string uri;
        std::string code;
        if (!ReadPrompt(uri, code)) {
            return false;
        }
        browser.EnterCode(uri, code);
        return WaitForExit(kCheckNowDeadlineMs);
    }

    OidcProvider provider;
    ScriptedBrowser browser{kUser};
};

TEST_F(OAuthProcessTest, AuthorizeOnAnotherDeviceThenCheckWithTheToken) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    std::string problem = provider.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    DovecotServer dovecot(kUser, kPassword);
    ASSERT_TRUE(dovecot.UseTls(certificates.localhost));
    dovecot.OfferEveryMechanism(provider.IntrospectionUrl());
    problem = dovecot.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(dovecot.Deliver("Subject: token\r\n\r\nSigned in.\r\n"));
    PlantSettings(dovecot.port(), false);
    SaveConnectionSecurity(store, {SecurityMode::Stls, certificates.caFile});

    ASSERT_TRUE(AuthorizeOnAnotherDevice({QStringLiteral("host:") + kTlsHost}));
    EXPECT_EQ(child.exitCode(), 0) << ChildOutput() << browser.problem();

    ASSERT_TRUE(RunToEnd(
        {"--check-now", "hidden", QString::fromStdString("directory:" + mailDir.path() + "/")}));
    EXPECT_EQ(child.exitCode(), 0) << ChildOutput();
    EXPECT_EQ(SavedFiles(), 1);
    EXPECT_EQ(dovecot.AwaitLogLines("method=OAUTHBEARER", 1).size(), 1u);
}

// A sign-in whose refresh token cannot be kept is no sign-in: the next check would find none.
TEST_F(OAuthProcessTest, AuthorizeFailsWhenTheKeyringCannotKeepTheSignIn) {
    std::string problem = provider.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    SavePasswordInKeyring(store, true);

    ASSERT_TRUE(AuthorizeOnAnotherDevice(
        {}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempDir.File("no-bus")}}));

    EXPECT_EQ(child.exitCode(), 78) << browser.problem();
    EXPECT_THAT(ChildOutput(), HasSubstr("the sign-in failed: the refresh token cannot be kept: "));
}

// With a display as well: the sign-in needs no window, and so never tries to open the display.
TEST_F(OAuthProcessTest, AuthorizeExits78WithoutAClientAnd69WithoutAProvider) {
    for (const EnvironmentChanges& display : {EnvironmentChanges{}, {{"DISPLAY", ":97"}}}) {
        ASSERT_TRUE(RunToEnd({"--authorize", "oauth2:google"}, display));
        EXPECT_EQ(child.exitCode(), 78);
        EXPECT_EQ(ChildOutput(), "quillon: the sign-in failed: no client id\n");
    }

    QStringList unreachable = {"--authorize",
                               "oauth2:other",
                               "client-id:quillon",
                               "token-url:http://127.0.0.1:1/token",
                               "device-url:http://127.0.0.1:1/device",
                               "scope:mail"};
    ASSERT_TRUE(RunToEnd(unreachable));
    EXPECT_EQ(child.exitCode(), 69) << ChildOutput();
}

} // namespace
} // namespace quillon::test
