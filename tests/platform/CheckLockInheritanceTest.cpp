// A program that "Execute Program" starts while a check holds the lock must not keep the lock
// after the check: it would make every later check find another copy checking (exit status 75)
// for as long as the program runs.
#include "platform/CheckLock.h"
#include "platform/ProgramStart.h"
#include "tests/support/EventPump.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace quillon::test {
namespace {

TEST(CheckLockInheritance, AProgramStartedDuringACheckDoesNotKeepTheLock) {
    TempDir dir;
    const std::string path = dir.File("registry.sqlite3.lock");
    CheckLock check;
    ASSERT_EQ(check.Take(path), CheckLock::Result::Taken);
    // It outlives the check, as a viewer started on a new message does; it is ended below.
    const std::optional<pid_t> program = StartProgram({"sleep", "600"});
    ASSERT_TRUE(program);
    check.Release();

    CheckLock next;
    EXPECT_EQ(next.Take(path), CheckLock::Result::Taken) << "the program kept the lock";

    ASSERT_EQ(::kill(*program, SIGKILL), 0);
    EXPECT_TRUE(
        PumpUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(*program)); }));
}

} // namespace
} // namespace quillon::test
