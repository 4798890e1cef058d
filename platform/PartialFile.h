// A message file while it is being written: a hidden temporary name in its target folder, which
// no saved message ever has and which cleanup recognises exactly, or no name at all (O_TMPFILE)
// where the file system allows it. It gets its final name only once it is complete and on stable
// storage (see FileOutput.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// ".quillon-partial-" and 16 lowercase hexadecimal digits.
inline constexpr std::string_view kPartialFilePrefix = ".quillon-partial-";

bool IsPartialFileName(std::string_view name);

// Whether files without a name can be made in `folder` and given a name later: the file system
// makes them (O_TMPFILE), and this process can name them through /proc/self/fd.
bool FolderTakesUnnamedFiles(const std::string& folder);

// The names (not paths) of the partial files in `folder`; empty when it cannot be read.
std::vector<std::string> PartialFileNamesIn(const std::string& folder);

class PartialFile {
public:
    PartialFile() = default;
    // Closes the file; it stays where it is.
    ~PartialFile();
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&& other) noexcept;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Creates a new partial file in `folder` with mode 0600, never under a name that exists.
    // False, with errno set, when it cannot be created.
    [[nodiscard]] bool Create(const std::string& folder);
    // Creates a new file in `folder` with mode 0600 that has no name yet: a power cut or a kill
    // leaves nothing of it. It has a name only once Link gave it one.
    [[nodiscard]] bool CreateUnnamed(const std::string& folder);
    // Gives a file without a name the name `path`, never replacing anything there: EEXIST
    // when something has that name.
    [[nodiscard]] bool Link(const std::string& path);
    [[nodiscard]] bool Write(std::string_view bytes);
    // Appends everything written to `source` so far, without passing it through memory where
    // the file system can copy it by itself.
    [[nodiscard]] bool CopyFrom(const PartialFile& source);
    // Flushes the file's bytes to stable storage.
    [[nodiscard]] bool Sync();
    // False when closing reports that a write did not reach the file.
    [[nodiscard]] bool Close();
    // Closes the file and removes it.
    void Remove();
    // Hands the open descriptor to a caller that closes it; the file stays where it is.
    int Release();

    bool IsOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Where the file is: its partial name, its final name once an unnamed file was linked, or
    // nothing for a file without a name.
    const std::string& path() const { return m_path; }
    bool unnamed() const { return m_unnamed; }
    // The folder it was created in.
    const std::string& folder() const { return m_folder; }
    uint64_t size() const { return m_size; }
    // Why the last call that failed failed, in the system's words ("No space left on device").
    const std::string& problem() const { return m_problem; }

private:
    // Keeps the system's reason for the failure errno tells; returns false.
    bool Failed();
    // Closes a file whose bytes no longer count, whatever closing reports.
    void CloseGivenUp();
    bool CopyByReading(const PartialFile& source, uint64_t from);

    int m_fd = -1;
    std::string m_path;
    std::string m_folder;
    bool m_unnamed = false;
    uint64_t m_size = 0;
    std::string m_problem;
};

} // namespace quillon
