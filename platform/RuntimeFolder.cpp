/*
 * Gives a process that lacks a runtime directory one through its own environment, by creating or
 * reusing a per-user folder and checking it before the variable is set.
 */
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quillon {

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// lstat, so a symbolic link planted under the name is never followed.
bool IsPrivateFolderOfThisUser(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

void EnsureRuntimeFolder() {
    if (IsSet(std::getenv("XDG_RUNTIME_DIR"))) {
        return;
    }
    const char* temp = std::getenv("TMPDIR");
    // The uid keeps users who share /tmp apart: uid 1000 gets /tmp/quillon-runtime-1000.
    const std::string folder =
        std::string(IsSet(temp) ? temp : "/tmp") + "/quillon-runtime-" + std::to_string(::getuid());
    // EEXIST passes because an earlier run may have left the folder; the check below decides
    // whether it is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return;
    }
    if (IsPrivateFolderOfThisUser(folder)) {
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
}

} // namespace quillon
