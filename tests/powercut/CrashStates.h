// Every state a power cut during the recorded check can leave: at each point between two
// operations, what was made durable; the same with each choice of the folders whose entries
// changed since their last sync written back early (as a folder on another disk may be); one more
// for each 4 KiB boundary inside a write that the cut tears. Each comes with the server as it was
// then: its deletions carried out once it had answered QUIT, both ways at the moment it got QUIT.
// Cuts that leave the same files and the same server are one state.
#pragma once

#include "tests/powercut/CrashModel.h"
#include "tests/powercut/RecordedCheck.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::test {

struct CrashState {
    std::string where; // the cut: after which operation, torn or not, the server's deletions
    CrashImage image;
    bool deletionsDone = false;
};

struct CrashStates {
    std::vector<CrashState> states; // distinct
    std::size_t points = 0;         // between two operations, before the first and after the last
    std::size_t early = 0;          // choices of folders written early
    std::size_t torn = 0;           // writes torn at a boundary
    std::size_t considered = 0;     // states before the same ones were set aside
    std::string problem;            // what the model could not follow; empty when nothing
};

// `model` holds the file system as it was before the check.
CrashStates CrashStatesOf(CrashModel model, const Recording& recording);

} // namespace quillon::test
