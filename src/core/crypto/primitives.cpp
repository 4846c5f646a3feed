/*
 * Wraps OpenSSL and Argon2 behind Qt types: random bytes, hashes, AES-256-GCM, HKDF, X25519,
 * Ed25519 and password stretching. On top sits the recipe used for envelopes: HKDF expands a
 * secret, with salt and associated data, into an AES key and nonce, which then go to the GCM
 * functions. Refused decryptions and key agreements raise the project's own exceptions, while
 * library failures and wrong key sizes elsewhere mostly raise standard ones. Slow Argon2id work
 * can be moved to a worker thread and awaited.
 */
#include "core/crypto/primitives.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <argon2.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace crypto {

namespace {

constexpr int kHkdfRecipeBytes = kAesKeyBytes + kNonceBytes; // 44

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

class SystemRandom final : public RandomSource
{
public:
    void fill(unsigned char *out, std::size_t count) override
    {
        if (count > 0 && RAND_bytes(out, int(count)) != 1)
            throw std::runtime_error("secure random source failed");
    }
};

// These deleters let unique_ptr own the OpenSSL handles, so a throw halfway through a function
// still releases them.
struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct KdfCtxFree
{
    void operator()(EVP_KDF_CTX *ctx) const { EVP_KDF_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;

// Fetched once and kept for the process; holds no per-call state.
EVP_KDF *hkdf()
{
    // Initialised once even when several threads arrive together. A null result is kept as well,
    // so later calls throw too.
    static EVP_KDF *const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        throw std::runtime_error("HKDF is not available");
    return kdf;
}

QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), std::size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length,
                   md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return out;
}

} // namespace

RandomSource &systemRandom()
{
    static SystemRandom source;
    return source;
}

QByteArray randomBytes(int count, RandomSource &source)
{
    // A negative count is treated as zero and yields an empty array.
    QByteArray out(qMax(0, count), '\0');
    source.fill(reinterpret_cast<unsigned char *>(out.data()), std::size_t(out.size()));
    return out;
}

SecretBytes randomSecret(int count, RandomSource &source)
{
    SecretBytes out(std::size_t(qMax(0, count)));
    source.fill(out.data(), out.size());
    return out;
}

void wipe(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // OPENSSL_cleanse is used because a plain memset on a buffer about to die may be optimised
    // away. The length stays as it was. Other arrays that shared the buffer keep their bytes, so
    // wipe the sole owner.
    OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size())); // data() detaches a shared copy
}

QByteArray sha256(const QByteArray &data)
{
    return digest(EVP_sha256(), data);
}

QByteArray sha512(const QByteArray &data)
{
    return digest(EVP_sha512(), data);
}

QByteArray aesGcmSeal(const QByteArray &aad, const SecretBytes &key, const SecretBytes &nonce,
                      const QByteArray &plaintext)
{
    if (key.size() != kAesKeyBytes || nonce.size() != kNonceBytes)
        throw std::invalid_argument("AES-GCM key or nonce of the wrong size");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // The result is the ciphertext, as long as the plaintext, followed by the tag; gcmOpenInto
    // splits it the same way.
    QByteArray out(plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    int length = 0;
    // The order matters: choose the cipher, set the nonce length, then supply key and nonce.
    // Associated data goes in before the plaintext, with a null output pointer because it yields
    // no ciphertext.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
              (aad.isEmpty() || EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(aad), int(aad.size())) == 1);
    int written = 0;
    // With empty plaintext this step is skipped and written stays 0, so the output is the tag
    // alone.
    if (ok && !plaintext.isEmpty()) {
        ok = EVP_EncryptUpdate(ctx.get(), dst, &length, bytes(plaintext), int(plaintext.size())) == 1;
        written = length;
    }
    // The tag can be read only after finalising. GCM pads nothing, so finalising adds no bytes and
    // the tag starts right at plaintext.size().
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), dst + written, &length) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, dst + plaintext.size()) == 1;
    if (!ok)
        throw std::runtime_error("AES-GCM seal failed");
    return out;
}

