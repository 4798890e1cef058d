#include "platform/FileOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool SyncFd(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Makes the folder's entry for a new file durable. File systems that cannot sync a folder
// (EINVAL, ENOTSUP) keep their entries durable by other means, so that is no failure.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = SyncFd(fd);
    if (!ok && (errno == EINVAL || errno == ENOTSUP)) {
        ok = true;
    }
    ::close(fd);
    return ok;
}

bool FillAndClose(int fd, std::string_view bytes) {
    const bool written = WriteAll(fd, bytes) && SyncFd(fd);
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

} // namespace

std::string ContainingFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

NewFileResult WriteNewFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
    }
    if (!FillAndClose(fd, bytes) || !SyncFolder(ContainingFolder(path))) {
        ::unlink(path.c_str());
        return NewFileResult::Failed;
    }
    return NewFileResult::Written;
}

} // namespace quillon
