#include "platform/StoreTurns.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace quillon {

namespace {

// SQLite locks bytes 0x40000000 to 0x400001FF of a database file, in the page it never stores
// data in; the turns use two bytes after those, so the two kinds of lock never meet.
constexpr off_t kSqliteLockBytes = 0x40000000;
constexpr off_t kGateByte = kSqliteLockBytes + 512;
constexpr off_t kTurnByte = kSqliteLockBytes + 513;

// Polled rather than blocking, so that a frozen holder costs a waiter its patience, not forever.
constexpr std::chrono::milliseconds kPollInterval(1);

enum class LockResult { Held, TimedOut, Unsupported };

// Open file description locks: owned by the description, so two connections of one process take
// turns as two processes do, and closing any other descriptor of the file releases nothing.
bool TrySetLock(int fd, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

LockResult WaitForLock(int fd, off_t byte, short type,
                       std::chrono::steady_clock::time_point deadline) {
    while (!TrySetLock(fd, byte, type)) {
        if (errno != EAGAIN && errno != EACCES) {
            return LockResult::Unsupported;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return LockResult::TimedOut;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return LockResult::Held;
}

} // namespace

StoreTurns::~StoreTurns() {
    Close();
}

void StoreTurns::Open(const std::string& path) {
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    m_lockType = F_WRLCK;
    if (m_fd < 0) {
        // Shared turns still wait for every writer; a reader needs no more.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        m_lockType = F_RDLCK;
    }
}

void StoreTurns::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// A waiter holds the gate until it has the turn, so a copy whose turn just ended cannot take the
// turn straight back while another one waits for it. The gate itself is only polled: copies that
// reach it at about the same time get through it in no particular order.
bool StoreTurns::Take(std::chrono::milliseconds patience) {
    if (m_fd < 0) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    LockResult result = WaitForLock(m_fd, kGateByte, m_lockType, deadline);
    if (result == LockResult::Held) {
        result = WaitForLock(m_fd, kTurnByte, m_lockType, deadline);
        TrySetLock(m_fd, kGateByte, F_UNLCK);
    }
    if (result == LockResult::Unsupported) {
        Close();
        return true;
    }
    return result == LockResult::Held;
}

void StoreTurns::Give() {
    if (m_fd >= 0) {
        TrySetLock(m_fd, kTurnByte, F_UNLCK);
    }
}

} // namespace quillon
