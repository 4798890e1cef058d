// The main frame: its menus, keys, toolbar and status bar, the enabled state of "Check
// Mailbox", the route of commands through the active view, and the views that stay empty.
#include "app/CSendView.h"
#include "app/QLView.h"
#include "resources/Ids.h"
#include "tests/app/ShellFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace quillon::test {
namespace {

struct ExpectedItem {
    const char* text; // nullptr: a separator
    int id;
};

struct ExpectedMenu {
    const char* title;
    std::vector<ExpectedItem> items;
};

TEST_F(ShellTest, MenusHaveTheirTextsKeyLettersAndCommands) {
    Start();
    const std::vector<ExpectedMenu> expected = {
        {"&File", {{"&Check Mailbox\tF5", ID_CHECK_MAILBOX}, {nullptr, 0}, {"E&xit", ID_APP_EXIT}}},
        {"&View",
         {{"&Toolbar", ID_VIEW_TOOLBAR},
          {"&Status Bar", ID_VIEW_STATUS_BAR},
          {nullptr, 0},
          {"&Options...", ID_OPTIONS}}},
        {"&Help", {{"&Tip of the Day...", ID_TIP_OF_THE_DAY}, {"&About Quillon...", ID_APP_ABOUT}}},
    };
    const QList<QAction*> menus = frame().menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(menus[m]->text().toStdString(), expected[m].title);
        const QList<QAction*> items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].items.size()));
        for (std::size_t i = 0; i < expected[m].items.size(); ++i) {
            const ExpectedItem& item = expected[m].items[i];
            SCOPED_TRACE(menus[m]->text().toStdString() + " item " + std::to_string(i));
            EXPECT_EQ(items[i]->isSeparator(), item.text == nullptr);
            if (item.text) {
                EXPECT_EQ(items[i]->text().toStdString(), item.text);
                EXPECT_EQ(items[i]->data().toInt(), item.id);
            }
        }
    }
    EXPECT_TRUE(action(ID_VIEW_TOOLBAR).isChecked());
    EXPECT_TRUE(action(ID_VIEW_STATUS_BAR).isChecked());
}

TEST_F(ShellTest, KeysToolbarAndHelpTextsComeFromTheCommandStrings) {
    Start();
    EXPECT_EQ(action(ID_CHECK_MAILBOX).shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(action(ID_NEXT_PANE).shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(action(ID_PREV_PANE).shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));

    const QList<QAction*> buttons = frame().findChild<QToolBar*>()->actions();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0], &action(ID_CHECK_MAILBOX)); // the menu item's own action
    EXPECT_TRUE(buttons[1]->isSeparator());
    EXPECT_EQ(buttons[2], &action(ID_APP_ABOUT));
    for (QAction* button : {buttons[0], buttons[2]}) {
        EXPECT_EQ(button->icon().availableSizes().value(0), QSize(16, 15));
    }

    struct Help {
        int id;
        const char* statusTip;
        const char* toolTip;
    };
    const Help helps[] = {
        {ID_CHECK_MAILBOX, "Check a Mailbox for New Mail immediately", "Check Mailbox"},
        {ID_APP_ABOUT, "Display information about Quillon", "About"},
        {ID_OPTIONS, "Change Quillon settings", "Change Settings"},
        {ID_APP_EXIT, "Quit Quillon", "Exit"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar", "Toggle StatusBar"},
        {ID_PREV_PANE, "Switch back to the previous window pane", "Previous Pane"},
    };
    for (const Help& help : helps) {
        EXPECT_EQ(action(help.id).statusTip().toStdString(), help.statusTip);
        EXPECT_EQ(action(help.id).toolTip().toStdString(), help.toolTip);
    }
}

TEST_F(ShellTest, WindowStartsWithCaptionReadyTextAndOnlyTheLowerViewShowing) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    EXPECT_EQ(frame().windowTitle().toStdString(), " - Quillon");
    EXPECT_EQ(frame().width(), 300);
    EXPECT_EQ(frame().height(), 95);
    EXPECT_EQ(frame().messageText().toStdString(), "Ready");

    std::vector<std::string> indicators;
    for (QLabel* pane : frame().statusBar()->findChildren<QLabel*>()) {
        indicators.push_back(pane->text().toStdString());
    }
    EXPECT_EQ(indicators, (std::vector<std::string>{"Ready", "CAP", "NUM", "SCRL"}));

    const QList<int> sizes = frame().findChild<QSplitter*>()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_GT(sizes[1], 0);
    EXPECT_EQ(frame().GetActiveView(), frame().sendView());
    EXPECT_TRUE(frame().upperView()->timerRunning());
}

