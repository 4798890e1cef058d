#include "platform/CheckLock.h"

#include "tests/platform/ScopedProcessState.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::test {
namespace {

TEST(CheckLockPath, IsTheStorePathWithLockAppended) {
    EXPECT_EQ(CheckLockPath("/home/u/.config/quillon/registry.sqlite3"),
              "/home/u/.config/quillon/registry.sqlite3.lock");
}

// Two open lock files stand for two copies: only one holds the lock at a time. The file is made
// owner-only and outlives every holder.
TEST(CheckLock, OneHolderAtATime) {
    const UmaskOverride permissive(0);
    TempDir dir;
    const std::string path = dir.File("registry.sqlite3.lock");
    CheckLock first;
    CheckLock second;

    ASSERT_EQ(first.Take(path), CheckLock::Result::Taken);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(second.Take(path), CheckLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.IsHeld());

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_EQ(second.Take(path), CheckLock::Result::Taken);
    EXPECT_EQ(first.Take(path), CheckLock::Result::HeldElsewhere);
    second.Release();
    EXPECT_TRUE(std::filesystem::exists(path));
}

// However a holder ends, even by SIGKILL, its lock goes with it.
TEST(CheckLock, TheLockOfAProcessThatDiesIsDropped) {
    TempDir dir;
    const std::string path = dir.File("registry.sqlite3.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CheckLock held;
        const char taken = held.Take(path) == CheckLock::Result::Taken ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        for (;;) {
            pause();
        }
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    ASSERT_EQ(taken, 'y');
    CheckLock mine;
    EXPECT_EQ(mine.Take(path), CheckLock::Result::HeldElsewhere);

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_EQ(mine.Take(path), CheckLock::Result::Taken);
}

// Whatever else stands at the lock file's path is refused at once: a FIFO that this copy may only
// read would have blocked its open until a writer came, and a link could point anywhere.
TEST(CheckLock, RefusesAnythingButARegularFileWithoutWaiting) {
    TempDir dir;
    const std::string target = dir.File("elsewhere");
    ASSERT_TRUE(WriteFileBytes(target, ""));
    const struct {
        const char* name;
        bool (*make)(const std::string& path, const std::string& target);
    } kPlanted[] = {
        {"fifo",
         [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"link", [](const std::string& p,
                    const std::string& t) { return symlink(t.c_str(), p.c_str()) == 0; }},
        {"folder",
         [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0700) == 0; }},
    };
    for (const auto& planted : kPlanted) {
        SCOPED_TRACE(planted.name);
        const std::string path = dir.File(std::string(planted.name) + ".lock");
        ASSERT_TRUE(planted.make(path, target));
        CheckLock lock;
        EXPECT_EQ(lock.Take(path), CheckLock::Result::NotARegularFile);
        EXPECT_FALSE(lock.IsHeld());
    }
}

} // namespace
} // namespace quillon::test
