// Arbitrary bytes as every sealed format the encryption code reads: the message, file, wrap and
// backup envelopes, the identity blob (as bytes and as Base64), identifiers, the opened message
// body, and the openers of messages, files and wraps under fixed keys. A parser may only refuse
// with EnvelopeException, an opener only with DecryptionFailure; whatever parses writes back to the
// same bytes.
#include <cstdlib>

#include "core/crypto/envelopes.h"
#include "core/crypto/identity.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/message_body.h"
#include "core/crypto/sealing.h"
#include "fuzz_e2ee_support.h"

namespace {

using namespace crypto;

const QString kConv = QStringLiteral("d3c2b1a0-9f8e-4d7c-8b6a-5f4e3d2c1b0a");
const QString kSender = QStringLiteral("6f1d2c3b-4a59-4e68-8b7a-9c0d1e2f3a4b");

template <typename F> void refusesCleanly(F step)
{
    try {
        step();
    } catch (const EnvelopeException &) {
    } catch (const DecryptionFailure &) {
    }
}

template <typename T> void roundTrips(const QByteArray &bytes)
{
    refusesCleanly([&] {
        if (T::fromBytes(bytes).toBytes() != bytes)
            std::abort();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const SecretBytes key = SecretBytes::fromByteArray(QByteArray(32, '\x5a'));
    static const Identity own = Identity::fromSeed(SecretBytes::fromByteArray(QByteArray(32, 'o')));
    static const Identity sender = Identity::fromSeed(SecretBytes::fromByteArray(QByteArray(32, 's')));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromLatin1(bytes);

    roundTrips<MessageEnvelope>(bytes);
    roundTrips<FileEnvelope>(bytes);
    roundTrips<WrapEnvelope>(bytes);
    roundTrips<BackupEnvelope>(bytes);
    roundTrips<PeerIdentity>(bytes);
    refusesCleanly([&] { (void)MessageEnvelope::fromBase64(text); });
    refusesCleanly([&] { (void)WrapEnvelope::fromBase64(text); });
    refusesCleanly([&] { (void)PeerIdentity::fromBase64(text); });
    refusesCleanly([&] {
        const BackupEnvelope backup = BackupEnvelope::fromBase64(text);
        (void)backupParamsAllowed({backup.memoryKib, backup.iterations, backup.parallelism});
    });
    refusesCleanly([&] {
        if (uuidToBytes(QString::fromUtf8(bytes)).size() != 16)
            std::abort();
    });
    refusesCleanly([&] { (void)openMessage(text, kConv, key, kSender); });
    refusesCleanly([&] { (void)openMessage(QString::fromLatin1(bytes.toBase64()), kConv, key, kSender); });
    refusesCleanly([&] { (void)openFile(bytes, key); });
    refusesCleanly([&] {
        const MessageBody body = MessageBody::fromBytes(bytes, QStringLiteral("c-1"));
        if (MessageBody::fromBytes(body.toBytes()).toBytes() != body.toBytes())
            std::abort(); // what was read writes back the same
    });
    refusesCleanly([&] {
        (void)unwrapConversationKey(QString::fromLatin1(bytes.toBase64()), kConv, 1, own, kSender,
                                    sender.x25519().publicKey(), kSender);
    });
    return 0;
}
