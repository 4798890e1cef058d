// Moving texts and numbers between the settings pages' controls and the record.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// A record text (UTF-8 bytes) as shown in a control.
QString FromRecordText(std::string_view text);

// A control's text as record bytes (UTF-8); SetText cuts it without splitting a sequence.
std::string ToRecordText(const QString& text);

// A record text limit as an edit's maximum length.
constexpr int EditLength(std::size_t limit) {
    return static_cast<int>(limit);
}

// A number field shown as an unsigned decimal, as "%lu" of its 32 bits shows it.
QString FormatUnsigned(int32_t value);

// Reads a number as the settings pages do: leading white space skipped, an optional "+" or "-",
// then decimal digits up to the first other character. Text without digits gives 0; a number
// beyond the 32-bit range gives the nearest bound.
int32_t ReadNumber(const QString& text);

} // namespace quillon
