#pragma once
// The identity backup: the seed sealed under a key that Argon2id derives from the normalised
// recovery phrase, uploaded as the backup envelope's Base64. Argon2id runs on a worker thread.
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/crypto/primitives.h"

namespace crypto {

struct BackupParams
{
    quint32 memoryKib = 32768;
    quint16 iterations = 3;
    quint8 parallelism = 1;
};

// Parameters a backup may carry: 8 to 1024 MiB, 1 to 16 passes, 1 to 8 lanes. Others are refused
// with "backup parameters out of range" before any derivation, so a hostile blob cannot make the
// device spend gigabytes or minutes.
bool backupParamsAllowed(const BackupParams &params);

// Argon2id(normalised phrase as the password, salt, params) to 32 bytes, on a worker.
QCoro::Task<SecretBytes> deriveBackupKey(QString phrase, QByteArray salt, BackupParams params);

// Raises "seed is N bytes, want 32".
QCoro::Task<QString> wrapIdentitySeed(QString phrase, SecretBytes seed, RandomSource *random = nullptr,
                                      BackupParams params = {});
// Raises the backup envelope's parse errors, "backup parameters out of range", and
// DecryptionFailure "identity backup" for a wrong phrase.
QCoro::Task<SecretBytes> unwrapIdentitySeed(QString blob, QString phrase);

// The restore path's reading of a stored backup: never raises. A blob that does not parse (or asks
// for parameters out of range) is `unavailable` and logged; a phrase that does not open it is
// `wrongPhrase`.
struct BackupOpening
{
    enum class Kind { opened, wrongPhrase, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<SecretBytes> seed; // with opened
};
QCoro::Task<BackupOpening> openBackup(QString blob, QString phrase);

} // namespace crypto
