// quillon_powercut_run FOLDER PATH PROGRAM [ARGUMENT ...]: runs the program with FOLDER in place of
// PATH, seen by it alone. A crash state is built in a folder of its own, but the store and the
// journal name the files by the paths they had on the file system under test, so each state is
// put where that file system was mounted, in a mount namespace of the program's own; it goes when
// the program ends. Exit status 71 when the namespace or the mount cannot be made.
#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER PATH PROGRAM [ARGUMENT ...]\n", argv[0]);
        return 64;
    }
    // Private, so that the bind mount does not reach the namespace it came from.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(argv[1], argv[2], nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "quillon_powercut_run: %s\n", std::strerror(errno));
        return 71;
    }
    ::execv(argv[3], argv + 3);
    std::fprintf(stderr, "quillon_powercut_run: %s: %s\n", argv[3], std::strerror(errno));
    return 71;
}
