// Wake-ups after so many seconds of a clock's time. The program's alarms run on the Qt event loop;
// tests replace the clock with one they advance by hand, which rings the alarms that fall due.
#pragma once

#include "platform/Clock.h"

#include <functional>
#include <memory>

namespace quillon {

class Alarm {
public:
    virtual ~Alarm() = default;
    // Rings once, `seconds` from now, by calling `ring`; a later Set replaces a pending one.
    virtual void Set(int64_t seconds, std::function<void()> ring) = 0;
    // Nothing rings until the next Set.
    virtual void Cancel() = 0;
};

// A clock that also makes alarms that keep its time.
class AlarmClock : public Clock {
public:
    virtual std::unique_ptr<Alarm> MakeAlarm() = 0;
};

// The system's clock, with alarms from Qt's timers (a running Qt application on this thread).
class SystemAlarmClock final : public AlarmClock {
public:
    int64_t Now() const override;
    std::unique_ptr<Alarm> MakeAlarm() override;
};

} // namespace quillon
