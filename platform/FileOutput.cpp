#include "platform/FileOutput.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

// Saved mail is as private as the store: owner-only, whatever the umask allows.
constexpr mode_t kFileMode = 0600;

// The file's bytes, then the file, then its entry in the folder reach stable storage.
bool FillDurably(int fd, std::string_view bytes, const std::string& folder) {
    return WriteAll(fd, bytes) && SyncFile(fd) && SyncFolderOf(fd, folder);
}

// The file system cannot make a second name for a file (FAT, some network file systems).
bool HasNoHardLinks(int error) {
    return error == EPERM || error == ENOTSUP || error == EMLINK;
}

NameResult NameResultOf(int result) {
    if (result == 0) {
        return NameResult::Named;
    }
    return errno == EEXIST ? NameResult::NameTaken : NameResult::Failed;
}

} // namespace

NameResult GiveFinalName(const std::string& from, const std::string& name) {
    const int linked = ::link(from.c_str(), name.c_str());
    if (linked == 0 || !HasNoHardLinks(errno)) {
        return NameResultOf(linked);
    }
    return NameResultOf(
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE));
}

NewFileResult WriteNewFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
    }
    const bool written = FillDurably(fd, bytes, FolderOfPath(path));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        return NewFileResult::Failed;
    }
    return NewFileResult::Written;
}

} // namespace quillon
