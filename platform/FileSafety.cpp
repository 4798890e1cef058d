#include "platform/FileSafety.h"

#include "platform/PosixFile.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

bool IsOwnedByUser(const struct stat& info) {
    return info.st_uid == ::geteuid();
}

bool IsOwnedByUserOrAdministrator(const struct stat& info) {
    return IsOwnedByUser(info) || info.st_uid == 0;
}

// The permission bits as chmod takes them: "0644".
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool IsUsableKind(const struct stat& info, FileTrust trust) {
    return S_ISREG(info.st_mode) || (trust == FileTrust::Secret && S_ISFIFO(info.st_mode));
}

} // namespace

std::string WhyFileIsUnsafe(const std::string& path, FileTrust trust) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::string(); // nothing there: whoever reads it finds out why
    }
    if (!IsUsableKind(info, trust)) {
        return "it is not a regular file";
    }
    if (!IsOwnedByUser(info)) {
        return "it belongs to another user";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "other users may change it (mode " + ModeText(info.st_mode) + ")";
    }
    if (trust == FileTrust::Secret && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        return "other users may read it (mode " + ModeText(info.st_mode) + ")";
    }
    return std::string();
}

std::string WhyFolderIsUnsafe(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::string(); // created private when the store is first written
    }
    const bool stickyOfUser = (info.st_mode & S_ISVTX) != 0 && IsOwnedByUser(info);
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool ownerIsOther = !IsOwnedByUserOrAdministrator(info);
    if ((othersWrite || ownerIsOther) && !stickyOfUser) {
        return "other users may add, remove or rename files in its folder " + folder + " (mode " +
               ModeText(info.st_mode) + (ownerIsOther ? ", owned by another user)" : ")");
    }
    return std::string();
}

std::string WhyStoreIsUnsafe(const Store& store) {
    if (std::string why = WhyFolderIsUnsafe(FolderOfPath(store.path())); !why.empty()) {
        return why;
    }
    if (std::string why = WhyFileIsUnsafe(store.path(), FileTrust::Private); !why.empty()) {
        return why;
    }
    if (std::string why = WhyFileIsUnsafe(store.keyFilePath(), FileTrust::Private); !why.empty()) {
        return "its settings key file " + store.keyFilePath() + ": " + why;
    }
    return std::string();
}

} // namespace quillon
