#include "platform/DataSyncs.h"

#include <liburing.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace quillon {

namespace {

// Flushes in flight at once (a group's files); a larger group goes in turns of this many.
constexpr unsigned kRingDepth = 256;

std::atomic<bool> g_together{true};

bool SyncOneAfterAnother(const std::vector<int>& fds) {
    bool synced = true;
    int error = 0;
    for (const int fd : fds) {
        while (::fdatasync(fd) != 0) {
            if (errno != EINTR) {
                error = errno;
                synced = false;
                break;
            }
        }
    }
    if (!synced) {
        errno = error;
    }
    return synced;
}

} // namespace

struct DataSyncs::Ring {
    io_uring ring{};
};

DataSyncs::~DataSyncs() {
    DropRing();
}

bool DataSyncs::SetInFlightTogether(bool together) {
    return g_together.exchange(together);
}

bool DataSyncs::Sync(const std::vector<int>& fds) {
    if (fds.size() > 1 && g_together.load() && SetUp()) {
        return SyncTogether(fds);
    }
    return SyncOneAfterAnother(fds);
}

void DataSyncs::Start(const std::vector<int>& fds) {
    m_started = true;
    m_pending = fds;
    m_inFlight = 0;
    m_ringSpoiled = false;
    if (fds.size() > 1 && g_together.load() && SetUp()) {
        const std::size_t count = std::min<std::size_t>(kRingDepth, fds.size());
        m_inFlight = Submit(fds, 0, count);
        m_ringSpoiled = m_inFlight < count;
    }
}

bool DataSyncs::Finish() {
    int error = 0;
    if (m_inFlight > 0) {
        Reap(m_inFlight, error);
    }
    if (m_ringSpoiled) {
        DropRing(); // entries that did not go may still sit in the ring: it is not used again
    }
    const std::vector<int> rest(m_pending.begin() + static_cast<std::ptrdiff_t>(m_inFlight),
                                m_pending.end());
    m_started = false;
    m_pending.clear();
    m_inFlight = 0;
    m_ringSpoiled = false;
    if (!rest.empty() && !Sync(rest) && error == 0) {
        error = errno;
    }
    errno = error;
    return error == 0;
}

// A kernel without io_uring, or one that refuses it to this process, leaves the flushes one
// after another; that is decided once.
bool DataSyncs::SetUp() {
    if (m_ring != nullptr || m_setUpFailed) {
        return m_ring != nullptr;
    }
    auto* ring = new Ring;
    if (io_uring_queue_init(kRingDepth, &ring->ring, 0) != 0) {
        delete ring;
        m_setUpFailed = true;
        return false;
    }
    m_ring = ring;
    return true;
}

// Puts the flushes of fds[from, from + count) in flight; how many went.
std::size_t DataSyncs::Submit(const std::vector<int>& fds, std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        io_uring_sqe* entry = io_uring_get_sqe(&m_ring->ring);
        io_uring_prep_fsync(entry, fds[from + i], IORING_FSYNC_DATASYNC);
    }
    int submitted = 0;
    do {
        submitted = io_uring_submit(&m_ring->ring);
    } while (submitted == -EINTR);
    return submitted > 0 ? static_cast<std::size_t>(submitted) : 0;
}

// Waits for `count` flushes; `error` gets the first failure's errno.
void DataSyncs::Reap(std::size_t count, int& error) {
    for (std::size_t i = 0; i < count; ++i) {
        io_uring_cqe* completion = nullptr;
        int waited = 0;
        do {
            waited = io_uring_wait_cqe(&m_ring->ring, &completion);
        } while (waited == -EINTR);
        if (waited != 0) {
            error = error != 0 ? error : -waited;
            return;
        }
        if (completion->res < 0 && error == 0) {
            error = -completion->res;
        }
        io_uring_cqe_seen(&m_ring->ring, completion);
    }
}

// Every flush that went in flight is waited for, also after one failed, so that no completion is
// left for the next group; those that could not go are made one after another.
bool DataSyncs::SyncTogether(const std::vector<int>& fds) {
    int error = 0;
    std::size_t from = 0;
    while (from < fds.size() && m_ring != nullptr) {
        const std::size_t count = std::min<std::size_t>(kRingDepth, fds.size() - from);
        const std::size_t inFlight = Submit(fds, from, count);
        Reap(inFlight, error);
        from += inFlight;
        if (inFlight < count) {
            DropRing(); // entries that did not go may still sit in the ring: it is not used again
        }
    }
    const std::vector<int> rest(fds.begin() + static_cast<std::ptrdiff_t>(from), fds.end());
    if (!SyncOneAfterAnother(rest) && error == 0) {
        error = errno;
    }
    errno = error;
    return error == 0;
}

void DataSyncs::DropRing() {
    if (m_ring != nullptr) {
        io_uring_queue_exit(&m_ring->ring);
        delete m_ring;
        m_ring = nullptr;
    }
    m_setUpFailed = true;
}

} // namespace quillon
