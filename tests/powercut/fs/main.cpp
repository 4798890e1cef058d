// quillon_powercut_fs BACKING MOUNT_POINT LOG: the recording file system (see RecordingFs.h).
#include "tests/powercut/fs/RecordingFs.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BACKING MOUNT_POINT LOG\n", argv[0]);
        return 64;
    }
    return quillon::test::ServeRecordingFs(argv[1], argv[2], argv[3]);
}
