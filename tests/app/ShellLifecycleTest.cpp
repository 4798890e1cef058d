// Start-up and close-down of the whole shell: the socket layer's failure, hidden runs, the Tip
// of the Day at start-up, the scheduled checks, and the one close path that every way of closing
// takes, also while a modal dialog is open.
#include "app/CTipDlg.h"
#include "app/DisplayPlatform.h"
#include "app/QLView.h"
#include "app/SignalCloser.h"
#include "platform/RegistryStore.h"
#include "resources/Ids.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"

#include <QApplication>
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
    QLApp failing({"quillon", "hidden"}, options);

    EXPECT_FALSE(failing.InitInstance());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), "Windows sockets initialization failed.");
    EXPECT_EQ(messages[0].title.toStdString(), "Quillon");
    EXPECT_EQ(messages[0].type, kMbOk);
    EXPECT_EQ(failing.mainFrame(), nullptr);
    EXPECT_EQ(failing.document(), nullptr);
}

TEST_F(ShellTest, HiddenKeepsTheWindowHiddenAndTheSplashIsGoneBeforeTheLoop) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        Start(hidden ? std::vector<std::string>{"HIDDEN"} : std::vector<std::string>{});
        EXPECT_EQ(frame().isVisible(), !hidden);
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
    doc().settings.port = server.port();
    doc().settings.autoCheckEnabled = 1;
    doc().settings.lastCheckTime = 0;

    clock.Advance(29); // still in the start-up hold-off
    frame().upperView()->OnTimer(0);
    EXPECT_EQ(doc().connectionState(), Idle);
    clock.Advance(1); // from now on the view's own timer starts the overdue check
    EXPECT_TRUE(PumpUntil([&] { return server.Accepted(); }));
}

TEST_F(ShellTest, TipOfTheDayOpensAtStartUpWhenSwitchedOnEvenHidden) {
    RegistryKey(settingsRootName, settingsKeyPath).SetDword(kShowTipValue, 1);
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
    std::function<void(CMainFrame&)> open;
};

// Name the cases in test listings instead of dumping their bytes.
void PrintTo(const ModalCase& c, std::ostream* out) {
    *out << c.name;
}

class ModalCloseTest : public ShellTest, public testing::WithParamInterface<ModalCase> {};

TEST_P(ModalCloseTest, CloseRequestEndsTheProgramWhileAModalDialogIsOpen) {
    SetMessageBoxFunction({}); // the real message box, modal loop and all
    Start();
    bool openerReturned = false;
    QTimer poll;
    WhenModalOpens(poll, [&](QWidget*) { frame().PostCloseRequest(); });

    const int status = RunWith(*app, [&] {
        GetParam().open(frame());
        openerReturned = true;
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(openerReturned);
    EXPECT_FALSE(poll.isActive()) << "no dialog opened";
    EXPECT_FALSE(frame().isVisible());
}

const ModalCase kModalCases[] = {
    {"TipOfTheDay", [](CMainFrame& frame) { frame.OnCommand(ID_TIP_OF_THE_DAY); }},
    {"About", [](CMainFrame& frame) { frame.OnCommand(ID_APP_ABOUT); }},
    {"Settings", [](CMainFrame& frame) { frame.OnCommand(ID_OPTIONS); }},
    {"MessageBox",
     [](CMainFrame& frame) {
         ShowMessageBox(&frame, QStringLiteral("Please enter a server"), QStringLiteral("Quillon"),
                        kMbOk);
     }},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, ModalCloseTest, testing::ValuesIn(kModalCases),
                         [](const testing::TestParamInfo<ModalCase>& info) {
                             return std::string(info.param.name);
                         });

struct ClosePath {
    const char* name;
    std::function<void(QLApp&)> close;
};

void PrintTo(const ClosePath& c, std::ostream* out) {
    *out << c.name;
}

class ClosePathTest : public ShellTest, public testing::WithParamInterface<ClosePath> {};

TEST_P(ClosePathTest, AbandonsTheCheckStoresTheSettingsAndEndsWithStatusZero) {
    SignalCloser closer;
    ASSERT_TRUE(closer.isActive());
    Start({"extension:.eml"});
    QObject::connect(&closer, &SignalCloser::closeRequested, [this] { app->CloseMainWindow(); });
    SilentServer server;
    AimAt(server.port());
    frame().OnCommand(ID_CHECK_MAILBOX);
    ASSERT_TRUE(
        PumpUntil([&] { return server.Accepted() && doc().connectionState() == Connected; }));
    ASSERT_FALSE(RegistryKey(settingsRootName, settingsKeyPath).QueryValue("Settings00"));

    EXPECT_EQ(RunWith(*app, [&] { GetParam().close(*app); }), 0);

    EXPECT_EQ(doc().connectionState(), Idle);
    const SettingsRecord stored = StoredSettings();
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

INSTANTIATE_TEST_SUITE_P(Paths, ClosePathTest, testing::ValuesIn(kClosePaths),
                         [](const testing::TestParamInfo<ClosePath>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ShellTest, ClosesItselfAfterTheLastCountedCheck) {
    TempDir mail;
    ScriptedPop3Server server;
    server.ServeMailbox(Pop3Mailbox(
        std::vector<MailboxMessage>{{"uid-1", "Subject: one\r\n\r\nHello.\r\n"},
                                    {"uid-2", "Subject: two\r\n\r\nHello again.\r\n"}}));
    Start({"polls:2", "host:127.0.0.1", "login:carol", "password:pw",
           "directory:" + mail.path() + "/"});
    doc().settings.port = server.port();

    frame().OnCommand(ID_CHECK_MAILBOX);
    ASSERT_TRUE(PumpUntil([&] { return frame().messageText() == "Retrieved 2 new messages"; }));
    EXPECT_EQ(doc().remainingPolls(), 1);
    EXPECT_TRUE(frame().isVisible()); // one counted check is left

    const int status = RunWith(*app, [&] { frame().OnCommand(ID_CHECK_MAILBOX); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(doc().remainingPolls(), 0);
    EXPECT_EQ(server.connectionsAccepted(), 2);
    EXPECT_TRUE(server.Problems().empty());
    EXPECT_EQ(StoredSettings().lastCheckTime, clock.Now());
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
