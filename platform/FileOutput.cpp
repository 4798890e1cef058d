#include "platform/FileOutput.h"

#include "platform/PosixFile.h"

#include <cerrno>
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

} // namespace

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
