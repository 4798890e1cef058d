#include "platform/DataSyncs.h"

#include <liburing.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace quillon {

namespace {

// Ring entries: a flush and a close for each file of a group (2,048 files); files beyond what
// the ring takes are flushed by hand.
constexpr unsigned kRingDepth = 4096;

std::atomic<bool> g_together{true};

// False, with errno set, when the flush failed.
bool FlushData(int fd) {
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The entries submitted (again after a signal); 0 when none went.
std::size_t SubmitAll(io_uring& ring) {
    int submitted = 0;
    do {
        submitted = io_uring_submit(&ring);
    } while (submitted == -EINTR);
    return submitted > 0 ? static_cast<std::size_t>(submitted) : 0;
}

// The next completion (waited for again after a signal): 0, or a negative errno.
int WaitForCompletion(io_uring& ring, io_uring_cqe*& completion) {
    int waited = 0;
    do {
        waited = io_uring_wait_cqe(&ring, &completion);
    } while (waited == -EINTR);
    return waited;
}

} // namespace

struct DataSyncs::Ring {
    io_uring ring{};
};

DataSyncs::~DataSyncs() {
    if (m_started) {
        static_cast<void>(Finish());
    }
    DropRing();
}

bool DataSyncs::SetInFlightTogether(bool together) {
    return g_together.exchange(together);
}

void DataSyncs::StartClosing(const std::vector<int>& fds) {
    Start(fds, true);
}

void DataSyncs::StartFlushing(const std::vector<int>& fds) {
    Start(fds, false);
}

void DataSyncs::Start(const std::vector<int>& fds, bool close) {
    m_started = true;
    m_closeAfter = close;
    m_closing.clear();
    for (const int fd : fds) {
        m_closing.push_back({fd});
    }
    m_submitted = 0;
    m_ringSpoiled = false;
    if (fds.size() > 1 && g_together.load() && SetUp()) {
        const std::size_t count = std::min<std::size_t>(kRingDepth / EntriesPerFile(), fds.size());
        m_submitted = SubmitClosing(count);
        m_ringSpoiled = m_submitted < EntriesPerFile() * count;
    }
}

// Each file's flush is linked to its close: the close runs once the flush succeeded, and is
// cancelled when it failed.
std::size_t DataSyncs::SubmitClosing(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        io_uring_sqe* flush = io_uring_get_sqe(&m_ring->ring);
        io_uring_prep_fsync(flush, m_closing[i].fd, IORING_FSYNC_DATASYNC);
        io_uring_sqe_set_data64(flush, 2 * i);
        if (!m_closeAfter) {
            continue;
        }
        flush->flags |= IOSQE_IO_LINK;
        io_uring_sqe* close = io_uring_get_sqe(&m_ring->ring);
        io_uring_prep_close(close, m_closing[i].fd);
        io_uring_sqe_set_data64(close, 2 * i + 1);
    }
    const std::size_t went = SubmitAll(m_ring->ring);
    for (std::size_t i = 0; i < count; ++i) {
        m_closing[i].flushSubmitted = EntriesPerFile() * i < went;
        m_closing[i].closeSubmitted = m_closeAfter && 2 * i + 1 < went;
    }
    return went;
}

bool DataSyncs::Finish() {
    int error = 0;
    ReapClosing(m_submitted, error);
    if (m_ringSpoiled) {
        DropRing(); // entries that did not go may still sit in the ring: it is not used again
    }
    FinishByHand(error);
    m_started = false;
    m_closing.clear();
    m_submitted = 0;
    m_ringSpoiled = false;
    errno = error;
    return error == 0;
}

// A completion that never comes leaves its file's close unknown: the descriptor is then left
// open rather than closed by hand, since its number may already belong to another file.
void DataSyncs::ReapClosing(std::size_t completions, int& error) {
    for (std::size_t i = 0; i < completions; ++i) {
        io_uring_cqe* completion = nullptr;
        const int waited = WaitForCompletion(m_ring->ring, completion);
        if (waited != 0) {
            error = error != 0 ? error : -waited;
            m_ringSpoiled = true;
            return;
        }
        const uint64_t data = io_uring_cqe_get_data64(completion);
        const int result = completion->res;
        io_uring_cqe_seen(&m_ring->ring, completion);
        Closing& file = m_closing[data / 2];
        const bool cancelled = data % 2 == 1 && result == -ECANCELED;
        if (data % 2 == 0) {
            file.flushed = true;
        } else {
            (cancelled ? file.closeCancelled : file.closed) = true;
        }
        if (result < 0 && !cancelled && error == 0) {
            error = -result;
        }
    }
}

// What the ring did not do: the flushes first, then the closes.
void DataSyncs::FinishByHand(int& error) {
    for (Closing& file : m_closing) {
        if (!file.flushed && !file.flushSubmitted) {
            if (!FlushData(file.fd) && error == 0) {
                error = errno;
            }
        } else if (!file.flushed && error == 0) {
            error = EIO; // a flush that went but never said how it ended
        }
    }
    for (Closing& file : m_closing) {
        if (!m_closeAfter) {
            break;
        }
        const bool closeByHand = !file.closeSubmitted || file.closeCancelled;
        if (closeByHand && ::close(file.fd) != 0 && error == 0) {
            error = errno;
        }
    }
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

void DataSyncs::DropRing() {
    if (m_ring != nullptr) {
        io_uring_queue_exit(&m_ring->ring);
        delete m_ring;
        m_ring = nullptr;
    }
    m_setUpFailed = true;
}

} // namespace quillon
