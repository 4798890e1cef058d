#include "platform/PosixFile.h"

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int OpenForReading(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes the descriptor without letting the close change errno.
void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool SyncFileSystem(int fd) {
    while (::syncfs(fd) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool MakePrivateFolder(const std::string& path) {
    if (IsFolder(path)) {
        return true;
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the folder is exactly owner-only.
        return ::chmod(path.c_str(), 0700) == 0;
    }
    if (errno != EEXIST) {
        return false;
    }
    // Another process may have made it in the meantime; anything else is in the way.
    if (IsFolder(path)) {
        return true;
    }
    errno = ENOTDIR;
    return false;
}

} // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReadUpTo(int fd, void* buffer, std::size_t size, std::size_t& filled) {
    char* const bytes = static_cast<char*>(buffer);
    filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

bool SyncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    const int fd = OpenForReading(folder, O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    const bool synced = SyncFile(fd) || errno == EINVAL || errno == ENOTSUP;
    CloseKeepingErrno(fd);
    return synced;
}

bool SyncFolderOf(int fd, const std::string& folder) {
    if (SyncFolder(folder)) {
        return true;
    }
    return errno == EACCES && SyncFileSystem(fd);
}

bool SyncFileAt(const std::string& path) {
    const int fd = OpenForReading(path, 0);
    if (fd < 0) {
        return false;
    }
    const bool synced = SyncFile(fd);
    CloseKeepingErrno(fd);
    return synced;
}

bool SyncFolderOfFile(const std::string& path) {
    return SyncFolder(FolderOfPath(path)) || (errno == EACCES && SyncFileSystemOf(path));
}

bool SyncFileSystemOf(const std::string& path) {
    const int fd = OpenForReading(path, 0);
    if (fd < 0) {
        return false;
    }
    const bool synced = SyncFileSystem(fd);
    CloseKeepingErrno(fd);
    return synced;
}

std::optional<unsigned> NameCount(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        return static_cast<unsigned>(info.st_nlink);
    }
    return errno == ENOENT ? std::optional<unsigned>(0) : std::nullopt;
}

bool RemoveName(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::optional<std::string> ResolvedFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool CreatePrivateFolders(const std::string& folder) {
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        if (!MakePrivateFolder(folder.substr(0, slash))) {
            return false;
        }
    }
    return MakePrivateFolder(folder);
}

std::optional<std::size_t> OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::size_t> RaiseOpenFileLimit(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY
                              ? static_cast<rlim_t>(wanted)
                              : std::min(limit.rlim_max, static_cast<rlim_t>(wanted));
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &raised)); // the old limit stays otherwise
    }
    return OpenFileLimit();
}

} // namespace quillon
