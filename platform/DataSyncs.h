// Makes the data of many files durable at once, at the cost of those files alone: each file's
// bytes are flushed as fdatasync does, all of them in flight together (io_uring), so a group of
// files costs about one flush of the disk rather than one per file, and no other program's
// unwritten data is flushed with them (as syncfs would). Where io_uring cannot be had, the files
// are flushed one after another. The folders' entries are not covered: sync those on their own.
#pragma once

#include <cstddef>
#include <vector>

namespace quillon {

class DataSyncs {
public:
    DataSyncs() = default;
    ~DataSyncs();
    DataSyncs(const DataSyncs&) = delete;
    DataSyncs& operator=(const DataSyncs&) = delete;

    // Flushes the data of every file; false, with errno of a failing flush, when any failed.
    [[nodiscard]] bool Sync(const std::vector<int>& fds);
    // Puts the flushes of every file in flight and returns at once, so that other work goes on
    // while the disk writes; the files must stay open until Finish.
    void Start(const std::vector<int>& fds);
    bool started() const { return m_started; }
    // Waits for the flushes Start put in flight and makes those it could not; as Sync returns.
    [[nodiscard]] bool Finish();

    // Whether flushes are put in flight together (the default) or made one after another, as a
    // test that watches each fdatasync needs. Returns the choice it replaces.
    static bool SetInFlightTogether(bool together);

private:
    bool SetUp();
    bool SyncTogether(const std::vector<int>& fds);
    std::size_t Submit(const std::vector<int>& fds, std::size_t from, std::size_t count);
    void Reap(std::size_t count, int& error);
    void DropRing();

    struct Ring;
    Ring* m_ring = nullptr;
    bool m_setUpFailed = false;
    bool m_started = false;
    std::vector<int> m_pending; // of Start: every file, in order
    std::size_t m_inFlight = 0; // of m_pending, those from the front that went in flight
    bool m_ringSpoiled = false; // fewer went than were put in the ring
};

} // namespace quillon
