// What a run tells a script: the lines on standard error with and without a window, and the exit
// status of --check-now; then the whole shell making its one check and closing.
#include "app/UnattendedRun.h"
#include "app/CSplashDlg.h"
#include "app/CTipDlg.h"
#include "app/QLView.h"
#include "platform/RegistryStore.h"
#include "resources/Ids.h"
#include "session/QLCommandLineInfo.h"
#include "settings/SettingsRecord.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAccount.h"

#include <QApplication>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const CheckReport kSuccess{CheckOutcome::Succeeded, "Retrieved 2 new messages", ""};
const CheckReport kRefused{CheckOutcome::LoginRefused, "Failed to retrieve messages",
                           "the server refused PASS: -ERR authentication failed"};

class UnattendedRunTest : public testing::Test {
protected:
    UnattendedRun Make(bool windowless, const std::vector<std::string>& args = {}) {
        std::vector<const char*> argv = {"quillon"};
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        return UnattendedRun(info, windowless,
                             [this](const std::string& line) { lines.push_back(line); });
    }

    QLCommandLineInfo info;
    std::vector<std::string> lines;
};

TEST_F(UnattendedRunTest, WithoutAWindowEachFailedCheckWritesOneLineAndSuccessNothing) {
    UnattendedRun run = Make(true, {"polls:3"});
    run.OnStatusText("Connecting to pop.example.org");
    EXPECT_FALSE(run.OnCheckEnded(kSuccess));
    EXPECT_FALSE(run.OnCheckEnded(kRefused));
    EXPECT_FALSE(run.OnCheckEnded({CheckOutcome::SettingsUnusable, "", "no user name is set"}));
    run.OnClosing();

    EXPECT_THAT(lines, ElementsAre("Failed to retrieve messages (the server refused PASS: -ERR "
                                   "authentication failed)",
                                   "no user name is set"));
    EXPECT_EQ(run.exitStatus(), std::nullopt); // the run's status is not the checks'
}

TEST_F(UnattendedRunTest, AWindowShowsTheFailuresItselfAndVerboseWritesEveryStatusText) {
    UnattendedRun quiet = Make(false);
    quiet.OnStatusText("Connecting to pop.example.org");
    quiet.OnCheckEnded(kRefused);
    EXPECT_THAT(lines, IsEmpty());

    UnattendedRun verbose = Make(false, {"--verbose"});
    verbose.OnStatusText("Connecting to pop.example.org");
    verbose.OnStatusText("Failed to retrieve messages");
    verbose.OnCheckEnded(kRefused);
    EXPECT_THAT(lines, ElementsAre("Connecting to pop.example.org", "Failed to retrieve messages"));
}

TEST_F(UnattendedRunTest, CheckNowEndsWithTheFirstReportAndItsStatus) {
    UnattendedRun run = Make(true, {"--check-now"});
    EXPECT_TRUE(run.OnCheckEnded(kRefused));
    EXPECT_FALSE(run.OnCheckEnded(kSuccess)); // a later end changes nothing
    run.OnClosing();
    EXPECT_EQ(run.exitStatus(), 77);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(UnattendedRunTest, CheckNowClosedBeforeItsCheckEndedDidNotSucceed) {
    UnattendedRun run = Make(true, {"--check-now"});
    run.OnClosing();
    EXPECT_EQ(run.exitStatus(), 75);
    EXPECT_THAT(lines, ElementsAre("closed before the check ended"));
}

TEST_F(UnattendedRunTest, ARunWithoutAWindowThatWillNeverCheckSaysWhy) {
    SettingsRecord settings;
    Make(true).OnStarted(settings);
    SetText(settings.userName, "carol");
    Make(true).OnStarted(settings); // nothing to say
    settings.autoCheckEnabled = 0;
    Make(true).OnStarted(settings);
    Make(false).OnStarted(settings);                 // the window shows the settings
    Make(true, {"--check-now"}).OnStarted(settings); // checks once all the same

    EXPECT_THAT(
        lines,
        ElementsAre("no user name is set, so no check runs (give login:NAME)",
                    "automatic checking is off, so no check runs (--check-now checks once)"));
}

TEST(FailureLineTest, ControlCharactersOfAReplyCannotBreakTheLine) {
    EXPECT_EQ(FailureLine({CheckOutcome::ProtocolBroken, "Failed to retrieve messages",
                           "the server refused RETR: -ERR no\nsuch\x1b[2J"}),
              "Failed to retrieve messages (the server refused RETR: -ERR no?such?[2J)");
    EXPECT_EQ(FailureLine({CheckOutcome::ServerSilent, "Server didn't respond", ""}),
              "Server didn't respond");
}

// A terminal that takes C1 controls acts on CSI (U+009B) as on ESC [, and one that reads bytes
// acts on a lone 0x9B: neither reaches standard error, nor does malformed UTF-8.
TEST(FailureLineTest, C1ControlsAndMalformedUtf8OfAReplyBecomeMarks) {
    EXPECT_EQ(
        FailureLine({CheckOutcome::LoginRefused, "Failed to retrieve messages",
                     "the server refused PASS: -ERR \xc2\x9b"
                     "2J\x9b"
                     "0m\xff\xc3 \xc3\xa9t\xc3\xa9"}),
        "Failed to retrieve messages (the server refused PASS: -ERR ?2J?0m?? \xc3\xa9t\xc3\xa9)");
}

// Counts the splash screens shown.
class SplashCounter : public QObject {
public:
    SplashCounter() { QApplication::instance()->installEventFilter(this); }
    ~SplashCounter() override { QApplication::instance()->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<CSplashDlg*>(watched)) {
            ++shown;
        }
        return false;
    }
};

