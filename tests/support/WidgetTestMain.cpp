// Test main for widget tests: a QApplication on the offscreen platform unless one is chosen, and
// a watchdog that closes any modal window a test did not expect, failing that test.
#include "tests/app/ModalWatchdog.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const quillon::test::ModalWatchdog watchdog;
    return RUN_ALL_TESTS();
}
