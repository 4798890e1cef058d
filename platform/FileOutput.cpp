#include "platform/FileOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

// The file system cannot make a second name for a file (FAT, some network file systems).
bool HasNoHardLinks(int error) {
    return error == EPERM || error == ENOTSUP;
}

NameResult NameResultOf(int result) {
    if (result == 0) {
        return NameResult::Named;
    }
    return errno == EEXIST ? NameResult::NameTaken : NameResult::Failed;
}

} // namespace

NameResult GiveFinalName(const std::string& from, const std::string& name) {
    const int linked = ::link(from.c_str(), name.c_str());
    if (linked == 0 || !HasNoHardLinks(errno)) {
        return NameResultOf(linked);
    }
    return NameResultOf(
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE));
}

} // namespace quillon
