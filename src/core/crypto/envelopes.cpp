/*
 * Converts message, file, wrap and backup envelopes and public identities between structs and
 * bytes, and builds the additional data bound to sealed content. The base64 readers decode first
 * and pass the bytes to the matching byte parser, while the writers serialise and then encode.
 * Integers are big-endian and fields sit at fixed offsets without separators, so each writer, its
 * parser and the length constants must change together. Nothing here encrypts or verifies a tag,
 * and no state is kept between calls.
 */
#include "core/crypto/envelopes.h"

#include "core/crypto/primitives.h"

namespace crypto {

namespace {

// Shared by the envelopes and their additional data, so a new value makes these parsers refuse
// stored envelopes and changes the additional data too. The identity blob uses the same version
// byte.
constexpr char kVersion = 1;
constexpr char kAlg = 1;
constexpr int kMessageHeaderBytes = 2 + 4 + kMessageSaltBytes; // 30
constexpr int kFileHeaderBytes = 2 + kMessageSaltBytes;        // 26

// The casts keep the low eight bits of each shift: epoch 258 becomes 00 00 01 02.
void appendU32(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void appendU16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8)).append(char(value));
}

// The caller guarantees four bytes from `at`. Going through quint8 matters where char is signed: a
// byte of 0xFF would otherwise widen to 0xFFFFFFFF and overwrite the higher bytes in the OR.
quint32 readU32(const QByteArray &bytes, int at)
{
    const auto b = [&](int i) { return quint32(quint8(bytes.at(at + i))); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

quint16 readU16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes.at(at)) << 8 | quint8(bytes.at(at + 1)));
}

QString num(qsizetype value)
{
    return QString::number(value);
}

// Byte 0 and byte 1 of an envelope, each refused with its own text.
void checkHeader(const QByteArray &bytes, const char *versionText, const char *algText)
{
    // Reads bytes 0 and 1 unguarded, so callers check the length first. The quint8 cast makes a
    // refused 0xFF show as 255, not -1.
    if (bytes.at(0) != kVersion)
        throw EnvelopeException(QString::fromLatin1(versionText) + num(quint8(bytes.at(0))));
    if (bytes.at(1) != kAlg)
        throw EnvelopeException(QString::fromLatin1(algText) + num(quint8(bytes.at(1))));
}

void checkExactLength(const QByteArray &bytes, const char *what, int want)
{
    if (bytes.size() != want)
        throw EnvelopeException(QString::fromLatin1(what) + num(bytes.size()) + QStringLiteral(" bytes, want ") +
                                num(want));
}

QByteArray decodeOr(const QString &text, const char *failure)
{
    std::optional<QByteArray> bytes = strictBase64(text);
    if (!bytes)
        throw EnvelopeException(QString::fromLatin1(failure));
    return *bytes;
}

QString encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Dashes are dropped wherever they stand, and upper and lower case digits give the same bytes.
QByteArray uuidToBytes(const QString &id)
{
    QString hex = id;
    hex.remove(QLatin1Char('-'));
    bool hexOnly = hex.size() == 32;
    for (QChar c : hex)
        hexOnly = hexOnly && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    // QByteArray::fromHex skips characters that aren't hexadecimal, so without this test a bad id
    // would come out short and shift every field after it in the additional data.
    if (!hexOnly)
        throw EnvelopeException(QStringLiteral("not a UUID: ") + id);
    return QByteArray::fromHex(hex.toLatin1());
}

QByteArray messageAad(const QString &conversationId, quint32 epoch, const QString &senderId)
{
    // The 12-byte label, 2 header bytes, two 16-byte ids and the 4-byte epoch make 50. Opening
    // needs the same bytes as sealing, so order and widths are part of the format; a malformed id
    // throws from here.
    QByteArray out("vebrin/dm/v1");
    out.append(kVersion).append(kAlg).append(uuidToBytes(conversationId)).append(uuidToBytes(senderId));
    appendU32(out, epoch);
    return out;
}

QByteArray fileAad()
{
    // Holds no id or other per-file value, so it is the same for every file.
    return QByteArray("vebrin/file/v1").append(kVersion).append(kAlg);
}

QByteArray wrapAad(const QString &conversationId, const QByteArray &ephemeralPublic, quint32 epoch,
                   const QByteArray &recipientPublic, const QString &recipientId, const QByteArray &senderPublic,
                   const QString &senderId)
{
    // The byte order differs from the parameter order: epoch, then sender id and key, recipient id
    // and key, and last the ephemeral key. The keys go in without a length check, so each must be
    // 32 bytes to reach 167, and swapped arguments of the same type still compile.
    QByteArray out("vebrin/convkey/v1");
    out.append(kVersion).append(kAlg).append(uuidToBytes(conversationId));
    appendU32(out, epoch);
    out.append(uuidToBytes(senderId)).append(senderPublic);
    out.append(uuidToBytes(recipientId)).append(recipientPublic);
    out.append(ephemeralPublic);
    return out;
}

