#include "tests/powercut/CrashModel.h"

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace quillon::test {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPage = 4096;

std::string PathIn(const std::string& folder, const std::string& name) {
    std::string path = folder;
    return path.append("/").append(name);
}

std::optional<uint64_t> InodeAt(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_ino);
}

void WriteAt(std::string& bytes, uint64_t offset, std::string_view data) {
    const auto at = static_cast<std::size_t>(offset);
    if (bytes.size() < at + data.size()) {
        bytes.resize(at + data.size(), '\0');
    }
    bytes.replace(at, data.size(), data);
}

} // namespace

std::size_t CrashModel::AddNode(bool folder) {
    m_nodes.push_back(Node{});
    m_nodes.back().folder = folder;
    return m_nodes.size() - 1;
}

bool CrashModel::LoadBase(const std::string& folder) {
    m_nodes.clear();
    m_files.clear();
    return LoadFolder(folder, AddNode(true));
}

bool CrashModel::LoadFolder(const std::string& path, std::size_t node) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        const std::string name = entry.path().filename().string();
        const bool folder = entry.is_directory(error);
        const std::size_t child = AddNode(folder);
        m_nodes[node].entries[name] = child;
        m_nodes[node].durableEntries[name] = child;
        if (folder) {
            if (!LoadFolder(entry.path().string(), child)) {
                return false;
            }
            continue;
        }
        const std::optional<uint64_t> inode = InodeAt(entry.path().string());
        if (!inode) {
            return false;
        }
        m_files[*inode] = child;
        m_nodes[child].bytes = ReadFileBytes(entry.path().string());
        m_nodes[child].durableBytes = m_nodes[child].bytes;
    }
    return !error;
}

bool CrashModel::Fail(std::string problem) {
    m_problem = std::move(problem);
    return false;
}

std::optional<std::pair<std::size_t, std::string>> CrashModel::Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return std::nullopt;
    }
    const std::optional<std::size_t> folder = Lookup(path.substr(0, slash));
    if (!folder || !m_nodes[*folder].folder) {
        return std::nullopt;
    }
    return std::pair(*folder, path.substr(slash + 1));
}

std::optional<std::size_t> CrashModel::Lookup(const std::string& path) {
    std::size_t node = 0;
    for (std::size_t from = 1; from < path.size();) {
        std::size_t to = path.find('/', from);
        to = to == std::string::npos ? path.size() : to;
        const auto& entries = m_nodes[node].entries;
        const auto found = entries.find(path.substr(from, to - from));
        if (found == entries.end()) {
            return std::nullopt;
        }
        node = found->second;
        from = to + 1;
    }
    return node;
}

std::optional<std::size_t> CrashModel::FileOf(uint64_t inode) {
    const auto found = m_files.find(inode);
    return found == m_files.end() ? std::nullopt : std::optional(found->second);
}

bool CrashModel::Apply(const Operation& operation) {
    switch (operation.kind) {
    case OperationKind::Write:
    case OperationKind::Truncate:
    case OperationKind::SyncFile:
        return ApplyBytes(operation);
    case OperationKind::SyncAll:
        for (Node& node : m_nodes) {
            node.durableBytes = node.bytes;
            node.durableEntries = node.entries;
        }
        return true;
    default:
        return ApplyNaming(operation);
    }
}

bool CrashModel::ApplyBytes(const Operation& operation) {
    const std::optional<std::size_t> file = FileOf(operation.inode);
    if (!file) {
        return Fail("a file the model never saw: " + Describe(operation));
    }
    Node& node = m_nodes[*file];
    if (operation.kind == OperationKind::Write) {
        WriteAt(node.bytes, operation.offset, operation.data);
    } else if (operation.kind == OperationKind::Truncate) {
        node.bytes.resize(static_cast<std::size_t>(operation.offset), '\0');
    } else {
        node.durableBytes = node.bytes;
    }
    return true;
}

