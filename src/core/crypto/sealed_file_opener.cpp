/*
 * Decodes a file key from text and hands it to openFile, which checks its length.
 */
#include "core/crypto/sealed_file_opener.h"

#include "core/crypto/sealing.h"

namespace crypto {

QByteArray openSealedFile(const QByteArray &envelope, const QString &fileKeyBase64)
{
    std::optional<QByteArray> raw = strictBase64(fileKeyBase64);
    if (!raw)
        throw EnvelopeException(QStringLiteral("file key is not Base64"));
    const SecretBytes key = SecretBytes::fromByteArray(*raw);
    // The decoded array does not wipe itself as SecretBytes does.
    wipe(*raw);
    return openFile(envelope, key);
}

} // namespace crypto
