#include "session/EncodedWords.h"

#include <QByteArray>
#include <QStringDecoder>

#include <optional>

namespace quillon {

namespace {

// An encoded word's text may not exceed this (RFC 2047 2 allows 75 octets for the whole word;
// longer ones are seen in mail, so only what is plainly not a word is refused).
constexpr std::size_t kLongestWord = 1000;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The "Q" encoding: "_" is a space, "=XX" a byte in hexadecimal, anything else itself.
std::optional<QByteArray> DecodeQ(std::string_view text) {
    QByteArray bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes.append(' ');
        } else if (text[i] != '=') {
            bytes.append(text[i]);
        } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            bytes.append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<QByteArray> DecodeB(std::string_view text) {
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

// The word "=?charset?encoding?text?=" that begins at `text`, in UTF-8, with its length; none
// when no well-formed word of a known charset begins there.
std::optional<std::string> DecodeWordAt(std::string_view text, std::size_t& length) {
    if (!text.starts_with("=?")) {
        return std::nullopt;
    }
    const std::size_t charsetEnd = text.find('?', 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() ||
        text[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const std::size_t end = text.find("?=", charsetEnd + 3);
    if (end > kLongestWord) { // also when there is no end (npos)
        return std::nullopt;
    }
    std::string_view charset = text.substr(2, charsetEnd - 2);
    charset = charset.substr(0, charset.find('*')); // RFC 2231's language goes
    const char encoding = text[charsetEnd + 1];
    const std::string_view encoded = text.substr(charsetEnd + 3, end - charsetEnd - 3);
    if (encoded.find_first_of(" \t\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    if (encoding == 'B' || encoding == 'b') {
        bytes = DecodeB(encoded);
    } else if (encoding == 'Q' || encoding == 'q') {
        bytes = DecodeQ(encoded);
    }
    QStringDecoder decoder(std::string(charset).c_str());
    if (!bytes || !decoder.isValid()) {
        return std::nullopt;
    }
    const QString characters = decoder.decode(*bytes);
    length = end + 2;
    return characters.toStdString();
}

} // namespace

std::string DecodeEncodedWords(std::string_view text) {
    std::string decoded;
    std::size_t blanksFrom = std::string::npos; // blanks after a decoded word, held back
    bool afterWord = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        if (std::optional<std::string> word = DecodeWordAt(text.substr(i), length)) {
            if (afterWord && blanksFrom != std::string::npos) {
                decoded.resize(blanksFrom); // blanks between two encoded words go
            }
            decoded += *word;
            i += length;
            afterWord = true;
            blanksFrom = std::string::npos;
            continue;
        }
        if (IsBlank(text[i])) {
            if (afterWord && blanksFrom == std::string::npos) {
                blanksFrom = decoded.size();
            }
        } else {
            afterWord = false;
            blanksFrom = std::string::npos;
        }
        decoded.push_back(text[i]);
        ++i;
    }
    return decoded;
}

} // namespace quillon
