// Start-up and close-down of the whole shell: the socket layer's failure, hidden runs, the Tip
// of the Day at start-up, the scheduled checks, and the one close path that every way of closing
// takes, also while a modal dialog is open.
#include "app/CAboutDlg.h"
#include "app/CSendView.h"
#include "app/CSplashDlg.h"
#include "app/CTipDlg.h"
#include "app/DisplayPlatform.h"
#include "app/QLView.h"
#include "app/settings/CSettingsDlg.h"
#include "platform/RegistryStore.h"
#include "platform/SignalCloser.h"
#include "resources/Ids.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/app/ShellFixture.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <functional>

namespace quillon::test {
namespace {

// Runs the application's loop with `during` started inside it; a loop still running after the
// safety deadline is ended with status 99.
int RunWith(QLApp& app, const std::function<void()>& during) {
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, during);
    start.start(0);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(20000);
    return app.Run();
}

// Calls `then` once some modal dialog or message box is open.
void WhenModalOpens(QTimer& poll, const std::function<void(QWidget*)>& then) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, then] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll.stop();
            then(modal);
        }
    });
    poll.start(5);
}

TEST_F(ShellTest, SocketLayerFailureShowsTheMessageAndCreatesNoWindow) {
    QLAppOptions options;
    options.clock = &clock;
    options.initSockets = [] { return false; };
    QLApp failing({"quillon", "hidden"}, store, options);

    EXPECT_FALSE(failing.InitInstance());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), "Windows sockets initialization failed.");
    EXPECT_EQ(messages[0].title.toStdString(), "Quillon");
    EXPECT_EQ(messages[0].type, kMbOk);
    EXPECT_EQ(failing.mainFrame(), nullptr);
    EXPECT_EQ(failing.document(), nullptr);
}

// A connection security or port that cannot be used ends the start at once, as a usage error, with
// one line on standard error; no window opens and nothing is stored.
TEST_F(ShellTest, ARefusedOptionEndsTheStartWithStatus64) {
    QLAppOptions options;
    options.clock = &clock;
    QLApp refusing({"quillon", "hidden", "security:starttls", "host:mail"}, store, options);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(refusing.InitInstance());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quillon: security:starttls: the connection security is none, stls or pop3s\n");
    EXPECT_EQ(refusing.startFailureStatus(), 64);
    EXPECT_EQ(refusing.mainFrame(), nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(OpenProgramKey(store).QueryValue("Settings00"), std::nullopt);
}

// Notes each showing of the splash, and whether a splash was still on screen when the main
// window was shown.
class SplashWatcher : public QObject {
public:
    SplashWatcher() { QApplication::instance()->installEventFilter(this); }
    ~SplashWatcher() override { QApplication::instance()->removeEventFilter(this); }

    int splashShows = 0;
    bool splashOnScreenWithFrame = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (qobject_cast<CSplashDlg*>(watched)) {
                ++splashShows;
            } else if (qobject_cast<CMainFrame*>(watched)) {
                splashOnScreenWithFrame = SplashOnScreen();
            }
        }
        return false;
    }

private:
    static bool SplashOnScreen() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<CSplashDlg*>(window) && window->isVisible()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ShellTest, HiddenKeepsTheWindowHiddenAndTheSplashIsGoneBeforeTheLoop) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        SplashWatcher watcher;
        Start(hidden ? std::vector<std::string>{"HIDDEN"} : std::vector<std::string>{});
        EXPECT_EQ(frame().isVisible(), !hidden);
        EXPECT_EQ(watcher.splashShows, 1);
        EXPECT_FALSE(watcher.splashOnScreenWithFrame);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_TRUE(window == &frame() || !window->isVisible())
                << window->metaObject()->className();
        }
        EXPECT_TRUE(frame().upperView()->timerRunning());
        app.reset();
    }
}

TEST_F(ShellTest, TheTimerRunsScheduledChecksWhileTheWindowIsHidden) {
    SilentServer server;
    Start({"hidden", "host:127.0.0.1", "login:carol"});
    doc().Settings().port = server.port();
    doc().Settings().autoCheckEnabled = 1;
    doc().Settings().lastCheckTime = 0;

    clock.Advance(29); // still in the start-up hold-off
    frame().upperView()->OnTimer(0);
    EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);
    clock.Advance(1); // from now on the view's own timer starts the overdue check
    EXPECT_TRUE(PumpUntil([&] { return server.Accepted(); }));
}

