#include "platform/FileOutput.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

bool FillAndClose(int fd, std::string_view bytes) {
    const bool written = WriteAll(fd, bytes) && SyncFile(fd);
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

} // namespace

NewFileResult WriteNewFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
    }
    if (!FillAndClose(fd, bytes) || !SyncFolder(FolderOfPath(path))) {
        ::unlink(path.c_str());
        return NewFileResult::Failed;
    }
    return NewFileResult::Written;
}

} // namespace quillon