// A profile stands where a document's name would.
TEST_F(ShellTest, TheCaptionNamesTheProfile) {
    Start({"--profile=work"});
    EXPECT_EQ(frame().windowTitle().toStdString(), "work - Quillon");
}

TEST_F(ShellTest, StatusTextStaysUntilMenuHelpReplacesItThenReadyReturns) {
    Start();
    frame().SetStatusText("Connecting to pop.example.org");
    EXPECT_EQ(frame().messageText().toStdString(), "Connecting to pop.example.org");

    QStatusTipEvent help(action(ID_APP_EXIT).statusTip());
    QCoreApplication::sendEvent(&frame(), &help);
    EXPECT_EQ(frame().messageText().toStdString(), "Quit Quillon");
    QStatusTipEvent helpEnds{QString()};
    QCoreApplication::sendEvent(&frame(), &helpEnds);
    EXPECT_EQ(frame().messageText().toStdString(), "Ready");

    // A hidden status bar still takes the text, and shows it again with the bar.
    frame().OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame().statusBar()->isHidden());
    EXPECT_FALSE(action(ID_VIEW_STATUS_BAR).isChecked());
    frame().SetStatusText("No new messages");
    frame().OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame().statusBar()->isHidden());
    EXPECT_EQ(frame().messageText().toStdString(), "No new messages");

    frame().OnCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(frame().findChild<QToolBar*>()->isHidden());
    EXPECT_FALSE(action(ID_VIEW_TOOLBAR).isChecked());
}

// A long status text (a long host name) is cut where the message pane ends, as a status bar
// does; the window keeps its width and the whole text stays in the pane and its tool tip.
TEST_F(ShellTest, ALongStatusTextIsCutInThePaneAndTheWindowKeepsItsWidth) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    PumpQueued();
    const int width = frame().width();
    const int minimumWidth = frame().minimumSizeHint().width();
    QLabel* pane = frame().statusBar()->findChild<QLabel*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->toolTip().isEmpty()) << "\"Ready\" fits";

    const std::string text = "Connecting to " + std::string(186, 'h');
    frame().SetStatusText(text);
    PumpQueued();
    EXPECT_EQ(frame().width(), width);
    EXPECT_EQ(frame().minimumSizeHint().width(), minimumWidth);
    EXPECT_LE(pane->geometry().right(), frame().statusBar()->width());
    EXPECT_EQ(frame().messageText().toStdString(), text);
    EXPECT_EQ(pane->toolTip().toStdString(), text);

    frame().SetStatusText("No new messages");
    PumpQueued();
    EXPECT_EQ(frame().width(), width);
    EXPECT_TRUE(pane->toolTip().isEmpty());
}

TEST_F(ShellTest, CheckMailboxIsDisabledWhileACheckRunsAndEnabledAgainAfter) {
    Start();
    SilentServer server;
    AimAt(server.port());
    ASSERT_TRUE(action(ID_CHECK_MAILBOX).isEnabled());

    action(ID_CHECK_MAILBOX).trigger();
    EXPECT_EQ(doc().connectionState(), ConnectionState::Connecting);
    EXPECT_FALSE(action(ID_CHECK_MAILBOX).isEnabled());
    EXPECT_TRUE(action(ID_OPTIONS).isEnabled());
    ASSERT_TRUE(PumpUntil([&] {
        return server.Accepted() && doc().connectionState() == ConnectionState::Connected;
    }));
    EXPECT_FALSE(action(ID_CHECK_MAILBOX).isEnabled());
    EXPECT_EQ(frame().messageText().toStdString(), "Connected to 127.0.0.1");

    // The greeting never comes: the tick after the time-out ends the attempt.
    clock.Advance(doc().Settings().connectionTimeout);
    frame().upperView()->OnTimer(0);
    EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);
    EXPECT_EQ(frame().messageText().toStdString(), "Server didn't respond");
    EXPECT_TRUE(action(ID_CHECK_MAILBOX).isEnabled());
}

