#pragma once
// Sealing and opening of the three key-sealed envelopes: a direct message's "content_enc" under
// its conversation key, an attachment's bytes under its own file key, and a conversation key
// wrapped to one recipient. Randomness (salts, ephemeral keys) comes from the given source.
#include <QByteArray>
#include <QString>

#include "core/crypto/envelopes.h"
#include "core/crypto/identity.h"
#include "core/crypto/primitives.h"

namespace crypto {

constexpr int kConversationKeyBytes = 32;
constexpr int kFileKeyBytes = 32;

// Raises "conversation key is N bytes, want 32".
QString sealMessage(const QString &conversationId, const SecretBytes &conversationKey, quint32 epoch,
                    const QByteArray &plaintext, const QString &senderId, RandomSource &random = systemRandom());
// Envelope errors, then DecryptionFailure "message" when the seal does not open for this
// conversation, sender and epoch.
QByteArray openMessage(const QString &contentEnc, const QString &conversationId, const SecretBytes &conversationKey,
                       const QString &senderId);
quint32 peekEpoch(const QString &contentEnc);

SecretBytes generateFileKey(RandomSource &random = systemRandom());
// Raise "file key is N bytes, want 32"; the open fails with DecryptionFailure "attachment".
QByteArray sealFile(const QByteArray &bytes, const SecretBytes &fileKey, RandomSource &random = systemRandom());
QByteArray openFile(const QByteArray &envelope, const SecretBytes &fileKey);

// The Base64 wrap envelope of `conversationKey` from `sender` to `recipient`.
QString wrapConversationKey(const SecretBytes &conversationKey, const QString &conversationId, quint32 epoch,
                            const Identity &sender, const QString &senderId, const PeerIdentity &recipient,
                            const QString &recipientId, RandomSource &random = systemRandom());
// Opens a wrap addressed to `own`; DecryptionFailure "conversation key" when it does not open
// (wrong sender key, other conversation or epoch, a small-order ephemeral key).
SecretBytes unwrapConversationKey(const QString &wrapped, const QString &conversationId, quint32 epoch,
                                  const Identity &own, const QString &ownId, const QByteArray &senderX25519,
                                  const QString &senderId);

} // namespace crypto
