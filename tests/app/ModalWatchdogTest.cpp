// The watchdog of the widget tests: a modal window that a test did not expect fails that test at
// once, naming the window, and is closed, so the test goes on instead of waiting in its loop.
#include "tests/app/ModalWatchdog.h"
#include "app/CTipDlg.h"
#include "platform/RegistryStore.h"
#include "resources/Ids.h"
#include "tests/app/ShellFixture.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest-spi.h>

namespace quillon::test {
namespace {

// Should the watchdog miss a window, this closes it long after, so that the test fails instead
// of waiting for the test run's time-out.
class SafetyClose {
public:
    SafetyClose() {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        m_timer.start(10000);
    }

private:
    QTimer m_timer;
};

// The Tip of the Day opening by itself at start-up once hung every shell test that followed.
TEST_F(ShellTest, AnUnexpectedTipOfTheDayFailsTheTestAndIsClosedUnchanged) {
    ASSERT_TRUE(OpenProgramKey(store).SetDword(kShowTipValue, 1));
    Start();
    const SafetyClose safety;

    EXPECT_NONFATAL_FAILURE(PumpQueued(),
                            "unexpected modal window quillon::CTipDlg \"Quillon Tip of the Day\"");

    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Closed as Escape closes it: the next tip is not stored.
    EXPECT_FALSE(OpenProgramKey(store).QueryDword(kTipIndexValue));
}

// The program's message-box function shows a real box when no test has replaced it; expecting
// one kind of dialog does not let another open.
TEST(ModalWatchdogTest, AnUnexpectedMessageBoxFailsTheTestWhileAnotherDialogIsExpected) {
    const ExpectModal tipExpected(CTipDlg::staticMetaObject);
    const SafetyClose safety;
    int result = 0;

    EXPECT_NONFATAL_FAILURE(result = ShowMessageBox(nullptr, QStringLiteral("Server not found"),
                                                    QStringLiteral("Quillon"), kMbOk),
                            "QMessageBox \"Quillon\": Server not found");

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace quillon::test
