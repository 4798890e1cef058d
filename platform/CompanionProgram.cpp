#include "platform/CompanionProgram.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace quillon {

namespace {

// The folder of the running program's file, ending in "/"; empty when it cannot be read.
std::string FolderOfRunningProgram() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return std::string();
    }
    const std::string file(path, static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

} // namespace

std::string FindCompanionProgram(std::initializer_list<std::string_view> paths) {
    const std::string folder = FolderOfRunningProgram();
    if (folder.empty()) {
        return std::string();
    }
    for (const std::string_view relative : paths) {
        std::string candidate = folder + std::string(relative);
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

int ReplaceProcessWith(const std::string& path, char* const argv[]) {
    ::execv(path.c_str(), argv);
    return errno;
}

} // namespace quillon
