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

    // Puts the flushes of every file in flight, each followed by the file's close, and returns at
    // once, so that other work goes on while the disk writes; the descriptors are this object's
    // from now on. Closing a written file costs the file system some work of its own, which then
    // runs beside the caller's too.
    void StartClosing(const std::vector<int>& fds);
    // As StartClosing, but the files stay open and the caller's: Finish only waits for their
    // flushes (and flushes by hand what the ring did not take).
    void StartFlushing(const std::vector<int>& fds);
    bool started() const { return m_started; }
    // Waits for what StartClosing put in flight, and flushes and closes the rest itself: every
    // descriptor is closed afterwards (by StartFlushing: none is). False, with errno of the first
    // failing flush or close (a write that did not reach the file), when any failed.
    [[nodiscard]] bool Finish();

    // Whether flushes are put in flight together (the default) or made one after another, as a
    // test that watches each fdatasync needs. Returns the choice it replaces.
    static bool SetInFlightTogether(bool together);

private:
    bool SetUp();
    void Start(const std::vector<int>& fds, bool close);
    unsigned EntriesPerFile() const { return m_closeAfter ? 2 : 1; }
    void DropRing();
    // Of StartClosing: what became of each file.
    struct Closing {
        int fd = -1;
        bool flushSubmitted = false; // its flush went into the ring
        bool closeSubmitted = false; // its close went into the ring
        bool flushed = false;        // its flush ended (well or not)
        bool closed = false;         // its close ended (well or not)
        bool closeCancelled = false; // its close did not run: its flush failed
    };
    std::size_t SubmitClosing(std::size_t count);
    void ReapClosing(std::size_t completions, int& error);
    void FinishByHand(int& error);

    struct Ring;
    Ring* m_ring = nullptr;
    bool m_setUpFailed = false;
    bool m_started = false;
    bool m_closeAfter = true;       // of the files in flight: each is closed after its flush
    std::vector<Closing> m_closing; // of StartClosing, in order
    std::size_t m_submitted = 0;    // ring entries that went, two per file from the front
    bool m_ringSpoiled = false;     // fewer went than were put in the ring
};

} // namespace quillon
