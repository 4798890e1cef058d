#include "tests/process/child/FailingWrite.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

// The real functions, as ld --wrap names them.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" ssize_t __real_write(int fd, const void* buffer, size_t count);
extern "C" ssize_t __real_copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                          size_t count, unsigned int flags);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Bytes partial files may still take; -1: no limit. Partial files are written on the saving's
// worker thread while the connection's thread writes too.
std::atomic<int64_t> g_budget{-1};

// A file being saved: under a partial name, or without a name yet ("/folder/#123 (deleted)").
bool IsPartialFile(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length <= 0) {
        return false;
    }
    const std::string target(path, static_cast<std::size_t>(length));
    return target.find("/.quillon-partial-") != std::string::npos ||
           (target.find("/#") != std::string::npos && target.ends_with(" (deleted)"));
}

// How much of `count` may go to `fd` now: all of it, or what is left of the budget; -1 (with
// ENOSPC) when nothing is left.
ssize_t Allowed(int fd, size_t count) {
    if (g_budget < 0 || !IsPartialFile(fd)) {
        return static_cast<ssize_t>(count);
    }
    if (g_budget.load() == 0 && count > 0) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<ssize_t>(std::min<int64_t>(g_budget.load(), static_cast<int64_t>(count)));
}

void Spend(int fd, ssize_t written) {
    if (g_budget >= 0 && written > 0 && IsPartialFile(fd)) {
        g_budget = std::max<int64_t>(0, g_budget.load() - written);
    }
}

} // namespace

namespace quillon::test {

void LimitPartialFileWrites(int64_t bytes) {
    g_budget = bytes;
}

} // namespace quillon::test

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    const ssize_t allowed = Allowed(fd, count);
    if (allowed < 0) {
        return -1;
    }
    const ssize_t written = __real_write(fd, buffer, static_cast<size_t>(allowed));
    Spend(fd, written);
    return written;
}

extern "C" ssize_t __wrap_copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                          size_t count, unsigned int flags) {
    const ssize_t allowed = Allowed(out, count);
    if (allowed < 0) {
        return -1;
    }
    const ssize_t copied =
        __real_copy_file_range(in, inOffset, out, outOffset, static_cast<size_t>(allowed), flags);
    Spend(out, copied);
    return copied;
}
// NOLINTEND(bugprone-reserved-identifier)
