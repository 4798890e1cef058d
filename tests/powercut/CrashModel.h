// What a power cut can leave of a file system, replayed from the record of its operations (see
// OperationLog.h), on the weakest terms a file system may keep: a file's bytes are durable only
// once the file was synced, and a name created, renamed or removed only once its folder was (a
// syncfs counts for everything). What a program saw before the cut and what a power cut leaves
// are kept apart; a crash image is the latter.
#pragma once

#include "tests/powercut/OperationLog.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon::test {

// One entry of a crash image: a folder, or a file with its bytes. The names of one file (hard
// links) share its node.
struct ImageEntry {
    bool folder = false;
    std::size_t node = 0;
    std::string bytes;
};

// The durable state as paths below the file system's root, parents before their entries.
using CrashImage = std::map<std::string, ImageEntry>;

// A write that reached the disk only in part: its bytes before `end` are durable.
struct TornWrite {
    const Operation* write = nullptr;
    uint64_t end = 0;
};

class CrashModel {
public:
    // Starts from the folder as it is: everything in it durable. False when it cannot be read.
    bool LoadBase(const std::string& folder);
    // Carries the operation out as the program saw it. False, with problem() saying why, when the
    // model cannot follow it (a name that does not exist, a file it never saw).
    bool Apply(const Operation& operation);
    const std::string& problem() const { return m_problem; }

    // A folder whose entries changed since it was last synced, and its path.
    struct PendingFolder {
        std::size_t node = 0;
        std::string path;
    };
    std::vector<PendingFolder> PendingFolders() const;

    // What a power cut leaves now; with a torn write, that write's first part too. A folder among
    // `early` was written back before the cut, with every change made to its entries so far (the
    // bytes of its files are still only what was synced).
    CrashImage Image(const std::optional<TornWrite>& torn = std::nullopt,
                     const std::set<std::size_t>& early = {}) const;

private:
    struct Node {
        bool folder = false;
        std::string bytes, durableBytes;
        std::map<std::string, std::size_t> entries, durableEntries;
    };

    std::size_t AddNode(bool folder);
    bool LoadFolder(const std::string& path, std::size_t node);
    // The folder that holds `path` and the last part of it.
    std::optional<std::pair<std::size_t, std::string>> Parent(const std::string& path);
    std::optional<std::size_t> Lookup(const std::string& path);
    std::optional<std::size_t> FileOf(uint64_t inode);
    bool Fail(std::string problem);
    bool ApplyNaming(const Operation& operation);
    bool ApplyBytes(const Operation& operation);
    struct ImageTerms {
        const std::optional<TornWrite>& torn;
        const std::set<std::size_t>& early;
    };
    void AddToImage(std::size_t folder, const std::string& path, const ImageTerms& terms,
                    CrashImage& image) const;
    void AddPending(std::size_t folder, const std::string& path,
                    std::vector<PendingFolder>& pending) const;

    std::vector<Node> m_nodes;                         // the root first
    std::unordered_map<uint64_t, std::size_t> m_files; // by inode number behind the file system
    std::string m_problem;
};

// The crash image in `folder`, which must be empty: folders, files, and second names as hard
// links. False when it cannot be made.
bool WriteImage(const CrashImage& image, const std::string& folder);

// A text that is equal for two images exactly when they are the same state.
std::string Fingerprint(const CrashImage& image);

// The 4 KiB boundaries inside a write: where it can be torn.
std::vector<uint64_t> TearPoints(const Operation& write);

} // namespace quillon::test