namespace {

// Decrypts into `out` (sized by the caller to the ciphertext's length); false on any failure.
bool gcmOpenInto(const QByteArray &aad, const SecretBytes &key, const SecretBytes &nonce, const QByteArray &sealed,
                 unsigned char *out)
{
    // Input shorter than a tag is refused first, which keeps cipherLength from going negative.
    if (sealed.size() < kTagBytes || key.size() != kAesKeyBytes || nonce.size() != kNonceBytes)
        return false;
    const int cipherLength = int(sealed.size()) - kTagBytes;
    // Copied because the control call below takes a non-const pointer.
    QByteArray tag = sealed.right(kTagBytes);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The chain stops at the first failing step. The tag must be set before the final call, which
    // compares it. By then `out` already holds unverified plaintext, so a caller must discard it
    // when this returns false.
    return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
           EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
           (aad.isEmpty() || EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(aad), int(aad.size())) == 1) &&
           (cipherLength == 0 || EVP_DecryptUpdate(ctx.get(), out, &length, bytes(sealed), cipherLength) == 1) &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), out + (cipherLength == 0 ? 0 : length), &length) == 1;
}

} // namespace

QByteArray aesGcmOpen(const QByteArray &aad, const QString &label, const SecretBytes &key, const SecretBytes &nonce,
                      const QByteArray &sealed)
{
    // Clamped so that input shorter than a tag gives an empty buffer; gcmOpenInto then refuses it.
    QByteArray out(qMax<qsizetype>(0, sealed.size() - kTagBytes), '\0');
    if (!gcmOpenInto(aad, key, nonce, sealed, reinterpret_cast<unsigned char *>(out.data()))) {
        wipe(out); // no partial plaintext leaves
        throw DecryptionFailure(label);
    }
    return out;
}

SecretBytes aesGcmOpenSecret(const QByteArray &aad, const QString &label, const SecretBytes &key,
                             const SecretBytes &nonce, const QByteArray &sealed)
{
    // Decrypts straight into SecretBytes, so the plaintext never passes through a QByteArray.
    SecretBytes out(std::size_t(qMax<qsizetype>(0, sealed.size() - kTagBytes)));
    if (!gcmOpenInto(aad, key, nonce, sealed, out.data()))
        throw DecryptionFailure(label);
    return out;
}

SecretBytes hkdfSha256(const SecretBytes &ikm, const QByteArray &info, int length, const QByteArray &salt)
{
    KdfCtx ctx(EVP_KDF_CTX_new(hkdf()));
    if (!ctx)
        throw std::runtime_error("HKDF context failed");
    char digestName[] = "SHA256";
    // Gives empty inputs a non-null address to go with their zero length.
    unsigned char empty = 0;
    // Room for digest, key, salt, info and the end marker. The salt is optional, so n tracks the
    // next free slot and the end marker directly follows the last one used.
    OSSL_PARAM params[5];
    int n = 0;
    // Length 0 makes OpenSSL measure the string itself.
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_KEY, ikm.empty() ? &empty : const_cast<unsigned char *>(ikm.data()), ikm.size());
    // Leaving the salt out is HKDF's default case, equivalent to a salt of 32 zero bytes for
    // SHA-256.
    if (!salt.isEmpty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.constData()),
                                                        std::size_t(salt.size()));
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_INFO,
        info.isEmpty() ? static_cast<void *>(&empty) : static_cast<void *>(const_cast<char *>(info.constData())),
        std::size_t(info.size()));
    params[n] = OSSL_PARAM_construct_end();
    SecretBytes out(std::size_t(qMax(0, length)));
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw std::runtime_error("HKDF derive failed");
    return out;
}

X25519Pair::X25519Pair() = default;

X25519Pair::~X25519Pair()
{
    // The pair owns m_key. Freeing null does nothing, so empty and moved-from pairs need no
    // special case.
    EVP_PKEY_free(m_key);
}

