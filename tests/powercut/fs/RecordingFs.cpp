#define FUSE_USE_VERSION 35

#include "tests/powercut/fs/RecordingFs.h"

#include "tests/powercut/OperationLog.h"

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace quillon::test {

namespace {

int g_root = -1; // the backing folder
int g_log = -1;

// The path below the backing folder: "/" is ".", "/a/b" is "a/b".
const char* Relative(const char* path) {
    return path[1] == '\0' ? "." : path + 1;
}

int Failed() {
    return -errno;
}

// A log that cannot be written would make the whole run meaningless: the file system ends.
void Record(const Operation& operation) {
    const std::string bytes = EncodeOperation(operation);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(g_log, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::perror("quillon_powercut_fs: the log cannot be written");
            std::_Exit(70);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Record(OperationKind kind, const char* path, uint64_t inode = 0) {
    Operation operation;
    operation.kind = kind;
    operation.path = path != nullptr ? path : "";
    operation.inode = inode;
    Record(operation);
}

uint64_t InodeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

uint64_t InodeAt(const char* path) {
    struct stat info {};
    return ::fstatat(g_root, Relative(path), &info, AT_SYMLINK_NOFOLLOW) == 0
               ? static_cast<uint64_t>(info.st_ino)
               : 0;
}

int FileOf(const fuse_file_info* fi) {
    return static_cast<int>(fi->fh);
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    cfg->use_ino = 1;
    cfg->hard_remove = 1; // an open file that is removed loses its name at once
    cfg->nullpath_ok = 0; // fsyncdir needs its folder's path
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    conn->want &= ~static_cast<unsigned>(FUSE_CAP_WRITEBACK_CACHE); // every write comes here
    std::printf("mounted\n");
    std::fflush(stdout);
    return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* fi) {
    const int result = fi != nullptr ? ::fstat(FileOf(fi), info)
                                     : ::fstatat(g_root, Relative(path), info, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : Failed();
}

int Access(const char* path, int mask) {
    return ::faccessat(g_root, Relative(path), mask, 0) == 0 ? 0 : Failed();
}

int MakeDir(const char* path, mode_t mode) {
    if (::mkdirat(g_root, Relative(path), mode) != 0) {
        return Failed();
    }
    Record(OperationKind::MakeDir, path);
    return 0;
}

int Unlink(const char* path) {
    if (::unlinkat(g_root, Relative(path), 0) != 0) {
        return Failed();
    }
    Record(OperationKind::Unlink, path);
    return 0;
}

int RemoveDir(const char* path) {
    if (::unlinkat(g_root, Relative(path), AT_REMOVEDIR) != 0) {
        return Failed();
    }
    Record(OperationKind::RemoveDir, path);
    return 0;
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (::renameat2(g_root, Relative(from), g_root, Relative(to), flags) != 0) {
        return Failed();
    }
    Operation operation;
    operation.kind = OperationKind::Rename;
    operation.path = from;
    operation.target = to;
    Record(operation);
    return 0;
}

int Link(const char* from, const char* to) {
    if (::linkat(g_root, Relative(from), g_root, Relative(to), 0) != 0) {
        return Failed();
    }
    Operation operation;
    operation.kind = OperationKind::Link;
    operation.path = from;
    operation.target = to;
    operation.inode = InodeAt(to);
    Record(operation);
    return 0;
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    const int result =
        fi != nullptr ? ::fchmod(FileOf(fi), mode) : ::fchmodat(g_root, Relative(path), mode, 0);
    return result == 0 ? 0 : Failed();
}

int ChangeOwner(const char* path, uid_t owner, gid_t group, fuse_file_info* fi) {
    const int result = fi != nullptr
                           ? ::fchown(FileOf(fi), owner, group)
                           : ::fchownat(g_root, Relative(path), owner, group, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : Failed();
}

int ChangeTimes(const char* path, const struct timespec times[2], fuse_file_info* fi) {
    const int result = fi != nullptr ? ::futimens(FileOf(fi), times)
                                     : ::utimensat(g_root, Relative(path), times, 0);
    return result == 0 ? 0 : Failed();
}

void RecordTruncate(const char* path, uint64_t inode, uint64_t size) {
    Operation operation;
    operation.kind = OperationKind::Truncate;
    operation.path = path != nullptr ? path : "";
    operation.inode = inode;
    operation.offset = size;
    Record(operation);
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    int fd = fi != nullptr ? FileOf(fi) : ::openat(g_root, Relative(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failed();
    }
    const int result = ::ftruncate(fd, size);
    const int error = errno;
    const uint64_t inode = InodeOf(fd);
    if (fi == nullptr) {
        ::close(fd);
    }
    if (result != 0) {
        return -error;
    }
    RecordTruncate(path, inode, static_cast<uint64_t>(size));
    return 0;
}

// Appends are made at the offsets the kernel gives, so the log holds where each write landed.
int OpenFlags(const fuse_file_info* fi) {
    return (fi->flags & ~(O_APPEND | O_NOFOLLOW)) | O_CLOEXEC;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = ::openat(g_root, Relative(path), OpenFlags(fi));
    if (fd < 0) {
        return Failed();
    }
    fi->fh = static_cast<uint64_t>(fd);
    if ((fi->flags & O_TRUNC) != 0) {
        RecordTruncate(path, InodeOf(fd), 0);
    }
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const bool existed = InodeAt(path) != 0;
    const int fd = ::openat(g_root, Relative(path), OpenFlags(fi) | O_CREAT, mode);
    if (fd < 0) {
        return Failed();
    }
    fi->fh = static_cast<uint64_t>(fd);
    if (!existed) {
        Record(OperationKind::Create, path, InodeOf(fd));
    } else if ((fi->flags & O_TRUNC) != 0) {
        RecordTruncate(path, InodeOf(fd), 0);
    }
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t got = ::pread(FileOf(fi), buffer, size, offset);
    return got >= 0 ? static_cast<int>(got) : Failed();
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t written = ::pwrite(FileOf(fi), buffer, size, offset);
    if (written < 0) {
        return Failed();
    }
    Operation operation;
    operation.kind = OperationKind::Write;
    operation.path = path != nullptr ? path : "";
    operation.inode = InodeOf(FileOf(fi));
    operation.offset = static_cast<uint64_t>(offset);
    operation.data.assign(buffer, static_cast<std::size_t>(written));
    Record(operation);
    return static_cast<int>(written);
}

int StatFs(const char*, struct statvfs* info) {
    return ::fstatvfs(g_root, info) == 0 ? 0 : Failed();
}

int Release(const char*, fuse_file_info* fi) {
    ::close(FileOf(fi));
    return 0;
}

// What is recorded is the durability asked for; the folder behind needs none of its own.
int Fsync(const char* path, int, fuse_file_info* fi) {
    Record(OperationKind::SyncFile, path, InodeOf(FileOf(fi)));
    return 0;
}

int FsyncDir(const char* path, int, fuse_file_info*) {
    Record(OperationKind::SyncDir, path);
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    const int fd = ::openat(g_root, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return -error;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
    }
    ::closedir(dir);
    return 0;
}

int Ioctl(const char* path, unsigned int command, void*, fuse_file_info*, unsigned int, void*) {
    if (command != kAnnounceSyncfs) {
        return -ENOTTY;
    }
    Record(OperationKind::SyncAll, path);
    return 0;
}

fuse_operations Operations() {
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.access = Access;
    operations.mkdir = MakeDir;
    operations.unlink = Unlink;
    operations.rmdir = RemoveDir;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = ChangeMode;
    operations.chown = ChangeOwner;
    operations.utimens = ChangeTimes;
    operations.truncate = Truncate;
    operations.open = Open;
    operations.create = Create;
    operations.read = Read;
    operations.write = Write;
    operations.statfs = StatFs;
    operations.release = Release;
    operations.fsync = Fsync;
    operations.fsyncdir = FsyncDir;
    operations.readdir = ReadDir;
    operations.ioctl = Ioctl;
    return operations;
}

// Mounted until the loop ends: unmounted by someone else, or told to end by a signal, which is
// how the test ends it.
int Serve(fuse* filesystem, const std::string& mountPoint) {
    fuse_session* session = fuse_get_session(filesystem);
    if (fuse_mount(filesystem, mountPoint.c_str()) != 0) {
        return 71;
    }
    if (fuse_set_signal_handlers(session) != 0) {
        fuse_unmount(filesystem);
        return 71;
    }
    const int ended = fuse_loop(filesystem); // one request at a time
    fuse_remove_signal_handlers(session);
    fuse_unmount(filesystem);
    return ended == 0 || ended == SIGTERM || ended == SIGINT ? 0 : 70;
}

} // namespace

int ServeRecordingFs(const std::string& backing, const std::string& mountPoint,
                     const std::string& logPath) {
    g_root = ::open(backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (g_root < 0 || g_log < 0) {
        std::perror("quillon_powercut_fs: the backing folder or the log cannot be opened");
        return 66;
    }
    // The kernel's checks of permissions apply, as on a disk.
    std::string program = "quillon_powercut_fs";
    std::string options = "-o";
    std::string values = "fsname=quillon-powercut,default_permissions";
    char* arguments[] = {program.data(), options.data(), values.data()};
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(std::size(arguments)), arguments);
    const fuse_operations operations = Operations();
    fuse* filesystem = fuse_new(&args, &operations, sizeof operations, nullptr);
    fuse_opt_free_args(&args);
    if (filesystem == nullptr) {
        return 70;
    }
    const int status = Serve(filesystem, mountPoint);
    fuse_destroy(filesystem);
    return status;
}

} // namespace quillon::test
