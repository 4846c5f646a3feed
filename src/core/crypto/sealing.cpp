/*
 * Seals messages, files and conversation keys by building the additional data, drawing a new salt
 * and running the shared recipe, then packs the result into an envelope; opening parses the
 * envelope and rebuilds the same inputs. Messages and files use their key directly as input key
 * material, while a wrapped conversation key gets its material from two X25519 agreements. Any
 * difference in ids, epoch or key order between the two sides makes the open fail.
 */
#include "core/crypto/sealing.h"

#include <algorithm>

namespace crypto {

namespace {

const auto kMessageLabel = QStringLiteral("message");
const auto kAttachmentLabel = QStringLiteral("attachment");
const auto kConversationKeyLabel = QStringLiteral("conversation key");

void checkKey(const SecretBytes &key, const char *what)
{
    // The caller's text starts the message, so a short file key reads "file key is 31 bytes, want
    // 32".
    if (key.size() != kConversationKeyBytes)
        throw EnvelopeException(QString::fromLatin1(what) + QString::number(key.size()) +
                                QStringLiteral(" bytes, want ") + QString::number(kConversationKeyBytes));
}

// The two agreements, in order, as one 64-byte input key material; both halves wiped on the way.
SecretBytes joined(SecretBytes first, SecretBytes second)
{
    // The size is fixed before copying, so the buffer never grows and leaves no unwiped piece of
    // the secret behind.
    SecretBytes out(first.size() + second.size());
    std::copy(first.data(), first.data() + first.size(), out.data());
    std::copy(second.data(), second.data() + second.size(), out.data() + first.size());
    return out;
}

} // namespace

QString sealMessage(const QString &conversationId, const SecretBytes &conversationKey, quint32 epoch,
                    const QByteArray &plaintext, const QString &senderId, RandomSource &random)
{
    checkKey(conversationKey, "conversation key is ");
    const QByteArray aad = messageAad(conversationId, epoch, senderId);
    // Key and nonce both derive from the salt, so a new one per message keeps AES-GCM from
    // repeating a nonce under the same key.
    const QByteArray salt = randomBytes(kMessageSaltBytes, random);
    return MessageEnvelope{epoch, salt, sealWithRecipe(conversationKey, aad, salt, plaintext)}.toBase64();
}

QByteArray openMessage(const QString &contentEnc, const QString &conversationId, const SecretBytes &conversationKey,
                       const QString &senderId)
{
    const MessageEnvelope envelope = MessageEnvelope::fromBase64(contentEnc);
    // The epoch comes from the envelope itself, but it is part of the additional data, so a
    // changed epoch fails to open.
    const QByteArray aad = messageAad(conversationId, envelope.epoch, senderId);
    return openWithRecipe(conversationKey, aad, envelope.salt, envelope.sealed, kMessageLabel);
}

quint32 peekEpoch(const QString &contentEnc)
{
    // Only parses the envelope; the epoch is not authenticated until openMessage succeeds with it.
    return MessageEnvelope::fromBase64(contentEnc).epoch;
}

SecretBytes generateFileKey(RandomSource &random)
{
    return randomSecret(kFileKeyBytes, random);
}

QByteArray sealFile(const QByteArray &bytes, const SecretBytes &fileKey, RandomSource &random)
{
    checkKey(fileKey, "file key is ");
    const QByteArray salt = randomBytes(kMessageSaltBytes, random);
    return FileEnvelope{salt, sealWithRecipe(fileKey, fileAad(), salt, bytes)}.toBytes();
}

QByteArray openFile(const QByteArray &envelope, const SecretBytes &fileKey)
{
    // Checked before parsing, so a key of the wrong length is reported even when the envelope is
    // malformed too.
    checkKey(fileKey, "file key is ");
    const FileEnvelope parsed = FileEnvelope::fromBytes(envelope);
    return openWithRecipe(fileKey, fileAad(), parsed.salt, parsed.sealed, kAttachmentLabel);
}

QString wrapConversationKey(const SecretBytes &conversationKey, const QString &conversationId, quint32 epoch,
                            const Identity &sender, const QString &senderId, const PeerIdentity &recipient,
                            const QString &recipientId, RandomSource &random)
{
    checkKey(conversationKey, "conversation key is ");
    const X25519Pair ephemeral = x25519FromSeed(randomSecret(kX25519Bytes, random));
    // The first agreement uses a key pair made for this wrap alone, the second ties the wrap to
    // the sender's lasting key. unwrapConversationKey has to join them in the same order, or the
    // derived key differs.
    const SecretBytes ikm =
        joined(x25519Agree(ephemeral, recipient.x25519Public), x25519Agree(sender.x25519(), recipient.x25519Public));
    const QByteArray salt = randomBytes(kWrapSaltBytes, random);
    // Binds the wrap to its conversation, epoch, both ids and all three public keys, so it cannot
    // be passed off under other ones.
    const QByteArray aad = wrapAad(conversationId, ephemeral.publicKey(), epoch, recipient.x25519Public, recipientId,
                                   sender.x25519().publicKey(), senderId);
    // The recipe takes a plain byte array, so the key is exposed for this one call and overwritten
    // right after it.
    QByteArray plain = conversationKey.exposeCopy();
    const QByteArray sealed = sealWithRecipe(ikm, aad, salt, plain);
    wipe(plain);
    return WrapEnvelope{ephemeral.publicKey(), salt, sealed}.toBase64();
}

SecretBytes unwrapConversationKey(const QString &wrapped, const QString &conversationId, quint32 epoch,
                                  const Identity &own, const QString &ownId, const QByteArray &senderX25519,
                                  const QString &senderId)
{
    const WrapEnvelope envelope = WrapEnvelope::fromBase64(wrapped);
    const QByteArray aad = wrapAad(conversationId, envelope.ephemeralPublic, epoch, own.x25519().publicKey(), ownId,
                                   senderX25519, senderId);
    SecretBytes ikm;
    // Parsing stays outside the try, so a malformed envelope keeps its own error, while a failed
    // agreement, a peer key of the wrong size included, looks to the caller like a wrap that does
    // not open.
    try {
        ikm = joined(x25519Agree(own.x25519(), envelope.ephemeralPublic), x25519Agree(own.x25519(), senderX25519));
    } catch (const EnvelopeException &) {
        throw DecryptionFailure(kConversationKeyLabel); // a small-order key opens nothing
    }
    SecretBytes key = openSecretWithRecipe(ikm, aad, envelope.salt, envelope.sealed, kConversationKeyLabel);
    // A wrap can open correctly and still hold something that is not a 32-byte key; it is refused
    // in the same way.
    if (key.size() != kConversationKeyBytes)
        throw DecryptionFailure(kConversationKeyLabel);
    return key;
}

} // namespace crypto
