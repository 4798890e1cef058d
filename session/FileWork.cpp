#include "session/FileWork.h"

#include <utility>

namespace quillon {

FileWork::~FileWork() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_workReady.notify_all();
    m_thread.join();
}

void FileWork::StartThread(std::function<void()> onResults) {
    if (m_thread.joinable()) {
        return;
    }
    m_wakeUp = std::make_unique<ThreadWakeUp>(std::move(onResults));
    if (!m_wakeUp->ok()) {
        m_wakeUp.reset();
        return;
    }
    m_thread = std::thread([this] { RunJobs(); });
}

void FileWork::Post(std::function<void()> job, std::size_t bytes) {
    if (!m_thread.joinable()) {
        job();
        return;
    }
    std::unique_lock guard(m_lock);
    if (!RoomForMore()) {
        m_ownerWaiting = true;
        m_progress.wait(guard, [this] { return RoomForMore(); });
        m_ownerWaiting = false;
    }
    m_bytesWaiting += bytes;
    m_jobs.push_back({std::move(job), bytes});
    const bool wake = m_workerIdle;
    guard.unlock();
    if (wake) {
        m_workReady.notify_one();
    }
}

void FileWork::Drain() {
    if (!m_thread.joinable()) {
        return;
    }
    std::unique_lock guard(m_lock);
    m_ownerWaiting = true;
    m_progress.wait(guard, [this] { return m_jobs.empty() && !m_running; });
    m_ownerWaiting = false;
}

void FileWork::Tell() {
    if (m_wakeUp) {
        m_wakeUp->Ring();
    }
}

void FileWork::RunJobs() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_workerIdle = true;
        m_workReady.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
        m_workerIdle = false;
        if (m_jobs.empty()) {
            return; // stopping, with nothing left to do
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        // A poster held back by the number of jobs may go on while this one runs.
        const bool roomMade = m_ownerWaiting && m_jobs.size() + 1 == m_jobLimit;
        guard.unlock();
        if (roomMade) {
            m_progress.notify_all();
        }
        job.run();
        job.run = nullptr; // what it held goes before the owner may look
        guard.lock();
        m_bytesWaiting -= job.bytes;
        m_running = false;
        if (m_ownerWaiting && OwnerMayGoOn()) {
            m_progress.notify_all();
        }
    }
}

bool FileWork::RoomForMore() const {
    return m_bytesWaiting <= kBytesInFlight && m_jobs.size() < m_jobLimit;
}

// A waiting owner is woken once the queue is empty or half the bytes in flight are written, not
// after every job: each wake-up is two switches between the threads.
bool FileWork::OwnerMayGoOn() const {
    return m_jobs.empty() || (m_bytesWaiting <= kBytesInFlight / 2 && m_jobs.size() < m_jobLimit);
}

} // namespace quillon
