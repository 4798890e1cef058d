// Time in whole seconds since 1970-01-01 00:00 UTC, from a clock that tests can replace.
#pragma once

#include <cstdint>

namespace quillon {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t Now() const = 0;
};

class SystemClock final : public Clock {
public:
    int64_t Now() const override;
};

} // namespace quillon
