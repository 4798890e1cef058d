// Runs the Qt event loop for tests that wait for sockets, without waiting on any time-out.
#pragma once

#include <functional>

namespace quillon::test {

// Processes events until `done` holds or the safety deadline has passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int deadlineMs = 20000);

// Processes what is already queued, a few rounds over, so that work posted by that work runs too.
void PumpQueued();

} // namespace quillon::test
