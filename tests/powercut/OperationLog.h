// The record of every operation that changed a file system under test, in the order the file
// system carried them out: what the recording file system (fs/) writes and the crash model reads.
// Paths are those inside the file system, beginning with "/"; a file is named by the number of
// its inode in the folder behind the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

enum class OperationKind : uint32_t {
    Create = 1,   // path: a new empty file with inode `inode`
    Write = 2,    // inode: `data` at `offset`
    Truncate = 3, // inode: to `offset` bytes
    SyncFile = 4, // inode: fsync or fdatasync, the file's bytes are durable
    SyncDir = 5,  // path: fsync of a folder, its entries are durable
    Rename = 6,   // path to target
    Link = 7,     // path (the file `inode`) gets the second name target
    Unlink = 8,   // path
    MakeDir = 9,  // path
    RemoveDir = 10,
    SyncAll = 11, // syncfs: every file and folder is durable
};

struct Operation {
    OperationKind kind = OperationKind::Create;
    uint64_t inode = 0;
    uint64_t offset = 0;
    std::string path;
    std::string target;
    std::string data;
    bool operator==(const Operation&) const = default;
};

// One operation as the log holds it: a fixed header, then the path, the target and the data.
std::string EncodeOperation(const Operation& operation);

// Every whole operation in the log's bytes, in order; none when the bytes are not a log.
std::optional<std::vector<Operation>> DecodeOperations(std::string_view bytes);

// A line for messages: "write /mail/x 4096+12".
std::string Describe(const Operation& operation);

} // namespace quillon::test
