/*
 * Runs the Qt event loop from test code, either until a condition holds or for a fixed number of
 * rounds.
 */
#include "tests/support/EventPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace quillon::test {

bool PumpUntil(const std::function<bool()>& done, int deadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            // Asks again, as the condition may have come true since the loop tested it.
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void PumpQueued() {
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace quillon::test
