#include "platform/FileOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

// The file system or the kernel cannot rename without replacing (some network and FUSE file
// systems).
bool CannotRenameSafely(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

NameResult NameResultOf(int result, NameResult named) {
    if (result == 0) {
        return named;
    }
    return errno == EEXIST ? NameResult::NameTaken : NameResult::Failed;
}

} // namespace

// One call instead of a link and an unlink: a folder that holds many names is searched once less.
NameResult GiveFinalName(const std::string& from, const std::string& name) {
    const int renamed =
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
    if (renamed == 0 || !CannotRenameSafely(errno)) {
        return NameResultOf(renamed, NameResult::Moved);
    }
    return NameResultOf(::link(from.c_str(), name.c_str()), NameResult::Named);
}

} // namespace quillon
