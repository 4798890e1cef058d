#include "bench/BusyWriter.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace quillon::bench {

namespace {

// The child's loop: the file again and again, a mebibyte at a time, until it is stopped.
[[noreturn]] void RewriteForever(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::_exit(1);
    }
    const std::string piece(std::size_t{1} << 20, 'w');
    for (;;) {
        for (std::size_t i = 0; i < BusyWriter::kFileMiB; ++i) {
            if (::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(i * piece.size())) <
                0) {
                ::_exit(1);
            }
        }
    }
}

} // namespace

BusyWriter::BusyWriter(std::string path) : m_path(std::move(path)) {
    m_pid = ::fork();
    if (m_pid == 0) {
        RewriteForever(m_path);
    }
    // Let it fill the page cache with unwritten data before the check starts.
    ::usleep(300'000);
}

BusyWriter::~BusyWriter() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    ::unlink(m_path.c_str());
}

} // namespace quillon::bench
