// Test main for the shell on a real desktop: a private X server with a window manager
// (PrivateDesktop) is started before the QApplication, which runs on it through xcb; the modal
// watchdog of the widget tests watches the dialogs. Listing the tests starts nothing.
#include "tests/app/ModalWatchdog.h"
#include "tests/support/PrivateDesktop.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    quillon::test::PrivateDesktop desktop;
    if (const std::string problem = desktop.Start(); !problem.empty()) {
        std::fprintf(stderr, "no desktop to test on: %s\n", problem.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Nothing reaches the desktop session of whoever runs the tests: a test that needs a bus
    // starts its own (PrivateBus) and names it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillon-test-bus");
    QApplication app(argc, argv);
    const quillon::test::ModalWatchdog watchdog;
    return RUN_ALL_TESTS();
}
