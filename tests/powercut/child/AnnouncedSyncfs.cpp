// The check child of the power-cut test announces each syncfs it makes to the recording file
// system, which the kernel does not tell (see fs/RecordingFs.h). Linked with --wrap=syncfs.
#include "tests/powercut/fs/RecordingFs.h"

#include <sys/ioctl.h>
#include <unistd.h>

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" int __real_syncfs(int fd);

extern "C" int __wrap_syncfs(int fd) {
    const int synced = __real_syncfs(fd);
    if (synced == 0) {
        ::ioctl(fd, quillon::test::kAnnounceSyncfs); // on another file system: ENOTTY, no matter
    }
    return synced;
}
// NOLINTEND(bugprone-reserved-identifier)