X25519Pair::X25519Pair(X25519Pair &&other) noexcept : m_key(other.m_key), m_public(std::move(other.m_public))
{
    // Without this, both pairs would free the same key.
    other.m_key = nullptr;
}

X25519Pair &X25519Pair::operator=(X25519Pair &&other) noexcept
{
    // Assigning a pair to itself would otherwise free the key and then keep the dangling pointer.
    if (this != &other) {
        EVP_PKEY_free(m_key);
        m_key = other.m_key;
        other.m_key = nullptr;
        m_public = std::move(other.m_public);
    }
    return *this;
}

X25519Pair x25519FromSeed(const SecretBytes &scalar)
{
    if (scalar.size() != kX25519Bytes)
        throw std::invalid_argument("X25519 private key of the wrong size");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), scalar.size()));
    QByteArray pub(kX25519Bytes, '\0');
    // Passed in as the buffer's size and set by the call to the number of bytes written, hence the
    // check afterwards.
    std::size_t length = kX25519Bytes;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(pub.data()), &length) != 1 ||
        length != kX25519Bytes)
        throw std::runtime_error("X25519 key failed");
    X25519Pair pair;
    // Ownership passes to the pair only now; on the throw above, the unique_ptr still frees the
    // key.
    pair.m_key = key.release();
    pair.m_public = pub;
    return pair;
}

SecretBytes x25519Agree(const X25519Pair &pair, const QByteArray &peerPublic)
{
    // One message for every refusal, whether the pair is empty, the peer key has the wrong length
    // or the derivation fails.
    const auto refused = [] { return EnvelopeException(QStringLiteral("X25519 agreement failed")); };
    if (pair.isNull() || peerPublic.size() != kX25519Bytes)
        throw refused();
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublic), kX25519Bytes));
    PkeyCtx ctx(EVP_PKEY_CTX_new(pair.m_key, nullptr));
    SecretBytes secret(kX25519Bytes);
    std::size_t length = secret.size();
    // An all-zero result arises from low-order peer points. It would be the same whatever the own
    // private key is, so it is refused.
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != kX25519Bytes || secret.isAllZero())
        throw refused();
    return secret;
}

QByteArray ed25519PublicKeyFromSeed(const SecretBytes &seed)
{
    if (seed.size() != kEd25519Bytes)
        throw std::invalid_argument("Ed25519 seed of the wrong size");
    // The private key object exists just long enough to compute the public half and is freed on
    // return.
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    QByteArray pub(kEd25519Bytes, '\0');
    std::size_t length = kEd25519Bytes;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(pub.data()), &length) != 1 ||
        length != kEd25519Bytes)
        throw std::runtime_error("Ed25519 key failed");
    return pub;
}

SecretBytes argon2id(int iterations, int memoryKib, int parallelism, const SecretBytes &password,
                     const QByteArray &salt, const QByteArray &secret, const QByteArray &associatedData)
{
    SecretBytes out(32);
    // argon2_context wants non-const pointers; calling data() on these copies detaches them, so
    // the caller's arrays are not exposed to writes.
    QByteArray saltCopy = salt;
    QByteArray secretCopy = secret;
    QByteArray adCopy = associatedData;
    argon2_context context{};
    context.out = out.data();
    context.outlen = uint32_t(out.size());
    context.pwd = const_cast<uint8_t *>(password.data());
    context.pwdlen = uint32_t(password.size());
    context.salt = reinterpret_cast<uint8_t *>(saltCopy.data());
    context.saltlen = uint32_t(saltCopy.size());
    context.secret = secretCopy.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(secretCopy.data());
    context.secretlen = uint32_t(secretCopy.size());
    context.ad = adCopy.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(adCopy.data());
    context.adlen = uint32_t(adCopy.size());
    context.t_cost = uint32_t(iterations);
    context.m_cost = uint32_t(memoryKib);
    context.lanes = uint32_t(parallelism);
    // One thread per lane, so parallelism sets both the result and the number of threads used.
    context.threads = uint32_t(parallelism);
    context.version = ARGON2_VERSION_13;
    // The default flags do not ask Argon2 to clear the password, which here is the caller's const
    // buffer seen through a const_cast.
    context.flags = ARGON2_DEFAULT_FLAGS;
    const int rc = argon2_ctx(&context, Argon2_id);
    // Placed before the result check so that it also happens when the derivation failed.
    wipe(secretCopy);
    if (rc != ARGON2_OK)
        throw std::runtime_error(std::string("Argon2id failed: ") + argon2_error_message(rc));
    return out;
}

