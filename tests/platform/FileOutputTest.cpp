#include "platform/FileOutput.h"

#include "tests/platform/ScopedProcessState.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

TEST(FileOutputTest, WritesTheBytesExactly) {
    TempDir dir;
    const std::string bytes = "line\r\n\0nul\r\n.\r\n"s;
    EXPECT_EQ(WriteNewFile(dir.File("a.txt"), bytes), NewFileResult::Written);
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), bytes);
    EXPECT_EQ(WriteNewFile(dir.File("empty.txt"), ""), NewFileResult::Written);
    EXPECT_TRUE(fs::exists(dir.File("empty.txt")));
    EXPECT_EQ(fs::file_size(dir.File("empty.txt")), 0u);
}

// An existing entry of the name is never replaced or followed, not even a dangling link.
TEST(FileOutputTest, NeverReplacesAnExistingEntry) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("old.txt"), "keep me"));
    EXPECT_EQ(WriteNewFile(dir.File("old.txt"), "new"), NewFileResult::NameTaken);
    EXPECT_EQ(ReadFileBytes(dir.File("old.txt")), "keep me");

    fs::create_symlink(dir.File("target.txt"), dir.File("link.txt"));
    EXPECT_EQ(WriteNewFile(dir.File("link.txt"), "new"), NewFileResult::NameTaken);
    EXPECT_FALSE(fs::exists(dir.File("target.txt")));
}

// Saved mail is as private as the store, whatever the umask would allow.
TEST(FileOutputTest, CreatesOwnerOnlyFiles) {
    TempDir dir;
    for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
        const UmaskOverride umask(mask);
        const std::string name = dir.File("mask" + std::to_string(mask));
        ASSERT_EQ(WriteNewFile(name, "x"), NewFileResult::Written);
        EXPECT_EQ(ModeOf(name), 0600u) << "umask " << mask;
    }
}

// A folder its owner may write but not read cannot be opened to sync it; the file system is
// synced instead and the file stays. Run as an ordinary user, whom the folder's mode binds.
TEST(FileOutputTest, SavesIntoAFolderItsOwnerMayWriteButNotRead) {
    TempDir dir;
    const std::string folder = dir.File("drop");
    ASSERT_TRUE(fs::create_directory(folder));
    constexpr uid_t kUnprivileged = 65534;
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(dir.path().c_str(), kUnprivileged, kUnprivileged), 0);
        ASSERT_EQ(chown(folder.c_str(), kUnprivileged, kUnprivileged), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0333), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (asRoot && (setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)) {
            _exit(2);
        }
        _exit(WriteNewFile(folder + "/a.txt", "kept") == NewFileResult::Written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not written, 2: could not drop privileges";
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(ReadFileBytes(folder + "/a.txt"), "kept");
}

TEST(FileOutputTest, MissingFolderFails) {
    TempDir dir;
    EXPECT_EQ(WriteNewFile(dir.File("none/a.txt"), "x"), NewFileResult::Failed);
    EXPECT_FALSE(fs::exists(dir.File("none")));
}

// A write that fails part-way (here the file size limit, as a full disk would) leaves no file.
TEST(FileOutputTest, WriteErrorAfterCreationRemovesThePartialFile) {
    TempDir dir;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const NewFileResult result = WriteNewFile(dir.File("big.txt"), std::string(100'000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, NewFileResult::Failed);
    EXPECT_FALSE(fs::exists(dir.File("big.txt")));
}

} // namespace
} // namespace quillon::test
