// The icon the windows hand to the window system: the picture at every size the icon theme holds,
// so that a task bar or a window switcher never scales a 32-pixel picture up.
#include "resources/Version.h"
#include "tests/app/ShellFixture.h"

#include <QGuiApplication>
#include <QIcon>

namespace quillon::test {
namespace {

TEST_F(ShellTest, TheMainWindowAndTheDialogsOfferTheIconAtEveryInstalledSize) {
    Start();
    const QList<QSize> frameSizes = frame().windowIcon().availableSizes();
    const QList<QSize> applicationSizes = QGuiApplication::windowIcon().availableSizes();
    for (const int size : kApplicationIconSizes) {
        EXPECT_TRUE(frameSizes.contains(QSize(size, size))) << "main window, size " << size;
        EXPECT_TRUE(applicationSizes.contains(QSize(size, size))) << "application, size " << size;
    }
}

} // namespace
} // namespace quillon::test
