// Final names for complete files: given without ever replacing an existing file.
#pragma once

#include <string>

namespace quillon {

enum class NameResult {
    Named,     // the file has the new name now
    NameTaken, // something has that name already; it is left as it was
    Failed,
};

// Gives the complete file at `from` its final name `name`, never replacing anything of that name:
// a second name (hard link), so that `from` stays until the caller removes it; where the file
// system has no hard links, `from` is renamed, without replacing anything.
[[nodiscard]] NameResult GiveFinalName(const std::string& from, const std::string& name);

} // namespace quillon
