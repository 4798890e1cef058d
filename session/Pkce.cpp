#include "session/Pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace quillon {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::string RandomText() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(sizeof words));
    return bytes.toBase64(kBase64Url).toStdString();
}

} // namespace

PkcePair MakePkcePair() {
    PkcePair pair;
    pair.verifier = RandomText();
    pair.challenge = PkceChallenge(pair.verifier);
    return pair;
}

std::string PkceChallenge(std::string_view verifier) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(verifier.data(), static_cast<qsizetype>(verifier.size())),
        QCryptographicHash::Sha256);
    return digest.toBase64(kBase64Url).toStdString();
}

std::string RandomState() {
    return RandomText();
}

} // namespace quillon
