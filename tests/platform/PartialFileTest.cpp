#include "platform/PartialFile.h"

#include "platform/PosixFile.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace quillon::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

TEST(PartialFileName, IsExactlyThePrefixAndSixteenLowercaseHexDigits) {
    const std::pair<std::string, bool> cases[] = {
        {".quillon-partial-0123456789abcdef", true},
        {".quillon-partial-0123456789abcde", false},   // one digit short
        {".quillon-partial-0123456789abcdef0", false}, // one too many
        {".quillon-partial-0123456789ABCDEF", false},  // upper case
        {".quillon-partial-0123456789abcdeg", false},
        {"quillon-partial-0123456789abcdef0", false},
        {"QL000001.txt", false},
        {".quillon-partial-0123456789abcdef.txt", false},
    };
    for (const auto& [name, partial] : cases) {
        EXPECT_EQ(IsPartialFileName(name), partial) << name;
    }
}

// A new file each time, hidden, owner-only whatever the umask, listed among the folder's partial
// files and nothing else there.
TEST(PartialFileTest, CreatesANewOwnerOnlyHiddenFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("QL000001.txt"), "saved"));
    ASSERT_TRUE(WriteFileBytes(dir.File(".quillon-partial-x"), "not ours"));
    const UmaskOverride permissive(0);
    PartialFile first;
    PartialFile second;
    ASSERT_TRUE(first.Create(dir.path()));
    ASSERT_TRUE(second.Create(dir.path() + "/"));
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(FolderOfPath(first.path()), dir.path());
    EXPECT_TRUE(IsPartialFileName(fs::path(first.path()).filename().string()));
    EXPECT_EQ(ModeOf(first.path()), 0600u);

    std::vector<std::string> listed = PartialFileNamesIn(dir.path());
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> made = {fs::path(first.path()).filename().string(),
                                     fs::path(second.path()).filename().string()};
    std::sort(made.begin(), made.end());
    EXPECT_EQ(listed, made);
    EXPECT_TRUE(PartialFileNamesIn(dir.File("missing")).empty());

    PartialFile missing;
    EXPECT_FALSE(missing.Create(dir.File("missing")));
}

// Written bytes and copies hold exactly the same bytes; a copy into a folder on another file
// system, where the kernel cannot copy by itself, goes through memory.
TEST(PartialFileTest, CopiesHoldExactlyTheBytesWritten) {
    TempDir dir;
    std::string bytes = "line\r\n\0nul\r\n"s;
    while (bytes.size() < 300'000) {
        bytes += "more of the message, beyond one piece of a copy\r\n";
    }
    PartialFile source;
    ASSERT_TRUE(source.Create(dir.path()));
    ASSERT_TRUE(source.Write(bytes.substr(0, 7)));
    ASSERT_TRUE(source.Write(bytes.substr(7)));
    EXPECT_EQ(source.size(), bytes.size());

    std::vector<std::string> folders = {dir.path()};
    std::error_code error;
    if (fs::is_directory("/dev/shm", error)) {
        folders.push_back("/dev/shm");
    }
    for (const std::string& folder : folders) {
        PartialFile copy;
        ASSERT_TRUE(copy.Create(folder)) << folder;
        ASSERT_TRUE(copy.CopyFrom(source)) << folder;
        ASSERT_TRUE(copy.Sync());
        ASSERT_TRUE(copy.Close());
        EXPECT_EQ(copy.size(), bytes.size());
        EXPECT_TRUE(ReadFileBytes(copy.path()) == bytes) << folder;
        copy.Remove();
        EXPECT_FALSE(fs::exists(copy.path()));
    }
    ASSERT_TRUE(source.Close());
    EXPECT_TRUE(ReadFileBytes(source.path()) == bytes);
}

// A write that fails part-way (here the file size limit, as a full disk would) says so.
TEST(PartialFileTest, AWriteThatFailsPartWayIsReported) {
    TempDir dir;
    PartialFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const ScopedDisposition ignored(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = file.Write(std::string(100'000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    file.Remove();
    EXPECT_TRUE(PartialFileNamesIn(dir.path()).empty());
}

} // namespace
} // namespace quillon::test
