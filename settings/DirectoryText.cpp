#include "settings/DirectoryText.h"

#include "settings/SettingsRecord.h"

namespace quillon {

std::string EnsureTrailingBackslash(std::string_view directory) {
    std::string result(directory);
    if (result.empty() || result.back() != kDirectorySeparator) {
        result += kDirectorySeparator;
    }
    return result;
}

} // namespace quillon
