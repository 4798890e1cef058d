// The per-user runtime folder that Qt looks for in XDG_RUNTIME_DIR. Runs from cron or a service
// often have none; Qt then warns on every start and picks a folder of its own.
#pragma once

namespace quillon {

// When XDG_RUNTIME_DIR is unset or empty, points it at a private folder of this user under
// $TMPDIR (or /tmp), creating it with mode 0700. A folder of that name that is not a directory
// owned by this user with mode 0700 is not used: the variable then stays unset.
void EnsureRuntimeFolder();

} // namespace quillon
