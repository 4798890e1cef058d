// Final names for complete files: given without ever replacing an existing file.
#pragma once

#include <string>

namespace quillon {

enum class NameResult {
    Moved,     // the file has the new name now, and no longer the old one
    Named,     // the file has the new name now, beside the old one
    NameTaken, // something has that name already; it is left as it was
    Failed,
};

// Gives the complete file at `from` its final name `name`, never replacing anything of that name:
// `from` is renamed, without replacing anything; where the file system cannot rename so, the file
// gets a second name (hard link), and `from` stays until the caller removes it.
[[nodiscard]] NameResult GiveFinalName(const std::string& from, const std::string& name);

} // namespace quillon
