#include "platform/TextFile.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace quillon {

namespace {

constexpr std::size_t kReadLimit = std::size_t{64} * 1024;

int OpenForReading(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool ReadFirstLine(const std::string& path, std::string& line) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return false;
    }
    std::vector<char> text(kReadLimit);
    std::size_t filled = 0;
    const bool read = ReadUpTo(fd, text.data(), text.size(), filled);
    const int readError = errno;
    ::close(fd);
    if (!read) {
        errno = readError;
        return false;
    }
    line.assign(text.data(), filled);
    line.erase(std::min(line.find('\n'), line.size()));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

} // namespace quillon
