// A check abandoned after its listing arrived (its reply time-out ran out) leaves nothing of that
// listing to the next check of the same process, as a window or a polls: run makes them: a later
// check that finds the mailbox empty, and so receives no listing, stores no ids.
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

class AbandonedCheckTest : public CheckFixture {
protected:
    ScriptedPop3Server server;
};

TEST_F(AbandonedCheckTest, ItsListingIsNotStoredByALaterCheckThatReceivesNone) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One"), Message("m2", "Two")}, kPassword));
    server.InjectFault(Fault::Stall("RETR 1"));
    NewDoc(server.port());
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return server.stalled(); }));
    clock.Advance(doc->Settings().responseTimeout);
    doc->Tick();
    ASSERT_EQ(shell.LastStatus(), "Server didn't respond");

    // Another client took both messages in the meantime: STAT says 0, and no UIDL is asked.
    server.mailbox().Remove("m1");
    server.mailbox().Remove("m2");
    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "No new messages");
    EXPECT_EQ(StoredUidl(store), "") << "ids of messages never retrieved were stored";
}

} // namespace
} // namespace quillon::test
