#include "app/settings/PageText.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

QString FromRecordText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToRecordText(const QString& text) {
    return text.toUtf8().toStdString();
}

QString FormatUnsigned(int32_t value) {
    return QString::number(static_cast<uint32_t>(value));
}

int32_t ReadNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate towards the sign's bound so that the most negative value is reachable too.
    constexpr int64_t kBound = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = std::min(kBound, magnitude * 10 + (text[i].unicode() - u'0'));
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    return static_cast<int32_t>(std::min(magnitude, kBound - 1));
}

} // namespace quillon
