#include "platform/CheckLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

// Without following a link and without blocking: a FIFO put at the path must not hang the check.
int OpenWithRetry(const std::string& path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The lock file, created owner-only when missing. A file this copy may only read still takes
// the lock: flock needs no write access. Close-on-exec, so a program started by a filter never
// inherits the lock and keeps it past this copy's end.
int OpenLockFile(const std::string& path) {
    const int created = OpenWithRetry(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (created >= 0) {
        // The umask may have taken bits away; the file is exactly owner-only.
        ::fchmod(created, 0600);
        return created;
    }
    const int existing = OpenWithRetry(path, O_RDWR);
    return existing >= 0 ? existing : OpenWithRetry(path, O_RDONLY);
}

} // namespace

std::string CheckLockPath(const std::string& storePath) {
    return storePath + ".lock";
}

CheckLock::~CheckLock() {
    Release();
}

CheckLock::Result CheckLock::Take(const std::string& path) {
    if (m_held) {
        return Result::Taken;
    }
    m_fd = OpenLockFile(path);
    if (m_fd < 0 && errno == ELOOP) {
        return Result::NotARegularFile;
    }
    if (m_fd < 0) {
        m_held = true; // nothing to lock with, see the header
        return Result::Taken;
    }
    if (!IsRegularFile(m_fd)) {
        Release();
        return Result::NotARegularFile;
    }
    int locked = -1;
    do {
        locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK) {
        Release();
        return Result::HeldElsewhere;
    }
    m_held = true; // taken, or a file system without flock (ENOLCK, EINVAL): see the header
    return Result::Taken;
}

void CheckLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd); // closing the only descriptor of the open file drops its flock
        m_fd = -1;
    }
    m_held = false;
}

} // namespace quillon
