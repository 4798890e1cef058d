// Where the saving's file work runs: on the thread that owns this object, at once (the default),
// or on one worker thread of its own, in the order it was handed over, while the owner's thread
// goes on with the connection. Jobs are the only thing handed over; the owner learns what they
// did from results the jobs leave (see Retrieval), and is told of them through its event loop.
#pragma once

#include "platform/ThreadWakeUp.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillon {

class FileWork {
public:
    FileWork() = default;
    // Waits for the jobs handed over and ends the worker thread.
    ~FileWork();
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

    // From now on jobs run on a worker thread; `onResults` runs on the owner's thread, from its
    // event loop, after a job called Tell(). Nothing may be handed over yet.
    void StartThread(std::function<void()> onResults);
    bool threaded() const { return m_thread.joinable(); }
    // Before StartThread: Post waits while this many jobs wait, as for bytes below (the default:
    // no limit).
    void LimitWaitingJobs(std::size_t jobs) { m_jobLimit = jobs; }

    // Runs `job` after every job handed over before it. `bytes` is what it carries: while more
    // than kBytesInFlight wait, the poster waits too, so memory stays bounded when the disk is
    // slower than the connection. One thread posts (the owner, or a job of another FileWork).
    void Post(std::function<void()> job, std::size_t bytes = 0);
    // Returns once every job handed over has run.
    void Drain();
    // For a job: the owner's onResults is to run (once for any number of calls before it does).
    // Without a wake-up the owner is never told, so the work stays on the owner's thread then.
    void Tell();

    // Enough to keep the worker busy through a group's syncs; more would only hold memory.
    static constexpr std::size_t kBytesInFlight = std::size_t{8} << 20;

private:
    struct Job {
        std::function<void()> run;
        std::size_t bytes = 0;
    };

    void RunJobs();
    bool RoomForMore() const;  // with m_lock held
    bool OwnerMayGoOn() const; // with m_lock held

    std::mutex m_lock;
    std::condition_variable m_workReady;    // for the worker: a job, or the end
    std::condition_variable m_progress;     // for the owner: room for more, or all done
    std::deque<Job> m_jobs;                 // guarded by m_lock
    std::size_t m_bytesWaiting = 0;         // guarded by m_lock
    bool m_running = false;                 // a job is running; guarded by m_lock
    bool m_workerIdle = false;              // the worker waits for a job; guarded by m_lock
    bool m_ownerWaiting = false;            // the owner waits for progress; guarded by m_lock
    bool m_stopping = false;                // guarded by m_lock
    std::size_t m_jobLimit = SIZE_MAX;      // set before the thread starts
    std::unique_ptr<ThreadWakeUp> m_wakeUp; // made before the thread starts, on the owner's
    std::thread m_thread;
};

} // namespace quillon