TEST_F(ShellTest, TipOfTheDayOpensAtStartUpWhenSwitchedOnEvenHidden) {
    ASSERT_TRUE(OpenProgramKey(store).SetDword(kShowTipValue, 1));
    const ExpectModal expected(CTipDlg::staticMetaObject);
    Start({"hidden"});
    QTimer poll;
    const char* opened = nullptr;
    WhenModalOpens(poll, [&](QWidget* modal) {
        opened = modal->metaObject()->className();
        frame().PostCloseRequest();
    });
    EXPECT_EQ(RunWith(*app, [] {}), 0);
    EXPECT_STREQ(opened, "quillon::CTipDlg");
}

TEST_F(ShellTest, TipOfTheDayStaysClosedWhenNeverSwitchedOn) {
    Start();
    PumpQueued();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

struct ModalCase {
    const char* name;
    const QMetaObject* dialogClass;
    std::function<void(CMainFrame&)> open;
};

// Name the cases in test listings instead of dumping their bytes.
void PrintTo(const ModalCase& c, std::ostream* out) {
    *out << c.name;
}

class ModalCloseTest : public ShellTest, public testing::WithParamInterface<ModalCase> {};

// Modal loops go on running the schedule: a command-line run's last check starts and ends while
// the dialog is open, and its close request ends the program there.
TEST_P(ModalCloseTest, LastCountedCheckRunsAndEndsTheProgramWhileAModalDialogIsOpen) {
    SetMessageBoxFunction({}); // the real message box, modal loop and all
    TempDir mail;
    ScriptedPop3Server server;
    server.ServeMailbox(
        Pop3Mailbox(std::vector<MailboxMessage>{{"uid-1", "Subject: one\r\n\r\nHello.\r\n"}}));
    Start({"polls:1", "host:127.0.0.1", "login:carol", "password:pw",
           "directory:" + mail.path() + "/"});
    doc().Settings().port = server.port();
    doc().Settings().autoCheckEnabled = 1;
    doc().Settings().lastCheckTime = 0;
    const ExpectModal expected(*GetParam().dialogClass);
    bool modalOpenAtClose = false;
    QObject::connect(&frame(), &CMainFrame::closed,
                     [&] { modalOpenAtClose = QApplication::activeModalWidget() != nullptr; });
    bool openerReturned = false;
    QTimer poll;
    // Only now is the start-up hold-off over, so the check cannot start before the dialog.
    WhenModalOpens(poll, [&](QWidget*) { clock.Advance(30); });

    const int status = RunWith(*app, [&] {
        GetParam().open(frame());
        openerReturned = true;
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(openerReturned);
    EXPECT_FALSE(poll.isActive()) << "no dialog opened";
    EXPECT_TRUE(modalOpenAtClose);
    EXPECT_FALSE(frame().isVisible());
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_EQ(StoredSettings(store).lastCheckTime, clock.Now());
}

const ModalCase kModalCases[] = {
    {"TipOfTheDay", &CTipDlg::staticMetaObject,
     [](CMainFrame& frame) { frame.OnCommand(ID_TIP_OF_THE_DAY); }},
    {"About", &CAboutDlg::staticMetaObject,
     [](CMainFrame& frame) { frame.OnCommand(ID_APP_ABOUT); }},
    {"Settings", &CSettingsDlg::staticMetaObject,
     [](CMainFrame& frame) { frame.OnCommand(ID_OPTIONS); }},
    {"MessageBox", &QMessageBox::staticMetaObject,
     [](CMainFrame& frame) {
         ShowMessageBox(&frame, QStringLiteral("Please enter a server"), QStringLiteral("Quillon"),
                        kMbOk);
     }},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, ModalCloseTest, testing::ValuesIn(kModalCases), CaseName{});

struct ClosePath {
    const char* name;
    std::function<void(QLApp&)> close;
};

void PrintTo(const ClosePath& c, std::ostream* out) {
    *out << c.name;
}

class ClosePathTest : public ShellTest, public testing::WithParamInterface<ClosePath> {
protected:
    // As a program started from a terminal has them, whatever this test run inherited.
    ScopedDisposition term{SIGTERM, SIG_DFL};
    ScopedDisposition interrupt{SIGINT, SIG_DFL};
    ScopedDisposition hangup{SIGHUP, SIG_DFL};
};

TEST_P(ClosePathTest, AbandonsTheCheckStoresTheSettingsAndEndsWithStatusZero) {
    SignalCloser closer;
    ASSERT_TRUE(closer.isActive());
    Start({"extension:.eml"});
    QObject::connect(&closer, &SignalCloser::closeRequested, [this] { app->CloseMainWindow(); });
    SilentServer server;
    AimAt(server.port());
    frame().OnCommand(ID_CHECK_MAILBOX);
    ASSERT_TRUE(PumpUntil([&] {
        return server.Accepted() && doc().connectionState() == ConnectionState::Connected;
    }));
    ASSERT_FALSE(OpenProgramKey(store).QueryValue("Settings00"));

    EXPECT_EQ(RunWith(*app, [&] { GetParam().close(*app); }), 0);

    EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);
    const SettingsRecord stored = StoredSettings(store);
    EXPECT_EQ(GetText(stored.host), "127.0.0.1");
    EXPECT_EQ(GetText(stored.fileSuffix), ".eml");
    EXPECT_EQ(stored.port, server.port());
    EXPECT_EQ(stored.lastCheckTime, 0);       // the check never ended
    EXPECT_TRUE(server.Received().isEmpty()); // no QUIT
}

const ClosePath kClosePaths[] = {
    {"CloseBox", [](QLApp& app) { app.mainFrame()->close(); }},
    {"ExitCommand", [](QLApp& app) { app.mainFrame()->OnCommand(ID_APP_EXIT); }},
    {"CloseRequest", [](QLApp& app) { app.mainFrame()->PostCloseRequest(); }},
    {"Sigterm", [](QLApp&) { std::raise(SIGTERM); }},
    {"Sigint", [](QLApp&) { std::raise(SIGINT); }},
    {"Sighup", [](QLApp&) { std::raise(SIGHUP); }},
};

INSTANTIATE_TEST_SUITE_P(Paths, ClosePathTest, testing::ValuesIn(kClosePaths), CaseName{});

TEST_F(ShellTest, ClosesItselfAfterTheLastCountedCheck) {
    TempDir mail;
    ScriptedPop3Server server;
    server.ServeMailbox(Pop3Mailbox(
        std::vector<MailboxMessage>{{"uid-1", "Subject: one\r\n\r\nHello.\r\n"},
                                    {"uid-2", "Subject: two\r\n\r\nHello again.\r\n"}}));
    Start({"polls:2", "host:127.0.0.1", "login:carol", "password:pw",
           "directory:" + mail.path() + "/"});
    doc().Settings().port = server.port();

    frame().OnCommand(ID_CHECK_MAILBOX);
    ASSERT_TRUE(PumpUntil([&] { return frame().messageText() == "Retrieved 2 new messages"; }));
    EXPECT_EQ(doc().remainingPolls(), 1);
    EXPECT_TRUE(frame().upperView()->toPlainText().isEmpty()); // nothing of a check shows there
    EXPECT_TRUE(frame().sendView()->toPlainText().isEmpty());
    EXPECT_TRUE(frame().isVisible()); // one counted check is left

    const int status = RunWith(*app, [&] { frame().OnCommand(ID_CHECK_MAILBOX); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(doc().remainingPolls(), 0);
    EXPECT_EQ(server.connectionsAccepted(), 2);
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_EQ(StoredSettings(store).lastCheckTime, clock.Now());
}

struct DisplayCase {
    const char* display;
    const char* wayland;
    const char* platform;
    bool offscreen;
};

TEST(DisplayPlatformTest, OffscreenOnlyWithoutDisplayAndWithoutChosenPlatform) {
    const DisplayCase cases[] = {
        {nullptr, nullptr, nullptr, true}, {"", "", "", true},
        {":0", nullptr, nullptr, false},   {nullptr, "wayland-0", nullptr, false},
        {nullptr, nullptr, "xcb", false},  {nullptr, nullptr, "offscreen", false},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(NeedsOffscreenPlatform(c.display, c.wayland, c.platform), c.offscreen)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.platform ? c.platform : "-");
    }
}

} // namespace
} // namespace quillon::test
