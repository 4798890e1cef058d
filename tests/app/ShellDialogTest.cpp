// The shell's dialogs opened from the running program belong to the main window: modal over it,
// kept above it by the window manager, and opened over it; they are not its children, so they
// never go with it.
#include "app/CAboutDlg.h"
#include "app/CTipDlg.h"
#include "resources/Ids.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/CaseName.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace quillon::test {
namespace {

struct OwnedDialog {
    const char* name;
    const QMetaObject* dialogClass;
    int command;
};

void PrintTo(const OwnedDialog& c, std::ostream* out) {
    *out << c.name;
}

class ShellDialogOwnerTest : public ShellTest, public testing::WithParamInterface<OwnedDialog> {};

TEST_P(ShellDialogOwnerTest, OpensModalOverTheMainWindowWithItAsTransientParent) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    // In the middle of the screen, where a dialog centred on the window fits on the screen (near
    // its edges the dialog keeps to the screen instead: see tests/desktop).
    const QRect screen = frame().screen()->availableGeometry();
    frame().move(screen.center() - frame().rect().center());
    const ExpectModal expected(*GetParam().dialogClass);
    QWidget* opened = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            return;
        }
        poll.stop();
        opened = modal;
        EXPECT_EQ(modal->metaObject(), GetParam().dialogClass);
        EXPECT_EQ(modal->parentWidget(), nullptr);
        ASSERT_NE(modal->windowHandle(), nullptr);
        EXPECT_EQ(modal->windowHandle()->transientParent(), frame().windowHandle());
        EXPECT_TRUE(frame().frameGeometry().contains(modal->geometry().center()));
        modal->close();
    });
    poll.start(0);
    EXPECT_TRUE(frame().OnCommand(GetParam().command));
    EXPECT_NE(opened, nullptr) << "no dialog opened";
}

const OwnedDialog kOwnedDialogs[] = {
    {"TipOfTheDay", &CTipDlg::staticMetaObject, ID_TIP_OF_THE_DAY},
    {"About", &CAboutDlg::staticMetaObject, ID_APP_ABOUT},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, ShellDialogOwnerTest, testing::ValuesIn(kOwnedDialogs),
                         CaseName{});

} // namespace
} // namespace quillon::test
