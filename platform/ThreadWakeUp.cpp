#include "platform/ThreadWakeUp.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

namespace quillon {

struct ThreadWakeUp::Parts {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onRing;
};

ThreadWakeUp::ThreadWakeUp(std::function<void()> onRing) : m_parts(std::make_unique<Parts>()) {
    m_parts->onRing = std::move(onRing);
    m_parts->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_parts->fd < 0) {
        return;
    }
    m_parts->notifier = std::make_unique<QSocketNotifier>(m_parts->fd, QSocketNotifier::Read);
    Parts* parts = m_parts.get();
    QObject::connect(parts->notifier.get(), &QSocketNotifier::activated, parts->notifier.get(),
                     [parts] {
                         uint64_t rings = 0;
                         while (::read(parts->fd, &rings, sizeof rings) < 0 && errno == EINTR) {
                         }
                         parts->onRing();
                     });
}

ThreadWakeUp::~ThreadWakeUp() {
    m_parts->notifier.reset();
    if (m_parts->fd >= 0) {
        ::close(m_parts->fd);
    }
}

bool ThreadWakeUp::ok() const {
    return m_parts->fd >= 0;
}

void ThreadWakeUp::Ring() {
    const uint64_t one = 1;
    while (m_parts->fd >= 0 && ::write(m_parts->fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace quillon
