// bench_launcher RESULT PROGRAM [ARGUMENT ...]
//   Runs PROGRAM with this process's environment and standard streams, waits for it, and writes
//   one line to RESULT: its exit status (-1 for a signal), wall seconds, user seconds, system
//   seconds and peak resident KiB.
//
// The benchmark starts every client through this small program because a process's peak
// resident size starts from that of the process it was started from: a client started straight
// from the benchmark, which holds whole mailboxes, would seem to use as much.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_launcher RESULT PROGRAM [ARGUMENT ...]\n", stderr);
        return 64;
    }
    pid_t pid = -1;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "bench_launcher: cannot start %s\n", argv[2]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        return 1;
    }
    std::fprintf(result, "%d %.6f %.6f %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 wall.count(), Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss);
    return std::fclose(result) == 0 ? 0 : 1;
}