// The parameters are taken by value because the coroutine suspends while the worker runs. The
// shared pointer keeps the password alive until both sides have let go.
QCoro::Task<SecretBytes> argon2idOffThread(int iterations, int memoryKib, int parallelism,
                                           std::shared_ptr<const SecretBytes> password, QByteArray salt)
{
    // The worker gets its own copies and sends back only the result.
    auto job = QtConcurrent::run([iterations, memoryKib, parallelism, password, salt]() {
        return std::make_shared<SecretBytes>(argon2id(iterations, memoryKib, parallelism, *password, salt));
    });
    // The future hands over a pointer, so the derived key is moved out rather than duplicated on
    // the way back.
    const std::shared_ptr<SecretBytes> result = co_await job;
    co_return std::move(*result);
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    // Only the content comparison takes the same time wherever a difference lies; unequal lengths
    // return at once.
    if (a.size() != b.size())
        return false;
    // Collects differing bits without an early exit: 'a' against 'c' is 0x61 ^ 0x63 = 0x02, which
    // stays set whatever follows.
    char16_t acc = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        acc |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return acc == 0;
}

namespace {

struct KeyAndNonce
{
    SecretBytes key;
    SecretBytes nonce;
};

// The associated data doubles as the HKDF info. The 44 output bytes split into key (0 to 31) and
// nonce (32 to 43), so no nonce needs storing. The same secret, salt and associated data always
// give the same key and nonce, so a caller must not seal two different plaintexts with one such
// set; a new random salt each time prevents it.
KeyAndNonce recipeKeys(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt)
{
    const SecretBytes okm = hkdfSha256(ikm, aad, kHkdfRecipeBytes, salt);
    return {okm.slice(0, kAesKeyBytes), okm.slice(kAesKeyBytes, kNonceBytes)};
}

} // namespace

QByteArray sealWithRecipe(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt,
                          const QByteArray &plaintext)
{
    const KeyAndNonce keys = recipeKeys(ikm, aad, salt);
    return aesGcmSeal(aad, keys.key, keys.nonce, plaintext);
}

QByteArray openWithRecipe(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt,
                          const QByteArray &sealed, const QString &label)
{
    // Secret, associated data and salt must equal those used for sealing; a change in one of them
    // leads to DecryptionFailure with this label.
    const KeyAndNonce keys = recipeKeys(ikm, aad, salt);
    return aesGcmOpen(aad, label, keys.key, keys.nonce, sealed);
}

SecretBytes openSecretWithRecipe(const SecretBytes &ikm, const QByteArray &aad, const QByteArray &salt,
                                 const QByteArray &sealed, const QString &label)
{
    const KeyAndNonce keys = recipeKeys(ikm, aad, salt);
    return aesGcmOpenSecret(aad, label, keys.key, keys.nonce, sealed);
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    // Requires full padding: "QQ" is refused, "QQ==" is not. Empty text passes and gives an empty
    // array, not nullopt.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    // toLatin1 replaces characters it cannot represent, so comparing the round trip catches them.
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again rejects a second spelling of the same bytes: "QR==" decodes to the single
    // byte 0x41, whose encoding is "QQ==".
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return decoded.decoded;
}

QString userNamespace(const QString &userId)
{
    // The first 16 hex digits stand for 8 bytes of the hash. The fixed length and hex alphabet
    // suit it for use inside preference keys, and changing either would orphan entries already
    // stored.
    return QString::fromLatin1(sha256(userId.toUtf8()).toHex().left(16));
}

} // namespace crypto
