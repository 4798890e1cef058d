#include "platform/PosixFile.h"

#include "tests/platform/ScopedProcessState.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::test {
namespace {

TEST(PosixFileTest, FolderOfPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "."}, {"./a.txt", "."}, {"/a.txt", "/"}, {"mail/x/a", "mail/x"}};
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(FolderOfPath(path), folder) << path;
    }
}

TEST(PosixFileTest, CreatesMissingFoldersOwnerOnlyAndLeavesExistingOnes) {
    const UmaskOverride permissive(0);
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("open").c_str(), 0755), 0);
    EXPECT_TRUE(CreatePrivateFolders(dir.File("open/a/b")));
    EXPECT_EQ(ModeOf(dir.File("open")), 0755u);
    EXPECT_EQ(ModeOf(dir.File("open/a")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("open/a/b")), 0700u);
    EXPECT_TRUE(CreatePrivateFolders(dir.File("open/a/b")));
}

// Failures say why through errno, as the header promises.
TEST(PosixFileTest, FailuresLeaveTheirCauseInErrno) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("file"), "x"));
    errno = 0;
    EXPECT_FALSE(CreatePrivateFolders(dir.File("file/sub")));
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_FALSE(CreatePrivateFolders(dir.File("file")));
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_FALSE(SyncFolder(dir.File("missing")));
    EXPECT_EQ(errno, ENOENT);

    const int readOnly = ::open(dir.File("file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    errno = 0;
    EXPECT_FALSE(WriteAll(readOnly, "y"));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
}

// A pipe hands over at most its buffer per call: the helpers go on until everything has moved.
TEST(PosixFileTest, WritesAndReadsEverythingAcrossShortTransfers) {
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::string bytes(300'000, 'q');
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(pipeEnds[0]);
        ::_exit(WriteAll(pipeEnds[1], bytes) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string received(bytes.size() + 10, '\0');
    std::size_t filled = 0;
    EXPECT_TRUE(ReadUpTo(pipeEnds[0], received.data(), received.size(), filled));
    EXPECT_EQ(filled, bytes.size()) << "stops at the end of the data";
    received.resize(filled);
    EXPECT_EQ(received, bytes);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace quillon::test