TEST_F(ShellTest, F5StartsACheckOnlyWhileNoneRuns) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    SilentServer server;
    AimAt(server.port());

    QTest::keyClick(&frame(), Qt::Key_F5);
    EXPECT_EQ(doc().connectionState(), ConnectionState::Connecting);
    ASSERT_TRUE(PumpUntil([&] {
        return server.Accepted() && doc().connectionState() == ConnectionState::Connected;
    }));
    QTest::keyClick(&frame(), Qt::Key_F5);
    PumpQueued();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(doc().connectionState(), ConnectionState::Connected);
}

// A fresh store names no user: F5 says where to give one instead of doing nothing visible.
TEST_F(ShellTest, F5WithoutAUserNameSaysToSetItInOptions) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));

    QTest::keyClick(&frame(), Qt::Key_F5);

    EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);
    EXPECT_EQ(frame().messageText().toStdString(), "Set the user name in Options first");
}

struct PaneSwitch {
    const char* name;
    std::function<void(CMainFrame&)> toUpper;
    std::function<void(CMainFrame&)> toLower;
};

void ClickInto(QPlainTextEdit* view) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton);
}

TEST_F(ShellTest, WithTheUpperViewActiveCheckMailboxLooksEnabledButDoesNothing) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    SilentServer server;
    AimAt(server.port());
    // The window is made tall enough, and the splitter bar dragged down, to click the upper view.
    frame().resize(300, 300);
    frame().findChild<QSplitter*>()->setSizes({60, 60});

    const PaneSwitch switches[] = {
        {"Keys", [](CMainFrame& f) { QTest::keyClick(&f, Qt::Key_F6); },
         [](CMainFrame& f) { QTest::keyClick(&f, Qt::Key_F6, Qt::ShiftModifier); }},
        {"Clicks", [](CMainFrame& f) { ClickInto(f.upperView()); },
         [](CMainFrame& f) { ClickInto(f.sendView()); }},
    };
    for (const PaneSwitch& way : switches) {
        SCOPED_TRACE(way.name);
        way.toUpper(frame());
        EXPECT_EQ(frame().GetActiveView(), frame().upperView());
        EXPECT_TRUE(action(ID_CHECK_MAILBOX).isEnabled());
        EXPECT_TRUE(action(ID_OPTIONS).isEnabled());
        action(ID_CHECK_MAILBOX).trigger();
        EXPECT_FALSE(frame().OnCommand(ID_OPTIONS)); // reaches no handler: no dialog opens
        EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);

        way.toLower(frame());
        EXPECT_EQ(frame().GetActiveView(), frame().sendView());
        action(ID_CHECK_MAILBOX).trigger();
        EXPECT_EQ(doc().connectionState(), ConnectionState::Connecting);
        doc().CloseConnection();
    }
}

TEST_F(ShellTest, TypingOrPastingIntoTheViewsChangesNothing) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QPlainTextEdit plain; // the same keys do reach an ordinary editor
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
    QTest::keyClicks(&plain, QStringLiteral("hello"));
    QTest::keyClick(&plain, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(plain.toPlainText().toStdString(), "hellopasted");
    plain.close();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));

    for (CEditView* view : {static_cast<CEditView*>(frame().sendView()),
                            static_cast<CEditView*>(frame().upperView())}) {
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("hello"));
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Delete}) {
            QTest::keyClick(view, key);
        }
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_TRUE(view->toPlainText().isEmpty());
        EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
    }
    EXPECT_TRUE(frame().upperView()->isReadOnly());
    EXPECT_FALSE(frame().sendView()->isReadOnly());

    // The document empties the lower view whenever its contents are deleted.
    frame().sendView()->setPlainText(QStringLiteral("left over"));
    doc().DeleteContents();
    EXPECT_TRUE(frame().sendView()->toPlainText().isEmpty());
}

TEST_F(ShellTest, NewAndOpenSentFromAnywhereChangeNothing) {
    Start({"host:pop.example.org"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    const QLDoc* before = &doc();
    for (const int id : {ID_FILE_NEW, ID_FILE_OPEN}) {
        EXPECT_TRUE(frame().OnCommand(id));
        QTest::keyClick(&frame(), Qt::Key_F6); // also from the upper view
        EXPECT_TRUE(frame().OnCommand(id));
    }
    EXPECT_EQ(app->document(), before);
    EXPECT_EQ(GetText(doc().Settings().host), "pop.example.org");
}

} // namespace
} // namespace quillon::test
