/*
 * Seals an identity seed under a key stretched from the recovery phrase, and opens it again. Both
 * directions go through deriveBackupKey and then rebuild the same associated data from the
 * Argon2id parameters, which travel in the envelope beside the salt. Wrapping draws a new salt,
 * while unwrapping takes salt and parameters from the blob. openBackup runs the unwrapping and
 * turns its exceptions into a result kind for the caller.
 */
#include "core/base/caught.h"
#include "core/crypto/identity_backup.h"

#include <memory>

#include "core/base/log_safe.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/envelopes.h"
#include "core/crypto/identity.h"
#include "core/crypto/recovery_phrase.h"

namespace crypto {

namespace {

// In KiB: 8192 up to 1048576. The default of 32768 KiB (32 MiB) lies inside these bounds.
constexpr quint32 kMinMemoryKib = 8 * 1024;
constexpr quint32 kMaxMemoryKib = 1024 * 1024;
constexpr quint16 kMaxIterations = 16;
constexpr quint8 kMaxLanes = 8;
const auto kBackupLabel = QStringLiteral("identity backup");

} // namespace

bool backupParamsAllowed(const BackupParams &params)
{
    return params.memoryKib >= kMinMemoryKib && params.memoryKib <= kMaxMemoryKib && params.iterations >= 1 &&
           params.iterations <= kMaxIterations && params.parallelism >= 1 && params.parallelism <= kMaxLanes;
}

QCoro::Task<SecretBytes> deriveBackupKey(QString phrase, QByteArray salt, BackupParams params)
{
    // Both wrapping and unwrapping pass through this check. The upper memory bound also means that
    // memoryKib fits the int that argon2idOffThread takes.
    if (!backupParamsAllowed(params))
        throw EnvelopeException(QStringLiteral("backup parameters out of range"));
    QByteArray password = normalizePhrase(phrase).toLatin1();
    // Held by shared pointer so the worker thread can keep the password alive for as long as it
    // reads it; the intermediate Latin-1 buffer is wiped right after.
    auto secret = std::make_shared<const SecretBytes>(SecretBytes::fromByteArray(password));
    wipe(password);
    auto deriving = argon2idOffThread(params.iterations, int(params.memoryKib), params.parallelism, secret, salt);
    co_return co_await std::move(deriving);
}

QCoro::Task<QString> wrapIdentitySeed(QString phrase, SecretBytes seed, RandomSource *random, BackupParams params)
{
    if (seed.size() != kSeedBytes)
        throw EnvelopeException(QStringLiteral("seed is ") + QString::number(seed.size()) +
                                QStringLiteral(" bytes, want ") + QString::number(kSeedBytes));
    const QByteArray salt = randomBytes(kWrapSaltBytes, random ? *random : systemRandom());
    auto deriving = deriveBackupKey(phrase, salt, params);
    const SecretBytes key = co_await std::move(deriving);
    // The argument order here (iterations, memory, lanes) differs from the field order of
    // BackupEnvelope (memory, iterations, lanes). unwrapIdentitySeed must build identical bytes,
    // or the derived keys differ and the blob does not open.
    const QByteArray aad = backupAad(params.iterations, params.memoryKib, params.parallelism);
    // sealWithRecipe takes a plain QByteArray, so the seed leaves SecretBytes briefly and this
    // copy is wiped after sealing.
    QByteArray plain = seed.exposeCopy();
    const QByteArray sealed = sealWithRecipe(key, aad, salt, plain);
    wipe(plain);
    co_return BackupEnvelope{params.memoryKib, params.iterations, params.parallelism, salt, sealed}.toBase64();
}

QCoro::Task<SecretBytes> unwrapIdentitySeed(QString blob, QString phrase)
{
    const BackupEnvelope envelope = BackupEnvelope::fromBase64(blob);
    const BackupParams params{envelope.memoryKib, envelope.iterations, envelope.parallelism};
    auto deriving = deriveBackupKey(phrase, envelope.salt, params);
    const SecretBytes key = co_await std::move(deriving);
    const QByteArray aad = backupAad(params.iterations, params.memoryKib, params.parallelism);
    SecretBytes seed = openSecretWithRecipe(key, aad, envelope.salt, envelope.sealed, kBackupLabel);
    // A successful open proves that key and data match, not that the content has the length of a
    // seed, so the size is checked separately.
    if (seed.size() != kSeedBytes)
        throw EnvelopeException(QStringLiteral("seed is ") + QString::number(seed.size()) +
                                QStringLiteral(" bytes, want ") + QString::number(kSeedBytes));
    co_return seed;
}

namespace {

// What a failed open means for the restore path; a blob that cannot be read is logged.
BackupOpening::Kind failureKind(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DecryptionFailure &) {
        // Returns without logging. A failed tag check looks the same for a wrong phrase and for
        // altered sealed data, so both end up here.
        return BackupOpening::Kind::wrongPhrase;
    } catch (const EnvelopeException &e) {
        e2eeLog(QStringLiteral("identity backup unreadable: ") + e.message);
    } catch (const std::exception &e) {
        e2eeLog(QStringLiteral("identity backup could not be opened: ") + logsafe::text(QString::fromUtf8(e.what())));
    }
    // Reached after either logging handler.
    return BackupOpening::Kind::unavailable;
}

} // namespace

QCoro::Task<BackupOpening> openBackup(QString blob, QString phrase)
{
    // The lambda captures by reference; blob and phrase live in this coroutine's frame, which
    // lasts across the await.
    auto opening = caught([&] { return unwrapIdentitySeed(blob, phrase); });
    Caught<SecretBytes> opened = co_await std::move(opening);
    BackupOpening result;
    result.seed = std::move(opened.value);
    result.kind = opened.error ? failureKind(opened.error) : BackupOpening::Kind::opened;
    co_return result;
}

} // namespace crypto
