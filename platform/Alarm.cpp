#include "platform/Alarm.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

class QtAlarm final : public Alarm {
public:
    QtAlarm() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may set the alarm again: take it out first.
            std::function<void()> ring = std::move(m_ring);
            m_ring = nullptr;
            if (ring) {
                ring();
            }
        });
    }

    void Set(int64_t seconds, std::function<void()> ring) override {
        constexpr int64_t kLongestMs = std::numeric_limits<int>::max();
        m_ring = std::move(ring);
        m_timer.start(static_cast<int>(std::clamp<int64_t>(seconds * 1000, 0, kLongestMs)));
    }

    void Cancel() override {
        m_timer.stop();
        m_ring = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_ring;
};

} // namespace

int64_t SystemAlarmClock::Now() const {
    return SystemClock().Now();
}

std::unique_ptr<Alarm> SystemAlarmClock::MakeAlarm() {
    return std::make_unique<QtAlarm>();
}

} // namespace quillon
