// Which stores, key files and password files can be trusted: those that only their user could
// have written, in folders where nobody else can put or replace files.
#include "platform/FileSafety.h"

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quillon::test {
namespace {

// Another user's id for files made to belong to someone else ("nobody" on Debian).
constexpr uid_t kOtherUser = 65534;

struct Layout {
    std::string folder; // the store's folder
    std::string store;
    std::string key;
};

struct StoreCase {
    const char* name;
    std::function<bool(const Layout&)> plant; // false when the machine cannot make it
    std::string why;                          // "{folder}" and "{key}" stand for their paths
};

void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.name;
}

bool Put(const std::string& path, mode_t mode) {
    return WriteFileBytes(path, "x") && chmod(path.c_str(), mode) == 0;
}

bool PutBoth(const Layout& at, mode_t store, mode_t key) {
    return Put(at.store, store) && Put(at.key, key);
}

std::string Expand(std::string text, const Layout& at) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{folder}", at.folder}, {"{key}", at.key}}) {
        if (const std::size_t found = text.find(mark); found != std::string::npos) {
            text.replace(found, mark.size(), value);
        }
    }
    return text;
}

class StoreSafetyTest : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreSafetyTest, SaysWhyAStoreCannotBeTrusted) {
    TempDir dir;
    const Layout at{dir.File("quillon"), dir.File("quillon/registry.sqlite3"),
                    dir.File("quillon/settings.key")};
    ASSERT_EQ(mkdir(at.folder.c_str(), 0700), 0);
    if (!GetParam().plant(at)) {
        GTEST_SKIP() << "files of another user need root";
    }
    EXPECT_EQ(WhyStoreIsUnsafe(Store(at.store, at.key)), Expand(GetParam().why, at));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreSafetyTest,
    testing::Values(
        StoreCase{"NothingYet", [](const Layout&) { return true; }, ""},
        StoreCase{"PrivateFiles", [](const Layout& at) { return PutBoth(at, 0600, 0600); }, ""},
        StoreCase{"ReadableByOthers", [](const Layout& at) { return PutBoth(at, 0644, 0644); }, ""},
        StoreCase{"GroupMayWriteTheStore", [](const Layout& at) { return PutBoth(at, 0620, 0600); },
                  "other users may change it (mode 0620)"},
        StoreCase{"OthersMayWriteTheKey", [](const Layout& at) { return PutBoth(at, 0600, 0606); },
                  "its settings key file {key}: other users may change it (mode 0606)"},
        StoreCase{"StoreOfAnotherUser",
                  [](const Layout& at) {
                      return PutBoth(at, 0600, 0600) &&
                             chown(at.store.c_str(), kOtherUser, -1) == 0;
                  },
                  "it belongs to another user"},
        StoreCase{"StoreIsAFolder",
                  [](const Layout& at) { return mkdir(at.store.c_str(), 0700) == 0; },
                  "it is not a regular file"},
        StoreCase{"LinkToAPrivateStore",
                  [](const Layout& at) {
                      return Put(at.folder + "/real", 0600) &&
                             symlink("real", at.store.c_str()) == 0;
                  },
                  ""},
        StoreCase{"FolderOthersMayWrite",
                  [](const Layout& at) { return chmod(at.folder.c_str(), 0777) == 0; },
                  "other users may add, remove or rename files in its folder {folder} (mode 0777)"},
        StoreCase{"StickyFolderOfTheUser",
                  [](const Layout& at) { return chmod(at.folder.c_str(), 01777) == 0; }, ""},
        StoreCase{"StickyFolderOfAnotherUser",
                  [](const Layout& at) {
                      return chmod(at.folder.c_str(), 01777) == 0 &&
                             chown(at.folder.c_str(), kOtherUser, -1) == 0;
                  },
                  "other users may add, remove or rename files in its folder {folder} (mode "
                  "1777, owned by another user)"}),
    CaseName());

// A password file may also be a pipe of the user's (--password-file=<(pass mail)), and nobody else
// may read it.
TEST(PasswordFileSafety, NobodyElseMayReadOrWriteIt) {
    TempDir dir;
    const std::string file = dir.File("password");
    ASSERT_TRUE(Put(file, 0600));
    EXPECT_EQ(WhyFileIsUnsafe(file, FileTrust::Secret), "");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(WhyFileIsUnsafe(file, FileTrust::Secret), "other users may read it (mode 0640)");
    ASSERT_EQ(chmod(file.c_str(), 0602), 0);
    EXPECT_EQ(WhyFileIsUnsafe(file, FileTrust::Secret), "other users may change it (mode 0602)");

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string pipePath = "/dev/fd/" + std::to_string(pipeEnds[0]);
    EXPECT_EQ(WhyFileIsUnsafe(pipePath, FileTrust::Secret), "");
    EXPECT_EQ(WhyFileIsUnsafe(pipePath, FileTrust::Private), "it is not a regular file");
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

} // namespace
} // namespace quillon::test
