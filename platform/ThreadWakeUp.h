// A wake-up that another thread may ring: the event loop of the thread that made it then runs
// its function, once for any number of rings before it runs. Only a counter of the kernel's
// (an eventfd) passes between the threads, so nothing of the event loop's is touched by the
// ringing thread.
#pragma once

#include <functional>
#include <memory>

namespace quillon {

class ThreadWakeUp {
public:
    // Runs `onRing` from this thread's event loop after each ring. Without an eventfd the
    // wake-up never rings (ok() says so).
    explicit ThreadWakeUp(std::function<void()> onRing);
    ~ThreadWakeUp();
    ThreadWakeUp(const ThreadWakeUp&) = delete;
    ThreadWakeUp& operator=(const ThreadWakeUp&) = delete;

    bool ok() const;
    // From any thread.
    void Ring();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace quillon
