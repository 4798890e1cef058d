// The signals a started program begins with.
#pragma once

#include <spawn.h>

namespace quillon {

// No blocked signals, and the default action for the signals that this program may catch or
// ignore: a started program does not inherit how this one handles them.
void PrepareChildSignals(posix_spawnattr_t& attr);

} // namespace quillon
