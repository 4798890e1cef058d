// The exit status of a --check-now run for each way its check can end, as the manual page lists
// them (the values of sysexits.h). The process tests see them from the whole program; this table
// keeps them in the quick loop too.
#include "app/UnattendedRun.h"
#include "session/QLCommandLineInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon::test {
namespace {

struct OutcomeStatus {
    CheckOutcome outcome;
    int status;
};

TEST(ExitStatusTest, ACheckNowRunEndsWithTheStatusOfItsChecksOutcome) {
    const OutcomeStatus table[] = {
        {CheckOutcome::Succeeded, 0},         {CheckOutcome::HostNotFound, 68},
        {CheckOutcome::ConnectFailed, 69},    {CheckOutcome::SaveFailed, 74},
        {CheckOutcome::ServerSilent, 75},     {CheckOutcome::AnotherCopyChecking, 75},
        {CheckOutcome::ProtocolBroken, 76},   {CheckOutcome::LoginRefused, 77},
        {CheckOutcome::SettingsUnusable, 78},
    };
    for (const OutcomeStatus& row : table) {
        SCOPED_TRACE(static_cast<int>(row.outcome));
        QLCommandLineInfo info;
        const char* argv[] = {"quillon", "--check-now", "hidden"};
        info.ParseCommandLine(3, argv);
        UnattendedRun run(info, true, [](const std::string&) {});
        EXPECT_TRUE(run.OnCheckEnded({row.outcome, "status", "cause"}));
        EXPECT_EQ(run.exitStatus(), row.status);
    }
}

} // namespace
} // namespace quillon::test
