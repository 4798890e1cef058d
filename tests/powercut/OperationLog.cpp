#include "tests/powercut/OperationLog.h"

#include <cstring>

namespace quillon::test {

namespace {

// kind, inode, offset, and the sizes of the path, the target and the data.
struct Header {
    uint32_t kind;
    uint32_t pathSize;
    uint64_t inode;
    uint64_t offset;
    uint32_t targetSize;
    uint32_t dataSize;
};

const char* KindName(OperationKind kind) {
    switch (kind) {
    case OperationKind::Create:
        return "create";
    case OperationKind::Write:
        return "write";
    case OperationKind::Truncate:
        return "truncate";
    case OperationKind::SyncFile:
        return "fsync";
    case OperationKind::SyncDir:
        return "fsyncdir";
    case OperationKind::Rename:
        return "rename";
    case OperationKind::Link:
        return "link";
    case OperationKind::Unlink:
        return "unlink";
    case OperationKind::MakeDir:
        return "mkdir";
    case OperationKind::RemoveDir:
        return "rmdir";
    case OperationKind::SyncAll:
        return "syncfs";
    }
    return "?";
}

bool KnownKind(uint32_t kind) {
    return kind >= static_cast<uint32_t>(OperationKind::Create) &&
           kind <= static_cast<uint32_t>(OperationKind::SyncAll);
}

} // namespace

std::string EncodeOperation(const Operation& operation) {
    const Header header{static_cast<uint32_t>(operation.kind),
                        static_cast<uint32_t>(operation.path.size()),
                        operation.inode,
                        operation.offset,
                        static_cast<uint32_t>(operation.target.size()),
                        static_cast<uint32_t>(operation.data.size())};
    std::string bytes(sizeof header, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes.append(operation.path).append(operation.target).append(operation.data);
}

std::optional<std::vector<Operation>> DecodeOperations(std::string_view bytes) {
    std::vector<Operation> operations;
    while (bytes.size() >= sizeof(Header)) {
        Header header{};
        std::memcpy(&header, bytes.data(), sizeof header);
        const std::size_t size =
            sizeof header + std::size_t{header.pathSize} + header.targetSize + header.dataSize;
        if (!KnownKind(header.kind)) {
            return std::nullopt;
        }
        if (bytes.size() < size) {
            break; // the last one is still being written
        }
        std::string_view rest = bytes.substr(sizeof header);
        Operation operation;
        operation.kind = static_cast<OperationKind>(header.kind);
        operation.inode = header.inode;
        operation.offset = header.offset;
        operation.path = rest.substr(0, header.pathSize);
        operation.target = rest.substr(header.pathSize, header.targetSize);
        operation.data = rest.substr(header.pathSize + header.targetSize, header.dataSize);
        operations.push_back(std::move(operation));
        bytes.remove_prefix(size);
    }
    return operations;
}

std::string Describe(const Operation& operation) {
    std::string text = KindName(operation.kind);
    if (!operation.path.empty()) {
        text += " " + operation.path;
    }
    if (!operation.target.empty()) {
        text += " -> " + operation.target;
    }
    if (operation.kind == OperationKind::Write || operation.kind == OperationKind::Truncate ||
        operation.kind == OperationKind::SyncFile) {
        text += " inode " + std::to_string(operation.inode);
    }
    if (operation.kind == OperationKind::Write) {
        text += " " + std::to_string(operation.data.size()) + " bytes at " +
                std::to_string(operation.offset);
    } else if (operation.kind == OperationKind::Truncate) {
        text += " to " + std::to_string(operation.offset);
    }
    return text;
}

} // namespace quillon::test
