// A check that first finds the disk full and then loses its connection ends as the full disk
// made it end: the first failure is the one reported, not the drop that followed. For
// --check-now that is exit status 74, naming the folder, instead of 75 (the mapping of outcomes to
// statuses is app/ExitStatusTest's). The check runs in the check child, whose writes to partial
// files find the disk full from the first byte.
#include "session/CheckReport.h"
#include "settings/SettingsStorage.h"
#include "tests/support/EventPump.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestAccount.h"

#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quillon::test {
namespace {

using testing::HasSubstr;

TEST(FirstFailure, AFullDiskThenADroppedConnectionIsReportedAsTheFullDisk) {
    TempStore store;
    TempDir mail;
    ScriptedPop3Server server;
    server.ServeMailbox(Pop3Mailbox(
        {{"m1", "Subject: one\r\n\r\nfirst\r\n"}, {"m2", "Subject: two\r\n\r\nsecond\r\n"}},
        kPassword));
    server.InjectFault(Fault::CloseAfterBytes("RETR 2", 10));
    SettingsRecord settings;
    SetText(settings.host, "127.0.0.1");
    settings.port = server.port();
    SetText(settings.userName, kUser);
    SetText(settings.password, kPassword);
    SetText(settings.saveDirectory, mail.path() + "/");
    SaveSettings(store, settings);

    QProcess child;
    child.start(QUILLON_CHECK_CHILD_PATH, {"--fail-writes-after=0"});
    ASSERT_TRUE(PumpUntil([&child] { return child.state() == QProcess::NotRunning; }, 60000));
    const std::string errors = child.readAllStandardError().toStdString();

    const auto& commands = server.commands();
    ASSERT_NE(std::find(commands.begin(), commands.end(), "RETR 2"), commands.end()) << errors;
    EXPECT_EQ(child.exitCode(), 10 + static_cast<int>(CheckOutcome::SaveFailed)) << errors;
    EXPECT_THAT(errors, HasSubstr("a message could not be saved in " + mail.path()));
}

} // namespace
} // namespace quillon::test
