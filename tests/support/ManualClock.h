// A clock that tests set and advance by hand.
#pragma once

#include "platform/Clock.h"

namespace quillon::test {

class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t now = 1'700'000'000) : m_now(now) {}
    int64_t Now() const override { return m_now; }
    void Set(int64_t now) { m_now = now; }
    void Advance(int64_t seconds) { m_now += seconds; }

private:
    int64_t m_now;
};

} // namespace quillon::test