QByteArray backupAad(quint16 iterations, quint32 memoryKib, quint8 parallelism)
{
    QByteArray out("vebrin/backup/v1");
    // From here on the bytes match the first nine of BackupEnvelope::toBytes: memory comes before
    // iterations although the parameters run the other way.
    out.append(kVersion).append(kAlg);
    appendU32(out, memoryKib);
    appendU16(out, iterations);
    out.append(char(parallelism));
    return out;
}

MessageEnvelope MessageEnvelope::fromBytes(const QByteArray &bytes)
{
    // At least one sealed byte must follow the header: 30 bytes are refused, 31 pass.
    if (bytes.size() < kMessageHeaderBytes + 1)
        throw EnvelopeException(QStringLiteral("message envelope too short"));
    checkHeader(bytes, "unsupported envelope version ", "unsupported alg ");
    return {readU32(bytes, 2), bytes.mid(6, kMessageSaltBytes), bytes.mid(kMessageHeaderBytes)};
}

MessageEnvelope MessageEnvelope::fromBase64(const QString &text)
{
    return fromBytes(decodeOr(text, "content_enc is not valid base64"));
}

QByteArray MessageEnvelope::toBytes() const
{
    QByteArray out;
    out.reserve(kMessageHeaderBytes + sealed.size());
    out.append(kVersion).append(kAlg);
    appendU32(out, epoch);
    // The salt is written as it stands. It must be 24 bytes, or fromBytes will split salt and
    // sealed at the wrong place.
    return out.append(salt).append(sealed);
}

QString MessageEnvelope::toBase64() const
{
    return encode(toBytes());
}

FileEnvelope FileEnvelope::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() < kFileHeaderBytes + 1)
        throw EnvelopeException(QStringLiteral("file envelope too short"));
    checkHeader(bytes, "unsupported file version ", "unsupported file alg ");
    return {bytes.mid(2, kMessageSaltBytes), bytes.mid(kFileHeaderBytes)};
}

QByteArray FileEnvelope::toBytes() const
{
    QByteArray out;
    out.reserve(kFileHeaderBytes + sealed.size());
    return out.append(kVersion).append(kAlg).append(salt).append(sealed);
}

WrapEnvelope WrapEnvelope::fromBytes(const QByteArray &bytes)
{
    checkExactLength(bytes, "wrap envelope is ", kWrapEnvelopeBytes);
    checkHeader(bytes, "unsupported wrap version ", "unsupported wrap alg ");
    // Key at 2 to 33, salt at 34 to 49, sealed from 50; the exact length of 98 leaves 48 bytes for
    // the last.
    return {bytes.mid(2, 32), bytes.mid(34, kWrapSaltBytes), bytes.mid(50)};
}

WrapEnvelope WrapEnvelope::fromBase64(const QString &text)
{
    return fromBytes(decodeOr(text, "wrapped_key is not valid base64"));
}

QByteArray WrapEnvelope::toBytes() const
{
    return QByteArray().append(kVersion).append(kAlg).append(ephemeralPublic).append(salt).append(sealed);
}

QString WrapEnvelope::toBase64() const
{
    return encode(toBytes());
}

BackupEnvelope BackupEnvelope::fromBytes(const QByteArray &bytes)
{
    checkExactLength(bytes, "backup envelope is ", kBackupEnvelopeBytes);
    checkHeader(bytes, "unsupported backup version ", "unsupported kdf ");
    // Memory takes bytes 2 to 5, iterations 6 and 7, parallelism 8, salt 9 to 24, and the
    // remaining 48 of the 73 are sealed.
    return {readU32(bytes, 2), readU16(bytes, 6), quint8(bytes.at(8)), bytes.mid(9, 16), bytes.mid(25)};
}

BackupEnvelope BackupEnvelope::fromBase64(const QString &text)
{
    return fromBytes(decodeOr(text, "backup blob is not valid base64"));
}

QByteArray BackupEnvelope::toBytes() const
{
    QByteArray out;
    out.append(kVersion).append(kAlg);
    appendU32(out, memoryKib);
    appendU16(out, iterations);
    return out.append(char(parallelism)).append(salt).append(sealed);
}

QString BackupEnvelope::toBase64() const
{
    return encode(toBytes());
}

PeerIdentity PeerIdentity::fromBytes(const QByteArray &bytes)
{
    checkExactLength(bytes, "identity_pub is ", kIdentityBlobBytes);
    // The blob has a version byte but no algorithm byte, so checkHeader doesn't fit: byte 1
    // already belongs to the X25519 key, and 1 + 32 + 32 gives 65.
    if (bytes.at(0) != kVersion)
        throw EnvelopeException(QStringLiteral("unknown identity_pub prefix ") + num(quint8(bytes.at(0))));
    return {bytes.mid(1, 32), bytes.mid(33, 32)};
}

PeerIdentity PeerIdentity::fromBase64(const QString &text)
{
    return fromBytes(decodeOr(text, "identity_pub is not valid base64"));
}

QByteArray PeerIdentity::toBytes() const
{
    return QByteArray().append(kVersion).append(x25519Public).append(ed25519Public);
}

QString PeerIdentity::toBase64() const
{
    return encode(toBytes());
}

} // namespace crypto
