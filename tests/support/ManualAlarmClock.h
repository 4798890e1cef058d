// A clock that tests advance by hand, whose alarms ring when their time has come: no test waits
// for a time-out.
#pragma once

#include "platform/Alarm.h"

#include <algorithm>
#include <optional>
#include <set>

namespace quillon::test {

class ManualAlarmClock final : public AlarmClock {
public:
    explicit ManualAlarmClock(int64_t now = 1'700'000'000) : m_now(now) {}

    int64_t Now() const override { return m_now; }
    std::unique_ptr<Alarm> MakeAlarm() override { return std::make_unique<ManualAlarm>(*this); }

    // Moves the time on, ringing each alarm that falls due on the way, in the order of their
    // times, at its own time.
    void Advance(int64_t seconds) {
        const int64_t end = m_now + seconds;
        while (ManualAlarm* next = NextDue(end)) {
            m_now = std::max(m_now, next->due);
            next->Ring();
        }
        m_now = end;
    }

    // Seconds until the next alarm rings; none while no alarm is set.
    std::optional<int64_t> NextAlarmIn() const {
        std::optional<int64_t> soonest;
        for (const ManualAlarm* alarm : m_alarms) {
            if (alarm->ring && (!soonest || alarm->due - m_now < *soonest)) {
                soonest = alarm->due - m_now;
            }
        }
        return soonest;
    }

private:
    struct ManualAlarm final : Alarm {
        explicit ManualAlarm(ManualAlarmClock& clock) : owner(clock) {
            owner.m_alarms.insert(this);
        }
        ~ManualAlarm() override { owner.m_alarms.erase(this); }
        void Set(int64_t seconds, std::function<void()> wake) override {
            due = owner.m_now + seconds;
            ring = std::move(wake);
        }
        void Cancel() override { ring = nullptr; }
        void Ring() {
            std::function<void()> wake = std::move(ring);
            ring = nullptr;
            wake();
        }
        ManualAlarmClock& owner;
        int64_t due = 0;
        std::function<void()> ring;
    };

    ManualAlarm* NextDue(int64_t end) const {
        ManualAlarm* next = nullptr;
        for (ManualAlarm* alarm : m_alarms) {
            if (alarm->ring && alarm->due <= end && (next == nullptr || alarm->due < next->due)) {
                next = alarm;
            }
        }
        return next;
    }

    int64_t m_now;
    std::set<ManualAlarm*> m_alarms;
};

} // namespace quillon::test
