// What the programs this one starts share: the signals they begin with, and how their end is
// noticed on the event loop.
#pragma once

#include <spawn.h>
#include <sys/types.h>

namespace quillon {

// No blocked signals, and the default action for the signals that this program may catch or
// ignore: a started program does not inherit how this one handles them.
void PrepareChildSignals(posix_spawnattr_t& attr);

// A descriptor that turns readable when the child `pid` ends; -1 where the kernel has none.
int OpenPidFd(pid_t pid);

} // namespace quillon
