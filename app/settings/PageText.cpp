#include "app/settings/PageText.h"

#include "settings/NumberText.h"

namespace quillon {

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
    return ReadDecimalNumber(ToRecordText(text));
}

} // namespace quillon
