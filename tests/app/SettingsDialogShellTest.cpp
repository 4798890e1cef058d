// The settings dialog as the running program opens it: "&Options..." from the main window, with
// the window's timer and the session's socket going on while the dialog is open.
#include "app/settings/CSettingsDlg.h"
#include "resources/Ids.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/app/ShellFixture.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

namespace quillon::test {
namespace {

using SettingsShellTest = ShellTest;

TEST_F(SettingsShellTest, OptionsOpensTheDialogOverTheMainWindowWhileAScheduledCheckRuns) {
    Start();
    SilentServer server;
    AimAt(server.port());
    doc().Settings().autoCheckEnabled = 1;
    doc().Settings().lastCheckTime = 0;
    clock.Advance(30); // past the start-up hold-off: the next tick of the view's timer checks

    bool ran = false;
    const auto whileOpen = [&](CSettingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDocument(), &doc());
        EXPECT_EQ(dlg.parentWidget(), nullptr);
        ASSERT_NE(dlg.windowHandle(), nullptr);
        EXPECT_EQ(dlg.windowHandle()->transientParent(), frame().windowHandle());
        EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);

        // The timer starts the check and the socket's notifications reach the document, all
        // inside the dialog's modal loop.
        ASSERT_TRUE(PumpUntil([&] {
            return server.Accepted() && doc().connectionState() == ConnectionState::Connected;
        }));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(frame().messageText().toStdString(), "Connected to 127.0.0.1");
        ran = true;
    };
    const ExpectModal expected(CSettingsDlg::staticMetaObject);
    // Waits for the dialog's own loop (another window may open first and be closed), and ends
    // the dialog however the checks inside went.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget())) {
            poll.stop();
            whileOpen(*dlg);
            dlg->OnCancel();
        }
    });
    poll.start(0);
    EXPECT_TRUE(frame().OnCommand(ID_OPTIONS));

    EXPECT_TRUE(ran);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace quillon::test
