#include "platform/PartialFile.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

constexpr std::size_t kHexDigits = 16;
constexpr std::size_t kCopyPiece = std::size_t{64} * 1024;
// Tries before giving up on finding a free name (a clash is already most unlikely).
constexpr int kNameTries = 16;

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool RandomHex(std::string& digits) {
    unsigned char bytes[kHexDigits / 2];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return false;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    digits.clear();
    for (const unsigned char byte : bytes) {
        digits.push_back(kHex[byte >> 4]);
        digits.push_back(kHex[byte & 0xF]);
    }
    return true;
}

std::string PathIn(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path.append(name);
}

// The file system cannot copy between these files by itself: the bytes go through memory.
bool CopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

// How this process reaches an open file by name: the kernel's link to the open file.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

int OpenUnnamed(const std::string& folder) {
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool FolderTakesUnnamedFiles(const std::string& folder) {
    const int fd = OpenUnnamed(folder);
    if (fd < 0) {
        return false;
    }
    const bool reachable = ::access(DescriptorPath(fd).c_str(), F_OK) == 0;
    ::close(fd);
    return reachable;
}

bool IsPartialFileName(std::string_view name) {
    return name.size() == kPartialFilePrefix.size() + kHexDigits &&
           name.starts_with(kPartialFilePrefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kPartialFilePrefix.size()),
                       name.end(), IsLowerHex);
}

std::vector<std::string> PartialFileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsPartialFileName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

PartialFile::~PartialFile() {
    CloseGivenUp();
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)),
      m_folder(std::move(other.m_folder)), m_unnamed(std::exchange(other.m_unnamed, false)),
      m_size(std::exchange(other.m_size, 0)), m_problem(std::move(other.m_problem)) {}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
    if (this != &other) {
        CloseGivenUp();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_folder = std::move(other.m_folder);
        m_unnamed = std::exchange(other.m_unnamed, false);
        m_size = std::exchange(other.m_size, 0);
        m_problem = std::move(other.m_problem);
    }
    return *this;
}

bool PartialFile::Failed() {
    m_problem = std::strerror(errno);
    return false;
}

bool PartialFile::Create(const std::string& folder) {
    CloseGivenUp();
    std::string digits;
    for (int tried = 0; tried < kNameTries; ++tried) {
        if (!RandomHex(digits)) {
            return Failed();
        }
        std::string path = PathIn(folder, std::string(kPartialFilePrefix) + digits);
        int fd = -1;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            m_fd = fd;
            m_path = std::move(path);
            m_folder = folder;
            m_unnamed = false;
            m_size = 0;
            return true;
        }
        if (errno != EEXIST) {
            return Failed();
        }
    }
    errno = EEXIST;
    return Failed();
}

bool PartialFile::CreateUnnamed(const std::string& folder) {
    CloseGivenUp();
    m_path.clear();
    const int fd = OpenUnnamed(folder);
    if (fd < 0) {
        return Failed();
    }
    m_fd = fd;
    m_folder = folder;
    m_unnamed = true;
    m_size = 0;
    return true;
}

bool PartialFile::Link(const std::string& path) {
    if (m_fd < 0 || !m_unnamed || !m_path.empty()) {
        errno = EINVAL;
        return Failed();
    }
    if (::linkat(AT_FDCWD, DescriptorPath(m_fd).c_str(), AT_FDCWD, path.c_str(),
                 AT_SYMLINK_FOLLOW) != 0) {
        return Failed();
    }
    m_path = path;
    return true;
}

bool PartialFile::Write(std::string_view bytes) {
    if (m_fd < 0) {
        errno = EBADF;
        return Failed();
    }
    if (!WriteAll(m_fd, bytes)) {
        return Failed();
    }
    m_size += bytes.size();
    return true;
}

bool PartialFile::CopyFrom(const PartialFile& source) {
    if (m_fd < 0 || source.m_fd < 0) {
        errno = EBADF;
        return Failed();
    }
    loff_t from = 0;
    const auto total = static_cast<loff_t>(source.m_size);
    while (from < total) {
        const ssize_t copied = ::copy_file_range(source.m_fd, &from, m_fd, nullptr,
                                                 static_cast<size_t>(total - from), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && CopyUnsupported(errno)) {
            return CopyByReading(source, static_cast<uint64_t>(from));
        }
        if (copied <= 0) {
            if (copied == 0) {
                errno = EIO; // the source ended early
            }
            return Failed();
        }
        m_size += static_cast<uint64_t>(copied);
    }
    return true;
}

bool PartialFile::CopyByReading(const PartialFile& source, uint64_t from) {
    std::string piece(kCopyPiece, '\0');
    while (from < source.m_size) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<uint64_t>(kCopyPiece, source.m_size - from));
        ssize_t got = -1;
        do {
            got = ::pread(source.m_fd, piece.data(), wanted, static_cast<off_t>(from));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;
            }
            return Failed();
        }
        if (!Write(std::string_view(piece).substr(0, static_cast<std::size_t>(got)))) {
            return false;
        }
        from += static_cast<uint64_t>(got);
    }
    return true;
}

bool PartialFile::Sync() {
    return m_fd >= 0 && SyncFile(m_fd);
}

bool PartialFile::Close() {
    if (m_fd < 0) {
        return true;
    }
    return ::close(std::exchange(m_fd, -1)) == 0 || Failed();
}

// A file that is given up is not read again: whoever keeps a file closes it first and looks at
// the result.
void PartialFile::CloseGivenUp() {
    static_cast<void>(Close());
}

int PartialFile::Release() {
    return std::exchange(m_fd, -1);
}

void PartialFile::Remove() {
    CloseGivenUp();
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
    m_size = 0;
}

} // namespace quillon
