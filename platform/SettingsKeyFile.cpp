#include "platform/SettingsKeyFile.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr size_t kHexDigits = 2 * sizeof(SettingsKey);
// Enough to tell a valid file (32 digits and a newline) from a longer one.
constexpr size_t kReadLimit = kHexDigits + 8;

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 32 hexadecimal digits in either case, optionally followed by one newline, and nothing else.
std::optional<SettingsKey> ParseKey(std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (text.size() != kHexDigits) {
        return std::nullopt;
    }
    SettingsKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        key[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return key;
}

std::string FormatKey(const SettingsKey& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : key) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text + "\n";
}

enum class ReadOutcome { Missing, Read, Unusable };

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Missing;
    SettingsKey key{};
    std::string problem; // why an existing file is unusable
};

ReadResult Unusable(std::string problem) {
    return {ReadOutcome::Unusable, {}, std::move(problem)};
}

ReadResult ReadKeyFile(const std::string& path) {
    // O_NONBLOCK: a FIFO at the path must not hang the program.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult{} : Unusable(std::strerror(errno));
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Unusable("not a regular file");
    }
    std::string text(kReadLimit, '\0');
    size_t filled = 0;
    if (!ReadUpTo(fd, text.data(), text.size(), filled)) {
        const int readErrno = errno;
        close(fd);
        return Unusable(std::strerror(readErrno));
    }
    close(fd);
    text.resize(filled);
    const std::optional<SettingsKey> key = ParseKey(text);
    if (!key) {
        return Unusable("it must hold exactly 32 hexadecimal digits");
    }
    return {ReadOutcome::Read, *key, {}};
}

void ReportOnce(const std::string& path, const std::string& problem) {
    static std::mutex lock;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(path).second) {
        std::fprintf(stderr,
                     "quillon: settings key file \"%s\" is unusable (%s); settings are neither "
                     "loaded nor saved\n",
                     path.c_str(), problem.c_str());
    }
}

bool ReadFromUrandom(uint8_t* bytes, size_t size) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t filled = 0;
    const bool read = ReadUpTo(fd, bytes, size, filled);
    close(fd);
    return read && filled == size;
}

bool FillRandom(SettingsKey& key) {
    size_t filled = 0;
    while (filled < key.size()) {
        const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno == ENOSYS && ReadFromUrandom(key.data(), key.size());
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

// A lost key makes every stored setting unreadable, so the new file reaches the disk.
bool WriteDurably(int fd, std::string_view bytes) {
    return fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && SyncFile(fd);
}

enum class CreateOutcome { Created, Exists, Failed };

// For file systems without hard links: an exclusive create written in place.
CreateOutcome CreateInPlace(const std::string& path, std::string_view text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? CreateOutcome::Exists : CreateOutcome::Failed;
    }
    const bool written = WriteDurably(fd, text);
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return CreateOutcome::Failed;
    }
    return CreateOutcome::Created;
}

// Writes the key into a temporary file beside the target and links it into place. The link fails
// when the target exists, so when two copies start at once only one key is ever used, and no
// copy can read a file that is still being written.
CreateOutcome CreateKeyFile(const std::string& path, const SettingsKey& key) {
    const std::string folder = FolderOfPath(path);
    if (!CreatePrivateFolders(folder)) {
        return CreateOutcome::Failed;
    }
    const std::string text = FormatKey(key);
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return CreateOutcome::Failed;
    }
    const bool written = WriteDurably(fd, text);
    close(fd);
    const int linked = written ? link(temporary.c_str(), path.c_str()) : -1;
    const int linkErrno = errno;
    unlink(temporary.c_str());
    if (!written) {
        return CreateOutcome::Failed;
    }
    if (linked == 0) {
        // The key is in place and readable either way; a failed folder sync changes nothing a
        // caller could act on.
        static_cast<void>(SyncFolder(folder));
        return CreateOutcome::Created;
    }
    if (linkErrno == EEXIST) {
        return CreateOutcome::Exists;
    }
    if (linkErrno == EPERM || linkErrno == EOPNOTSUPP || linkErrno == EXDEV) {
        return CreateInPlace(path, text);
    }
    return CreateOutcome::Failed;
}

} // namespace

SettingsKeyRead ReadOrCreateSettingsKey(const std::string& path) {
    // The second round reads the file that another running copy created first.
    for (int round = 0; round < 2; ++round) {
        const ReadResult read = ReadKeyFile(path);
        if (read.outcome == ReadOutcome::Read) {
            return {read.key, false, {}};
        }
        if (read.outcome == ReadOutcome::Unusable) {
            ReportOnce(path, read.problem);
            return {std::nullopt, true, read.problem};
        }
        SettingsKey fresh{};
        if (!FillRandom(fresh)) {
            return {};
        }
        const CreateOutcome created = CreateKeyFile(path, fresh);
        if (created == CreateOutcome::Created) {
            return {fresh, false, {}};
        }
        if (created == CreateOutcome::Failed) {
            return {};
        }
    }
    return {};
}

std::optional<SettingsKey> LoadOrCreateSettingsKey(const std::string& path) {
    return ReadOrCreateSettingsKey(path).key;
}

} // namespace quillon
