#include "session/Apop.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace quillon {

namespace {

bool IsTimestampByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && c != '<';
}

} // namespace

std::string GreetingTimestamp(std::string_view greeting) {
    for (std::size_t start = greeting.find('<'); start != std::string_view::npos;
         start = greeting.find('<', start + 1)) {
        std::size_t end = start + 1;
        while (end < greeting.size() && greeting[end] != '>' && IsTimestampByte(greeting[end])) {
            ++end;
        }
        if (end < greeting.size() && greeting[end] == '>') {
            const std::string_view stamp = greeting.substr(start, end - start + 1);
            if (stamp.find('@') != std::string_view::npos) {
                return std::string(stamp);
            }
        }
    }
    return {};
}

std::string ApopDigest(std::string_view timestamp, std::string_view password) {
    QByteArray text(timestamp.data(), static_cast<qsizetype>(timestamp.size()));
    text.append(password.data(), static_cast<qsizetype>(password.size()));
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toStdString();
}

} // namespace quillon
