#include "platform/CertificateCheck.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QUrl>

namespace quillon {

namespace {

// RSA and DSA keys under this many bits, and elliptic-curve keys under kMinimumCurveBits, are
// refused by the TLS library at its default security level (112 bits).
constexpr int kMinimumRsaBits = 2048;
constexpr int kMinimumCurveBits = 224;

QString Normalized(QString name) {
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    return name.toLower();
}

// RFC 6125 6.4.3: the wildcard is the whole left-most label, and covers exactly one label; a
// pattern must keep at least two labels of its own, so "*.org" covers nothing.
bool NameMatches(const QString& pattern, const QString& host) {
    const QString wanted = Normalized(pattern);
    if (wanted == host) {
        return true;
    }
    if (!wanted.startsWith(QStringLiteral("*.")) || wanted.count(u'.') < 2) {
        return false;
    }
    const qsizetype dot = host.indexOf(u'.');
    return dot > 0 && host.mid(dot) == wanted.mid(1);
}

bool AddressMatches(const QSslCertificate& certificate, const QHostAddress& address) {
    const auto names = certificate.subjectAlternativeNames();
    for (const QString& entry : names.values(QSsl::AlternativeNameEntryType::IpAddressEntry)) {
        if (QHostAddress(entry).isEqual(address)) {
            return true;
        }
    }
    return false;
}

bool SignedWithSha1(const QSslCertificate& certificate) {
    const QString text = certificate.toText();
    const qsizetype at = text.indexOf(QStringLiteral("Signature Algorithm:"));
    const QString algorithm = at < 0 ? QString() : text.mid(at, text.indexOf(u'\n', at) - at);
    return algorithm.contains(QStringLiteral("sha1"), Qt::CaseInsensitive);
}

bool KeyTooShort(const QSslCertificate& certificate) {
    const QSslKey key = certificate.publicKey();
    if (key.isNull()) {
        return false;
    }
    const int minimum = key.algorithm() == QSsl::Ec ? kMinimumCurveBits : kMinimumRsaBits;
    return key.length() < minimum;
}

} // namespace

bool CertificateNamesHost(const QSslCertificate& certificate, std::string_view host) {
    const QString name = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
    if (QHostAddress address; address.setAddress(name)) {
        return AddressMatches(certificate, address);
    }
    const QString wanted = Normalized(QString::fromLatin1(QUrl::toAce(name)));
    const auto altNames = certificate.subjectAlternativeNames();
    const QStringList names = altNames.isEmpty()
                                  ? certificate.subjectInfo(QSslCertificate::CommonName)
                                  : altNames.values(QSsl::AlternativeNameEntryType::DnsEntry);
    for (const QString& entry : names) {
        if (NameMatches(entry, wanted)) {
            return true;
        }
    }
    return false;
}

std::string DescribeCertificateError(const QSslError& error) {
    if (error.error() != QSslError::UnspecifiedError || error.certificate().isNull()) {
        return error.errorString().toStdString();
    }
    if (SignedWithSha1(error.certificate())) {
        return "the certificate is signed with SHA-1, which is no longer safe";
    }
    if (KeyTooShort(error.certificate())) {
        return "the certificate's key is too short to be safe";
    }
    return error.errorString().toStdString();
}

} // namespace quillon
