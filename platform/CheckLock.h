// One check at a time per store: an advisory lock (flock) on a file of its own beside the store,
// held by the copy of the program that is checking. The kernel drops it when that copy's process
// ends, however it ends.
#pragma once

#include <string>

namespace quillon {

// The lock file of the store at `storePath`: the same path with ".lock" appended.
std::string CheckLockPath(const std::string& storePath);

class CheckLock {
public:
    enum class Result {
        Taken,           // this copy holds the lock now (or the file system offers none, see Take)
        HeldElsewhere,   // another copy, or another open file of this one, holds it
        NotARegularFile, // a link, FIFO, device or folder is at the path: nothing was locked
    };

    CheckLock() = default;
    ~CheckLock();
    CheckLock(const CheckLock&) = delete;
    CheckLock& operator=(const CheckLock&) = delete;

    // Opens the lock file (created with mode 0600 when missing, never removed) and takes the lock
    // without waiting. A lock file that cannot be opened at all (a folder this copy may not write)
    // or a file system without such locks cannot make two copies wait for each other: the lock
    // then counts as taken, as if the store were not shared. The path is opened without following
    // a link and without blocking, and must be a regular file.
    Result Take(const std::string& path);
    // Drops the lock and closes the file; nothing happens when it is not held.
    void Release();
    bool IsHeld() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

} // namespace quillon