// Names change what a program sees at once; a folder's durable entries change only when it is
// synced.
bool CrashModel::ApplyNaming(const Operation& operation) {
    if (operation.kind == OperationKind::SyncDir) {
        const std::optional<std::size_t> folder = Lookup(operation.path);
        if (!folder) {
            return Fail("no such folder: " + Describe(operation));
        }
        m_nodes[*folder].durableEntries = m_nodes[*folder].entries;
        return true;
    }
    const auto from = Parent(operation.path);
    if (!from) {
        return Fail("no folder for " + Describe(operation));
    }
    auto& entries = m_nodes[from->first].entries;
    const auto existing = entries.find(from->second);
    switch (operation.kind) {
    case OperationKind::Create:
    case OperationKind::MakeDir: {
        const std::size_t node = AddNode(operation.kind == OperationKind::MakeDir);
        m_nodes[from->first].entries[from->second] = node;
        if (operation.kind == OperationKind::Create) {
            m_files[operation.inode] = node;
        }
        return true;
    }
    case OperationKind::Unlink:
    case OperationKind::RemoveDir:
        if (existing == entries.end()) {
            return Fail("nothing to remove: " + Describe(operation));
        }
        entries.erase(existing);
        return true;
    case OperationKind::Rename:
    case OperationKind::Link: {
        const auto to = Parent(operation.target);
        if (existing == entries.end() || !to) {
            return Fail("no such name: " + Describe(operation));
        }
        const std::size_t node = existing->second;
        if (operation.kind == OperationKind::Rename) {
            entries.erase(existing);
        }
        m_nodes[to->first].entries[to->second] = node;
        return true;
    }
    default:
        return Fail("not modelled: " + Describe(operation));
    }
}

std::vector<CrashModel::PendingFolder> CrashModel::PendingFolders() const {
    std::vector<PendingFolder> pending;
    AddPending(0, "", pending);
    return pending;
}

void CrashModel::AddPending(std::size_t folder, const std::string& path,
                            std::vector<PendingFolder>& pending) const {
    const Node& node = m_nodes[folder];
    if (node.entries != node.durableEntries) {
        pending.push_back({folder, path.empty() ? "/" : path});
    }
    for (const auto& [name, child] : node.entries) {
        if (m_nodes[child].folder) {
            AddPending(child, PathIn(path, name), pending);
        }
    }
}

CrashImage CrashModel::Image(const std::optional<TornWrite>& torn,
                             const std::set<std::size_t>& early) const {
    CrashImage image;
    AddToImage(0, "", ImageTerms{torn, early}, image);
    return image;
}

void CrashModel::AddToImage(std::size_t folder, const std::string& path, const ImageTerms& terms,
                            CrashImage& image) const {
    const Node& parent = m_nodes[folder];
    const bool early = terms.early.contains(folder);
    for (const auto& [name, child] : early ? parent.entries : parent.durableEntries) {
        const std::string childPath = PathIn(path, name);
        const Node& node = m_nodes[child];
        ImageEntry entry{node.folder, child, node.durableBytes};
        const std::optional<TornWrite>& torn = terms.torn;
        if (torn && !node.folder) {
            const auto file = m_files.find(torn->write->inode);
            if (file != m_files.end() && file->second == child) {
                const std::string& data = torn->write->data;
                WriteAt(entry.bytes, torn->write->offset,
                        std::string_view(data).substr(0, torn->end - torn->write->offset));
            }
        }
        image[childPath] = std::move(entry);
        if (node.folder) {
            AddToImage(child, childPath, terms, image);
        }
    }
}

bool WriteImage(const CrashImage& image, const std::string& folder) {
    std::map<std::size_t, std::string> firstName;
    std::error_code error;
    for (const auto& [path, entry] : image) {
        const std::string target = folder + path;
        if (entry.folder) {
            fs::create_directory(target, error);
        } else if (const auto first = firstName.find(entry.node); first != firstName.end()) {
            fs::create_hard_link(first->second, target, error);
        } else {
            firstName[entry.node] = target;
            error = WriteFileBytes(target, entry.bytes) ? std::error_code()
                                                        : std::make_error_code(std::errc::io_error);
        }
        if (error) {
            return false;
        }
    }
    return true;
}

std::string Fingerprint(const CrashImage& image) {
    std::map<std::size_t, std::string> firstName;
    std::string text;
    for (const auto& [path, entry] : image) {
        text += path;
        if (entry.folder) {
            text += "/\n";
        } else if (const auto first = firstName.find(entry.node); first != firstName.end()) {
            text += " = " + first->second + "\n";
        } else {
            firstName[entry.node] = path;
            text += " " + std::to_string(entry.bytes.size()) + "\n" + entry.bytes;
        }
    }
    return text;
}

std::vector<uint64_t> TearPoints(const Operation& write) {
    std::vector<uint64_t> points;
    const uint64_t end = write.offset + write.data.size();
    for (uint64_t point = (write.offset / kPage + 1) * kPage; point < end; point += kPage) {
        points.push_back(point);
    }
    return points;
}

} // namespace quillon::test
