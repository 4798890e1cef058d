// A power cut at any moment of a check loses no message and saves none twice. The scenario's
// check (PowerCutScenario.h) runs on a file system that records what it is asked to do; from the
// record, every state that a power cut could have left is built (CrashStates.h), and the real
// program checks again on each one (RecoveryRuns.h). Without a FUSE device, or where one cannot be
// mounted, the test is skipped and says why.
#include "tests/powercut/CrashStates.h"
#include "tests/powercut/PowerCutScenario.h"
#include "tests/powercut/RecordedCheck.h"
#include "tests/powercut/RecoveryRuns.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAccount.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace quillon::test {
namespace {

constexpr std::size_t kBrokenShown = 12;

// Half the machine: other tests run beside this one.
std::size_t Parallel() {
    return static_cast<std::size_t>(std::clamp(QThread::idealThreadCount() / 2, 2, 8));
}

void Report(const Recording& recording, const CrashStates& states, std::size_t broken,
            double seconds) {
    std::printf("power cut: %zu operations recorded; %zu points between them, %zu with folders "
                "written early, %zu torn writes (%zu states with the server's side); %zu distinct "
                "crash states tried in %.0f s, %zu broken\n",
                recording.operations.size(), states.points, states.early, states.torn,
                states.considered, states.states.size(), seconds, broken);
    std::fflush(stdout);
}

TEST(PowerCut, EveryCrashStateEndsWithEveryMessageSavedOnce) {
    TempDir root;
    if (const std::string unavailable = PowerCutUnavailable(root.File("probe"));
        !unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    ASSERT_LE(root.File("fs" + std::string(kCopiesFolder) + "/").size(), kTargetLimit);
    ScriptedPop3Server server;
    Pop3Mailbox mailbox(ScenarioMessages(), kPassword);
    mailbox.OfferPipelining();
    server.ServeMailbox(std::move(mailbox));
    RecordedCheck check(root.File("backing"), root.File("fs"), root.File("operations.log"));
    ASSERT_TRUE(check.PlantBase(server.port()));
    CrashModel model;
    ASSERT_TRUE(model.LoadBase(root.File("backing")));

    Recording recording;
    const RecordedCheck::Result recorded = check.Record(server, recording);
    if (recorded == RecordedCheck::Result::Unavailable) {
        GTEST_SKIP() << check.message();
    }
    ASSERT_EQ(recorded, RecordedCheck::Result::Recorded) << check.message();
    ASSERT_EQ(recording.deleted.size(), ScenarioMessages().size());

    const CrashStates states = CrashStatesOf(std::move(model), recording);
    ASSERT_TRUE(states.problem.empty()) << states.problem;
    QElapsedTimer clock;
    clock.start();
    RecoveryRuns runs(root.File("states"), root.File("fs"), recording.deleted);
    const std::vector<std::string> broken = runs.RunAll(states.states, Parallel());
    Report(recording, states, broken.size(), static_cast<double>(clock.elapsed()) / 1000);
    for (std::size_t i = 0; i < broken.size() && i < kBrokenShown; ++i) {
        ADD_FAILURE() << broken[i];
    }
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << states.states.size()
                                << " crash states broke";
}

} // namespace
} // namespace quillon::test
