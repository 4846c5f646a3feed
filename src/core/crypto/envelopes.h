#pragma once
// The byte layouts that cross installations: the message, file, wrap and backup envelopes and the
// 65-byte identity public blob, their additional data, and their parsers. Parsers check length,
// then byte 0, then byte 1, and raise EnvelopeException with the texts below; nothing is repaired.
#include <QByteArray>
#include <QString>

#include <cstdint>

#include "core/crypto/crypto_errors.h"

namespace crypto {

constexpr int kMessageSaltBytes = 24;
constexpr int kWrapSaltBytes = 16;
constexpr int kWrapEnvelopeBytes = 98;
constexpr int kBackupEnvelopeBytes = 73;
constexpr int kIdentityBlobBytes = 65;

// A conversation or user id as 16 bytes: dashes dropped, then exactly 32 hexadecimal digits.
// Anything else raises "not a UUID: " and the id as given.
QByteArray uuidToBytes(const QString &id);

QByteArray messageAad(const QString &conversationId, quint32 epoch, const QString &senderId); // 50 bytes
QByteArray fileAad();                                                                         // 16 bytes
QByteArray wrapAad(const QString &conversationId, const QByteArray &ephemeralPublic, quint32 epoch,
                   const QByteArray &recipientPublic, const QString &recipientId, const QByteArray &senderPublic,
                   const QString &senderId);                                     // 167 bytes
QByteArray backupAad(quint16 iterations, quint32 memoryKib, quint8 parallelism); // 25 bytes

struct MessageEnvelope
{
    quint32 epoch = 0;
    QByteArray salt;   // 24 bytes
    QByteArray sealed; // ciphertext and tag

    static MessageEnvelope fromBytes(const QByteArray &bytes);
    static MessageEnvelope fromBase64(const QString &text);
    QByteArray toBytes() const;
    QString toBase64() const;
};

struct FileEnvelope
{
    QByteArray salt; // 24 bytes
    QByteArray sealed;

    static FileEnvelope fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
};

struct WrapEnvelope
{
    QByteArray ephemeralPublic; // 32 bytes
    QByteArray salt;            // 16 bytes
    QByteArray sealed;          // 48 bytes

    static WrapEnvelope fromBytes(const QByteArray &bytes);
    static WrapEnvelope fromBase64(const QString &text);
    QByteArray toBytes() const;
    QString toBase64() const;
};

struct BackupEnvelope
{
    quint32 memoryKib = 0;
    quint16 iterations = 0;
    quint8 parallelism = 0;
    QByteArray salt;   // 16 bytes
    QByteArray sealed; // 48 bytes

    static BackupEnvelope fromBytes(const QByteArray &bytes);
    static BackupEnvelope fromBase64(const QString &text);
    QByteArray toBytes() const;
    QString toBase64() const;
};

// A public identity, one's own or a peer's; its byte form is the identity public blob.
struct PeerIdentity
{
    QByteArray x25519Public;  // 32 bytes
    QByteArray ed25519Public; // 32 bytes

    static PeerIdentity fromBytes(const QByteArray &bytes);
    static PeerIdentity fromBase64(const QString &text);
    QByteArray toBytes() const;
    QString toBase64() const;
    bool operator==(const PeerIdentity &) const = default;
};

} // namespace crypto
