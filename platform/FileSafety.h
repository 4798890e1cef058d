// Whether a file that holds settings or secrets can be trusted: another user who could have
// written it (or its folder) could have planted settings that run programs as this user, or a key
// that they know.
#pragma once

#include "platform/Store.h"

#include <string>

namespace quillon {

enum class FileTrust {
    Private, // a regular file of the user's that only the user may change
    Secret,  // the same, and only the user may read it; a pipe of the user's also serves
};

// Why the file at `path` cannot be trusted as `trust` asks, in words ("it belongs to another
// user"); empty when it can, and when nothing is at the path. A link is followed.
std::string WhyFileIsUnsafe(const std::string& path, FileTrust trust);

// Why the folder cannot be trusted to hold the user's files: someone other than the user (or the
// system's administrator) may add, remove or rename files in it. A sticky folder of the user's
// lets others add files only, which is accepted. Empty when it can, and when it does not exist.
std::string WhyFolderIsUnsafe(const std::string& folder);

// Why the store cannot be trusted: its file, its settings key file or its folder; empty when it
// can. Nothing of the store is read, and nothing is created.
std::string WhyStoreIsUnsafe(const Store& store);

} // namespace quillon
