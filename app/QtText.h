// Byte texts of the program (UTF-8) as Qt strings.
#pragma once

#include <QString>

#include <string_view>

namespace quillon {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quillon
