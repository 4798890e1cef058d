// Small POSIX file operations shared by the file output, the settings key file and the store.
// Each function retries the calls a signal can interrupt (open, read, write, fsync) on EINTR,
// returns false when it fails, and leaves errno as the failing call set it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// Writes every byte of `bytes` to `fd`; a write that writes nothing fails with EIO.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

// Reads into `buffer` until `size` bytes are read or the end of the file; `filled` says how many
// were read, also when a read fails part-way.
bool ReadUpTo(int fd, void* buffer, std::size_t size, std::size_t& filled);

// Flushes the file's data and metadata to stable storage (fsync).
[[nodiscard]] bool SyncFile(int fd);

// Makes the folder's entries durable, such as a file just created in it. File systems that
// cannot sync a folder (EINVAL, ENOTSUP) keep their entries durable by other means, so that is no
// failure.
[[nodiscard]] bool SyncFolder(const std::string& folder);

// Makes the entry of the file `fd` durable in `folder`, as SyncFolder does. A folder that cannot be
// opened (one its owner may write but not read, mode 0333) is made durable by syncing the whole
// file system that holds the file instead (syncfs).
[[nodiscard]] bool SyncFolderOf(int fd, const std::string& folder);

// Flushes the file at `path` to stable storage: opens it, syncs it, closes it.
[[nodiscard]] bool SyncFileAt(const std::string& path);

// Makes the entry of the file at `path` durable in its folder, as SyncFolderOf does.
[[nodiscard]] bool SyncFolderOfFile(const std::string& path);

// Flushes the whole file system that holds `path` (syncfs): every file and folder entry on it.
[[nodiscard]] bool SyncFileSystemOf(const std::string& path);

// How many names the file at `path` has (its link count, the name itself not followed): 0 when
// nothing is there, none when that cannot be told.
std::optional<unsigned> NameCount(const std::string& path);

// How many files this process may hold open at once (the soft RLIMIT_NOFILE); none when it has
// no limit or the limit cannot be read.
std::optional<std::size_t> OpenFileLimit();

// Raises the soft limit of open files towards `wanted`, as far as the hard limit allows (the
// system's default soft limit is kept low for programs that still use select); returns the soft
// limit afterwards, as OpenFileLimit does.
std::optional<std::size_t> RaiseOpenFileLimit(std::size_t wanted);

// Removes the name; true also when nothing was there.
[[nodiscard]] bool RemoveName(const std::string& path);

// The absolute path of an existing folder, with "." and symbolic links resolved; none when it
// cannot be resolved.
std::optional<std::string> ResolvedFolder(const std::string& folder);

// The folder that holds `path`: everything before its last '/', "/" for a name directly under the
// root, "." for a name without any '/'.
std::string FolderOfPath(const std::string& path);

// Creates the folder and its missing parents, each with mode 0700; folders that exist are left as
// they are. True when the folder exists afterwards; ENOTDIR when something else is in the way.
[[nodiscard]] bool CreatePrivateFolders(const std::string& folder);

} // namespace quillon
