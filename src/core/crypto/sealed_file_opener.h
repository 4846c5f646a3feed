#pragma once
// What the attachment cache plugs in to open a downloaded sealed file: the file envelope and the
// file key as the sealed message body carries it ("fk", Base64 of 32 bytes). The cache also
// empties itself through E2eeService::addLockHook.
#include <QByteArray>
#include <QString>

namespace crypto {

// The plain bytes. Raises EnvelopeException for a key that is not strict Base64 of 32 bytes or a
// malformed envelope, and DecryptionFailure "attachment" for one that does not open.
QByteArray openSealedFile(const QByteArray &envelope, const QString &fileKeyBase64);

} // namespace crypto