class CheckNowShellTest : public ShellTest {
protected:
    QLApp& StartCheckNow(std::vector<std::string> args) {
        QLAppOptions options;
        options.writeLine = [this](const std::string& line) { lines.push_back(line); };
        args.insert(args.begin(),
                    {"--check-now", "host:127.0.0.1", std::string("login:") + kUser,
                     std::string("password:") + kPassword, "directory:" + mail.path() + "/"});
        return Start(std::move(args), std::move(options));
    }

    // Automatic checking off and nothing due: only --check-now can start a check.
    void PlantIdleSchedule(uint16_t port) const {
        doc().Settings().port = port;
        doc().Settings().autoCheckEnabled = 0;
        doc().Settings().lastCheckTime = static_cast<int32_t>(clock.Now());
    }

    int RunLoop() {
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safety.start(20000);
        return app->Run();
    }

    TempDir mail;
    std::vector<std::string> lines;
};

TEST_F(CheckNowShellTest, WithAWindowItShowsItChecksOnceAtOnceAndCloses) {
    ScriptedPop3Server server;
    server.ServeMailbox(Pop3Mailbox({{"m1", "Subject: one\r\n\r\nFirst.\r\n"}}, kPassword));
    StartCheckNow({"freq:0"}); // every tick would find a check due after this one
    PlantIdleSchedule(server.port());
    EXPECT_TRUE(frame().isVisible());

    EXPECT_EQ(RunLoop(), 0);

    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_FALSE(frame().upperView()->timerRunning());
    EXPECT_FALSE(frame().isVisible());
    EXPECT_EQ(StoredSettings(store).lastCheckTime, clock.Now());
}

TEST_F(CheckNowShellTest, HiddenItOpensNothingNotEvenTheTipOfTheDay) {
    ASSERT_TRUE(OpenProgramKey(store).SetDword(kShowTipValue, 1));
    ScriptedPop3Server server;
    server.ServeMailbox(Pop3Mailbox({}, kPassword));
    SplashCounter splashes;
    StartCheckNow({"hidden"}); // the watchdog fails the test if the Tip of the Day opens
    PlantIdleSchedule(server.port());

    EXPECT_EQ(RunLoop(), 0);

    EXPECT_EQ(splashes.shown, 0);
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(CheckNowShellTest, ARefusedConnectionEndsTheRunAtOnce) {
    StartCheckNow({"hidden"});
    PlantIdleSchedule(ScriptedPop3Server::UnusedPort());

    EXPECT_EQ(RunLoop(), 69); // the clock never moved: no time-out ended it

    EXPECT_THAT(lines, ElementsAre("Failed to connect to 127.0.0.1 (connection refused)"));
}

TEST_F(CheckNowShellTest, ClosedBeforeItsCheckEndedTheRunDidNotSucceed) {
    SilentServer server;
    StartCheckNow({"hidden"});
    PlantIdleSchedule(server.port());
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (server.Accepted()) {
            close.stop();
            app->CloseMainWindow(); // as SIGTERM does
        }
    });
    close.start(5);

    EXPECT_EQ(RunLoop(), 75);

    EXPECT_THAT(lines, ElementsAre("closed before the check ended"));
}

} // namespace
} // namespace quillon::test
