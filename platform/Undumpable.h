// Keeps the secrets of this process out of core dumps and away from other processes of the same
// user that would read its memory (ptrace, /proc/PID/mem).
#pragma once

namespace quillon {

// Marks the process as not dumpable; called before any secret is read. False when the kernel
// refused, which leaves the process as it was.
[[nodiscard]] bool MakeProcessUndumpable();

} // namespace quillon
