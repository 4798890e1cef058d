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
    if (m_bytesWaiting > kBytesInFlight) {
        m_ownerWaiting = true;
        m_progress.wait(guard, [this] { return m_bytesWaiting <= kBytesInFlight; });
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
        guard.unlock();
        job.run();
        job.run = nullptr; // what it held goes before the owner may look
        guard.lock();
        m_bytesWaiting -= job.bytes;
        if (m_jobs.empty() && m_whenIdle) {
            // Still running, so that Drain does not return before it.
            guard.unlock();
            m_whenIdle();
            guard.lock();
        }
        m_running = false;
        if (m_ownerWaiting && OwnerMayGoOn()) {
            m_progress.notify_all();
        }
    }
}

// A waiting owner is woken once the queue is empty or half the bytes in flight are written, not
// after every job: each wake-up is two switches between the threads.
bool FileWork::OwnerMayGoOn() const {
    return m_jobs.empty() || m_bytesWaiting <= kBytesInFlight / 2;
}

} // namespace quillon
