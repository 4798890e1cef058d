#include "platform/FileOutput.h"

#include "platform/PartialFile.h"
#include "platform/PosixFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

// The file is renamed; a name that is taken, even by a dangling link, is neither replaced nor
// followed.
TEST(FinalNameTest, IsARenameThatNeverReplacesAnything) {
    TempDir dir;
    PartialFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    ASSERT_TRUE(file.Write("message"));
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(WriteFileBytes(dir.File("old.txt"), "keep me"));
    fs::create_symlink(dir.File("target.txt"), dir.File("link.txt"));

    EXPECT_EQ(GiveFinalName(file.path(), dir.File("old.txt")), NameResult::NameTaken);
    EXPECT_EQ(GiveFinalName(file.path(), dir.File("link.txt")), NameResult::NameTaken);
    EXPECT_EQ(GiveFinalName(file.path(), dir.File("none/a.txt")), NameResult::Failed);
    EXPECT_EQ(ReadFileBytes(dir.File("old.txt")), "keep me");
    EXPECT_FALSE(fs::exists(dir.File("target.txt")));
    EXPECT_EQ(NameCount(file.path()), 1u);

    EXPECT_EQ(GiveFinalName(file.path(), dir.File("QL000001.txt")), NameResult::Moved);
    EXPECT_EQ(NameCount(file.path()), 0u);
    EXPECT_EQ(NameCount(dir.File("QL000001.txt")), 1u);
    EXPECT_EQ(ReadFileBytes(dir.File("QL000001.txt")), "message");
    EXPECT_TRUE(RemoveName(file.path())) << "a name that is gone already";
}

// A folder its owner may write but not read cannot be opened to sync it; the file system is
// synced instead, and the file gets its name all the same. Run as an ordinary user, whom the
// folder's mode binds.
bool SaveIntoUnreadableFolder(const std::string& folder) {
    PartialFile file;
    const bool written = file.Create(folder) && file.Write("kept") && file.Sync() && file.Close();
    return written && SyncFolderOfFile(file.path()) &&
           GiveFinalName(file.path(), folder + "/QL000001.txt") == NameResult::Moved &&
           SyncFolderOfFile(folder + "/QL000001.txt") && RemoveName(file.path());
}

TEST(FinalNameTest, IsGivenInAFolderItsOwnerMayWriteButNotRead) {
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
        _exit(SaveIntoUnreadableFolder(folder) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not saved, 2: could not drop privileges";
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(ReadFileBytes(folder + "/QL000001.txt"), "kept");
    EXPECT_TRUE(PartialFileNamesIn(folder).empty());
}

} // namespace
} // namespace quillon::test
