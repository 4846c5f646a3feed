#pragma once
// The sealing primitives every part of the encryption code uses instead of calling OpenSSL or
// libargon2 directly: AES-256-GCM, HKDF-SHA-256, X25519, Ed25519, SHA-256/512, Argon2id, the secure
// random source, and the one recipe (salt, HKDF to key and nonce, AES-GCM with the same additional
// data) that seals and opens every envelope. All of it is synchronous and cheap except Argon2id,
// which runs on a worker thread (`argon2idOffThread`).
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "core/crypto/crypto_errors.h"
#include "core/crypto/secret_bytes.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace crypto {

constexpr int kAesKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kX25519Bytes = 32;
constexpr int kEd25519Bytes = 32;

// Where sealing draws its salts, ephemeral keys and fresh secrets from. The system source reads
// OpenSSL's RAND_bytes; tests pass a source that hands out fixed bytes.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void fill(unsigned char *out, std::size_t count) = 0;
};
RandomSource &systemRandom();

// n bytes from the source (an empty array for 0).
QByteArray randomBytes(int count, RandomSource &source = systemRandom());
SecretBytes randomSecret(int count, RandomSource &source = systemRandom());

// Overwrites every byte of `bytes` in place (detaching a shared copy first, which is then the
// caller's to drop).
void wipe(QByteArray &bytes);

QByteArray sha256(const QByteArray &data);
QByteArray sha512(const QByteArray &data);

// Ciphertext followed by the 16-byte tag.
QByteArray aesGcmSeal(const QByteArray &aad, const SecretBytes &key, const SecretBytes &nonce,
                      const QByteArray &plaintext);
// Raises DecryptionFailure(label) on any failure, input shorter than the tag included.
QByteArray aesGcmOpen(const QByteArray &aad, const QString &label, const SecretBytes &key, const SecretBytes &nonce,
                      const QByteArray &sealed);
// An opened plaintext that is itself secret (a wrapped key, a backed-up seed).
SecretBytes aesGcmOpenSecret(const QByteArray &aad, const QString &label, const SecretBytes &key,
                             const SecretBytes &nonce, const QByteArray &sealed);

// HKDF-SHA-256 (RFC 5869); an empty salt is the RFC's default salt.
SecretBytes hkdfSha256(const SecretBytes &ikm, const QByteArray &info, int length, const QByteArray &salt = {});

// An X25519 key pair made from a 32-byte private scalar (clamped as RFC 7748 prescribes); the
// private part stays inside OpenSSL.
class X25519Pair
{
public:
    X25519Pair();
    ~X25519Pair();
    X25519Pair(X25519Pair &&) noexcept;
    X25519Pair &operator=(X25519Pair &&) noexcept;
    X25519Pair(const X25519Pair &) = delete;
    X25519Pair &operator=(const X25519Pair &) = delete;

    bool isNull() const { return !m_key; }
    const QByteArray &publicKey() const { return m_public; }

private:
    friend X25519Pair x25519FromSeed(const SecretBytes &scalar);
    friend SecretBytes x25519Agree(const X25519Pair &pair, const QByteArray &peerPublic);
    EVP_PKEY *m_key = nullptr;
    QByteArray m_public;
};
X25519Pair x25519FromSeed(const SecretBytes &scalar);
// The 32-byte shared secret. A peer key of the wrong size or an agreement that comes out all zero
// (a small-order peer key) raises EnvelopeException "X25519 agreement failed".
SecretBytes x25519Agree(const X25519Pair &pair, const QByteArray &peerPublic);

QByteArray ed25519PublicKeyFromSeed(const SecretBytes &seed);

// Argon2id v0x13 (RFC 9106), 32 bytes out; the backup passes no secret and no associated data.
// CPU-heavy: call it from a worker, never on the UI thread.
SecretBytes argon2id(int iterations, int memoryKib, int parallelism, const SecretBytes &password,
                     const QByteArray &salt, const QByteArray &secret = {}, const QByteArray &associatedData = {});
// The same on a QtConcurrent worker, awaited.
QCoro::Task<SecretBytes> argon2idOffThread(int iterations, int memoryKib, int parallelism,
                                           std::shared_ptr<const SecretBytes> password, QByteArray salt);

// Equal texts, in a time that does not depend on where they first differ.
bool constantTimeEquals(const QString &a, const QString &b);

// The sealing recipe: HKDF-SHA-256(ikm, info = aad, salt) to 44 bytes, the first 32 the AES key and
// the last 12 the nonce, then AES-256-GCM with aad as the additional data.
QByteArray sealWithRecipe(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt,
                          const QByteArray &plaintext);
QByteArray openWithRecipe(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt,
                          const QByteArray &sealed, const QString &label);
SecretBytes openSecretWithRecipe(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt,
                                 const QByteArray &sealed, const QString &label);

// Standard Base64 with padding, refused (nullopt) when anything but the canonical encoding of some
// bytes: other characters, white space, missing padding or stray bits.
std::optional<QByteArray> strictBase64(const QString &text);

// The per-user storage namespace: the first 16 lower-case hexadecimal digits of SHA-256 of the
// user id in UTF-8.
QString userNamespace(const QString &userId);

} // namespace crypto
