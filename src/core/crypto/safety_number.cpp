/*
 * Derives a 30-digit fingerprint from an identity and a user id by repeated SHA-512, and joins two
 * of them into a number that comes out the same on both sides. The QR payload is built apart from
 * this, from the raw identities and ids. Both results sort the participants, the number by
 * fingerprint and the payload by user id.
 */
#include "core/crypto/safety_number.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "core/crypto/primitives.h"

namespace crypto {

namespace {

constexpr int kFingerprintIterations = 5200;
constexpr int kFingerprintGroups = 6;
constexpr int kGroupDigits = 5;

} // namespace

QString userFingerprint(const PeerIdentity &identity, const QString &userId)
{
    const QByteArray blob = identity.toBytes();
    // The user id enters only this first hash; the rounds below mix in the identity blob again but
    // not the id.
    QByteArray hash = sha512(QByteArray(2, '\0') + blob + userId.toUtf8());
    // One digest context reused for the iterations: a safety number is ten thousand hashes.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Each round replaces hash with SHA-512(hash + blob). Writing the result over the input works
    // because both updates have consumed their bytes before the final call.
    for (int i = 0; i < kFingerprintIterations; ++i) {
        unsigned int length = 0;
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1 ||
            EVP_DigestUpdate(ctx.get(), hash.constData(), std::size_t(hash.size())) != 1 ||
            EVP_DigestUpdate(ctx.get(), blob.constData(), std::size_t(blob.size())) != 1 ||
            EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(hash.data()), &length) != 1)
            throw std::runtime_error("SHA-512 failed");
    }
    QString digits;
    for (int group = 0; group < kFingerprintGroups; ++group) {
        quint64 value = 0;
        // Five bytes make a 40-bit number, of which the last five decimal digits stay: 00 00 01 86
        // A1 is 100001 and gives "00001". Six groups use the first 30 of the 64 hash bytes.
        for (int i = 0; i < 5; ++i)
            value = value << 8 | quint8(hash.at(group * 5 + i));
        digits += QStringLiteral("%1").arg(value % 100000, kGroupDigits, 10, QLatin1Char('0'));
    }
    return digits;
}

QString safetyNumber(const PeerIdentity &a, const QString &userIdA, const PeerIdentity &b, const QString &userIdB)
{
    const QString first = userFingerprint(a, userIdA);
    const QString second = userFingerprint(b, userIdB);
    // Sorting makes the result independent of which user is passed as a.
    return first <= second ? first + second : second + first;
}

QString formatSafetyNumber(const QString &digits)
{
    QStringList groups;
    for (qsizetype at = 0; at + kGroupDigits <= digits.size(); at += kGroupDigits)
        groups << digits.mid(at, kGroupDigits);
    return groups.join(QLatin1Char(' '));
}

QString safetyNumberQrPayload(const PeerIdentity &a, const QString &userIdA, const PeerIdentity &b,
                              const QString &userIdB)
{
    const bool aFirst = userIdA <= userIdB;
    const PeerIdentity &first = aFirst ? a : b;
    const PeerIdentity &second = aFirst ? b : a;
    const QByteArray firstId = uuidToBytes(aFirst ? userIdA : userIdB);
    const QByteArray secondId = uuidToBytes(aFirst ? userIdB : userIdA);
    QByteArray payload(1, '\x01');
    // One leading byte and two runs of 65 + 16 bytes make 163 bytes before Base64.
    payload.append(first.toBytes()).append(firstId).append(second.toBytes()).append(secondId);
    return QString::fromLatin1(payload.toBase64());
}

} // namespace crypto
