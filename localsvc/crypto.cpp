/*
 * Puts Argon2 and OpenSSL behind Qt types, with no state kept between calls. A password hash
 * carries its own salt and cost, and the caller passes the token key each time, so checking needs
 * only the arguments given. randomBytes supplies the tokens, the salts and the certificate serial.
 * Failures in hashing, HMAC or the random source throw, while a wrong password or a bad token is
 * an ordinary false or empty result.
 */
#include "crypto.h"

#include <QCryptographicHash>
#include <QList>

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace localsvc::crypto {
namespace {
// Argon2id cost: 2 passes over 19 MiB, one lane.
constexpr uint32_t kArgonPasses = 2;
// Argon2 takes its memory cost in KiB, so this is 19,456.
constexpr uint32_t kArgonMemoryKiB = 19 * 1024;
constexpr uint32_t kArgonLanes = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr qint64 kCertificateDays = 3650;

QByteArray b64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The buffer fits the largest digest OpenSSL has; len reports the bytes actually written, 32 for
// SHA-256.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), out, &len))
        throw std::runtime_error("HMAC failed");
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}
} // namespace

// Throws when the generator fails, so a caller never receives the uninitialised buffer.
QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

// The default 32 bytes become 43 characters that need no escaping in a URL.
QString randomToken(int count)
{
    return QString::fromLatin1(b64url(randomBytes(count)));
}

// Hashes the UTF-8 form into 64 lowercase hex digits. There is no salt, so equal texts give equal
// hashes and can be looked up by them.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hashPassword(const QString &password)
{
    const QByteArray pw = password.toUtf8();
    const QByteArray salt = randomBytes(kSaltBytes);
    // This length includes the terminating zero byte.
    const size_t encodedLen =
        argon2_encodedlen(kArgonPasses, kArgonMemoryKiB, kArgonLanes, kSaltBytes, kHashBytes, Argon2_id);
    QByteArray encoded(qsizetype(encodedLen), '\0');
    const int rc = argon2id_hash_encoded(kArgonPasses, kArgonMemoryKiB, kArgonLanes, pw.constData(), size_t(pw.size()),
                                         salt.constData(), size_t(salt.size()), kHashBytes, encoded.data(), encodedLen);
    if (rc != ARGON2_OK)
        throw std::runtime_error(argon2_error_message(rc));
    // Reads up to the first zero byte, so the unused end of the buffer stays out of the stored
    // text.
    return QString::fromLatin1(encoded.constData());
}

bool verifyPassword(const QString &password, const QString &encoded)
{
    // Turns away empty text and other hash formats before Argon2 parses anything.
    if (!encoded.startsWith(QLatin1String("$argon2id$")))
        return false;
    const QByteArray pw = password.toUtf8();
    const QByteArray enc = encoded.toLatin1();
    // Cost and salt are read from the encoded text, so hashes made earlier still verify after the
    // cost constants above change.
    return argon2id_verify(enc.constData(), pw.constData(), size_t(pw.size())) == ARGON2_OK;
}

// The signature covers the encoded text, not the JSON, so verifyJwt can recompute it from the
// parts as received without serialising anything again.
QString signJwt(const Json &claims, const QByteArray &key)
{
    const QByteArray head = b64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = b64url(QByteArray::fromStdString(claims.dump()));
    const QByteArray signingInput = head + '.' + body;
    return QString::fromLatin1(signingInput + '.' + b64url(hmacSha256(key, signingInput)));
}

std::optional<Json> verifyJwt(const QString &token, const QByteArray &key)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    // The size cap bounds the decoding and hashing spent on one token.
    if (parts.size() != 3 || token.size() > 4096)
        return std::nullopt;
    // Strict decoding: a character outside the URL alphabet makes the result false instead of
    // being skipped.
    const auto decode = [](const QByteArray &part) {
        return QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                        QByteArray::AbortOnBase64DecodingErrors);
    };
    const auto signature = decode(parts[2]);
    // The signature is checked before the header and claims are parsed, so the JSON parser sees
    // only text signed with this key.
    const QByteArray expected = hmacSha256(key, parts[0] + '.' + parts[1]);
    // The sizes must be compared first, because CRYPTO_memcmp reads the full expected length from
    // both buffers. It takes the same time wherever they differ, so timing does not show how much
    // matched.
    if (!signature || signature.decoded.size() != expected.size() ||
        CRYPTO_memcmp(signature.decoded.constData(), expected.constData(), size_t(expected.size())) != 0)
        return std::nullopt;
    const auto header = decode(parts[0]);
    const auto payload = decode(parts[1]);
    if (!header || !payload)
        return std::nullopt;
    const Json h = Json::parse(header.decoded.toStdString(), nullptr, false);
    // HMAC-SHA-256 is used whatever the header names, and a header naming another algorithm, such
    // as "none", is refused.
    if (!h.is_object() || h.value("alg", std::string()) != "HS256")
        return std::nullopt;
    Json claims = Json::parse(payload.decoded.toStdString(), nullptr, false);
    // Callers can read both claims without testing their types: an "exp" of 1.5 or "123" is
    // refused here.
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer() ||
        !claims.contains("sub") || !claims["sub"].is_string())
        return std::nullopt;
    return claims;
}

Certificate makeSelfSigned(const QString &commonName)
{
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    X509 *x509 = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(x509, 2);
    const QByteArray serial = randomBytes(8);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(serial.constData()), int(serial.size()), nullptr);
    // Clearing the top bit of the 64 keeps the DER integer within 8 bytes; with it set, a leading
    // zero byte would be needed to keep the number positive.
    BN_clear_bit(bn, 63);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x509));
    BN_free(bn);
    // Starts an hour in the past, so a client whose clock is slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    // 3650 days are 315,360,000 seconds, which fits even where long has 32 bits.
    X509_gmtime_adj(X509_getm_notAfter(x509), long(kCertificateDays * 24 * 3600));
    X509_set_pubkey(x509, pkey);
    // Points into the certificate, so it is filled in place and not freed separately.
    X509_NAME *name = X509_get_subject_name(x509);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1,
                               -1, 0);
    // Issuer equal to subject is what marks it as self-signed. The name is copied, so it must be
    // complete by now.
    X509_set_issuer_name(x509, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
    // Clients match the address they dialled against the alternative names, so both the loopback
    // address and localhost are listed.
    for (const auto &[nid, value] :
         {std::pair{NID_basic_constraints, "CA:FALSE"}, std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
          std::pair{NID_ext_key_usage, "serverAuth"}}) {
        if (X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
            // The certificate takes its own copy, so the extension is freed here.
            X509_add_ext(x509, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    // Must follow every other change, since the signature covers all the fields set above.
    X509_sign(x509, pkey, EVP_sha256());
    const auto toPem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        // The data belongs to the BIO, so it is copied before the BIO is freed.
        QByteArray pem(data, int(len));
        BIO_free(bio);
        return pem;
    };
    const QByteArray certPem = toPem([&](BIO *b) { PEM_write_bio_X509(b, x509); });
    // With no cipher given the key is written unencrypted; here the PEM only carries it in memory
    // from OpenSSL to the Qt key.
    const QByteArray keyPem =
        toPem([&](BIO *b) { PEM_write_bio_PrivateKey(b, pkey, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(x509);
    EVP_PKEY_free(pkey);
    return {QSslCertificate(certPem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}

} // namespace localsvc::crypto
