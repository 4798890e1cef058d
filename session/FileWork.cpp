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
    m_changed.notify_all();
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
    m_changed.wait(guard, [this] { return m_bytesWaiting <= kBytesInFlight; });
    m_bytesWaiting += bytes;
    m_jobs.push_back({std::move(job), bytes});
    guard.unlock();
    m_changed.notify_all();
}

void FileWork::Drain() {
    if (!m_thread.joinable()) {
        return;
    }
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return m_jobs.empty() && !m_running; });
}

void FileWork::Tell() {
    if (m_wakeUp) {
        m_wakeUp->Ring();
    }
}

void FileWork::RunJobs() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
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
        m_running = false;
        m_bytesWaiting -= job.bytes;
        m_changed.notify_all();
    }
}

} // namespace quillon
