#include "platform/Undumpable.h"

#include <sys/prctl.h>

namespace quillon {

bool MakeProcessUndumpable() {
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace quillon
