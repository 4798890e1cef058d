// A file system in user space that passes every operation through to a folder behind it and
// records each one that changes something (see OperationLog.h), so that what a power cut could
// leave at any moment can be built again afterwards. Requests are served one at a time, so the
// log's order is the order in which they took effect.
//
// The kernel keeps syncfs from such a file system: a program that wants its syncfs recorded
// announces it with the ioctl below on a file of the file system, right after the call.
#pragma once

#include <sys/ioctl.h>

#include <string>

namespace quillon::test {

inline constexpr unsigned int kAnnounceSyncfs = _IO('Q', 1);

// Serves `mountPoint` from `backing` until the file system is unmounted or the process is told
// to end (SIGTERM, SIGINT), appending to the log at `logPath`. Writes "mounted" and a line end
// on standard output once the kernel has connected. The exit status for main().
int ServeRecordingFs(const std::string& backing, const std::string& mountPoint,
                     const std::string& logPath);

} // namespace quillon::test
