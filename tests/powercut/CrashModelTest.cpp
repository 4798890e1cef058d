// The crash model keeps what a program saw apart from what a power cut leaves: bytes only once
// their file was synced, names only once their folder was, everything after a syncfs.
#include "tests/powercut/CrashModel.h"

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>

namespace quillon::test {
namespace {

constexpr uint64_t kNewInode = 1u << 30; // no file of the base has it

Operation Op(OperationKind kind, std::string path, std::string target = {}) {
    Operation operation;
    operation.kind = kind;
    operation.path = std::move(path);
    operation.target = std::move(target);
    return operation;
}

Operation Create(std::string path) {
    Operation operation = Op(OperationKind::Create, std::move(path));
    operation.inode = kNewInode;
    return operation;
}

// inode 0 stands for the base's file /d/old.
Operation Write(uint64_t inode, uint64_t offset, std::string data) {
    Operation operation = Op(OperationKind::Write, "");
    operation.inode = inode;
    operation.offset = offset;
    operation.data = std::move(data);
    return operation;
}

Operation Sync(uint64_t inode) {
    Operation operation = Op(OperationKind::SyncFile, "");
    operation.inode = inode;
    return operation;
}

struct ModelCase {
    std::string name;
    std::vector<Operation> operations;
    std::map<std::string, std::string> image; // a file's bytes, "=path" for a second name
    std::vector<std::string> early;           // folders written early
    uint64_t tornAt = 0;                      // the last write, torn there
};

void PrintTo(const ModelCase& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<ModelCase> kCases = {
    {"UnsyncedBytesAreLost", {Write(0, 0, "new")}, {{"/d/old", "old"}}, {}, 0},
    {"SyncedBytesStay", {Write(0, 3, "er"), Sync(0)}, {{"/d/old", "older"}}, {}, 0},
    {"NewNameNeedsItsFolderSynced",
     {Create("/d/x"), Write(kNewInode, 0, "x"), Sync(kNewInode)},
     {{"/d/old", "old"}},
     {},
     0},
    {"NewNameDurableOnceFolderSynced",
     {Create("/d/x"), Write(kNewInode, 0, "x"), Sync(kNewInode), Op(OperationKind::SyncDir, "/d")},
     {{"/d/old", "old"}, {"/d/x", "x"}},
     {},
     0},
    {"RemovedNameComesBack", {Op(OperationKind::Unlink, "/d/old")}, {{"/d/old", "old"}}, {}, 0},
    {"SecondNameIsTheSameFile",
     {Op(OperationKind::Link, "/d/old", "/d/y"), Op(OperationKind::SyncDir, "/d")},
     {{"/d/old", "old"}, {"/d/y", "=/d/old"}},
     {},
     0},
    {"RenameLeavesBothNamesUntilBothFoldersSync",
     {Op(OperationKind::Rename, "/d/old", "/e/z"), Op(OperationKind::SyncDir, "/e")},
     {{"/d/old", "old"}, {"/e/z", "=/d/old"}},
     {},
     0},
    {"SyncfsMakesEverythingDurable",
     {Create("/e/x"), Write(kNewInode, 0, "x"), Op(OperationKind::Unlink, "/d/old"),
      Op(OperationKind::SyncAll, "")},
     {{"/e/x", "x"}},
     {},
     0},
    {"FolderWrittenEarlyHasItsNamesButNotTheBytes",
     {Create("/e/x"), Write(kNewInode, 0, "x")},
     {{"/d/old", "old"}, {"/e/x", ""}},
     {"/e"},
     0},
    {"TornWriteKeepsItsFirstPage",
     {Write(0, 4090, std::string(10, 'n'))},
     {{"/d/old", "old" + std::string(4087, '\0') + "nnnnnn"}},
     {},
     4096},
};

// The image as paths and bytes, second names pointing at the first.
std::map<std::string, std::string> View(const CrashImage& image) {
    std::map<std::string, std::string> view;
    std::map<std::size_t, std::string> first;
    for (const auto& [path, entry] : image) {
        if (entry.folder) {
            continue;
        }
        const auto [named, isFirst] = first.emplace(entry.node, path);
        view[path] = isFirst ? entry.bytes : "=" + named->second;
    }
    return view;
}

class CrashModelCases : public testing::TestWithParam<ModelCase> {};

TEST_P(CrashModelCases, LeavesWhatWasMadeDurable) {
    const ModelCase& row = GetParam();
    TempDir base;
    std::filesystem::create_directories(base.File("d"));
    std::filesystem::create_directories(base.File("e"));
    ASSERT_TRUE(WriteFileBytes(base.File("d/old"), "old"));
    struct stat info {};
    ASSERT_EQ(::stat(base.File("d/old").c_str(), &info), 0);
    CrashModel model;
    ASSERT_TRUE(model.LoadBase(base.path()));
    for (Operation operation : row.operations) {
        if (operation.kind != OperationKind::Create && operation.inode == 0) {
            operation.inode = static_cast<uint64_t>(info.st_ino);
        }
        ASSERT_TRUE(model.Apply(operation)) << model.problem();
    }
    std::set<std::size_t> early;
    for (const CrashModel::PendingFolder& folder : model.PendingFolders()) {
        if (std::find(row.early.begin(), row.early.end(), folder.path) != row.early.end()) {
            early.insert(folder.node);
        }
    }
    Operation last = row.operations.back();
    last.inode = static_cast<uint64_t>(info.st_ino);
    const std::optional<TornWrite> torn =
        row.tornAt == 0 ? std::nullopt : std::optional(TornWrite{&last, row.tornAt});
    EXPECT_EQ(View(model.Image(torn, early)), row.image);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashModelCases, testing::ValuesIn(kCases), CaseName{});

} // namespace
} // namespace quillon::test
