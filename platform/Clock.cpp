#include "platform/Clock.h"

#include <ctime>

namespace quillon {

int64_t SystemClock::Now() const {
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace quillon
