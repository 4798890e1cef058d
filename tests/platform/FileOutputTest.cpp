#include "platform/FileOutput.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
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
