#include "platform/StoreTurns.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quillon::test {
namespace {

using std::chrono::milliseconds;

// Two connections of one process queue like two processes; a zero patience never waits.
TEST(StoreTurnsTest, OneConnectionAtATime) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("store"), ""));
    StoreTurns first;
    StoreTurns second;
    first.Open(dir.File("store"));
    second.Open(dir.File("store"));

    ASSERT_TRUE(first.Take(milliseconds(0)));
    EXPECT_FALSE(second.Take(milliseconds(0)));
    first.Give();
    EXPECT_TRUE(second.Take(milliseconds(0)));
    EXPECT_FALSE(first.Take(milliseconds(0)));
    second.Close(); // closing ends its turn too
    {
        const StoreTurn turn(first, milliseconds(0));
        EXPECT_TRUE(turn.IsHeld());
        second.Open(dir.File("store"));
        EXPECT_FALSE(second.Take(milliseconds(0)));
    }
    EXPECT_TRUE(second.Take(milliseconds(0))) << "the scope gave the turn back";
}

TEST(StoreTurnsTest, AFileThatCannotBeOpenedGrantsEveryTurn) {
    TempDir dir;
    StoreTurns missing;
    missing.Open(dir.File("missing"));
    StoreTurns other;
    other.Open(dir.File("missing"));
    EXPECT_TRUE(missing.Take(milliseconds(0)));
    EXPECT_TRUE(other.Take(milliseconds(0)));
}

} // namespace
} // namespace quillon::test
