// Known answers of the primitives, the fixture's vectors, and the envelopes' refusals.
#include <QtTest>

#include "await.h"
#include "core/crypto/identity.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/recovery_phrase.h"
#include "core/crypto/safety_number.h"
#include "core/crypto/sealing.h"
#include "fixed_random.h"
#include "fixtures.h"
#include "log_capture.h"
#include "test_registry.h"
#include "vectors.h"

using namespace crypto;
using e2eetest::hexOf;
using e2eetest::textOf;

namespace {

// Secret inputs below are built through this helper because the crypto functions take keys, seeds,
// nonces and entropy as SecretBytes, while the fixtures and the literals here are plain
// QByteArray.
SecretBytes secret(const QByteArray &bytes)
{
    return SecretBytes::fromByteArray(bytes);
}

// The text an operation fails with: "EnvelopeException: ...", "DecryptionFailure: ..." or "ok".
template <typename F> QString outcome(F operation)
{
    // Catches just the two failure types the crypto layer is expected to raise; an exception of
    // another type leaves the helper and fails the test. The operation's return value is dropped,
    // so "ok" means that it returned, not that its result was right.
    try {
        operation();
        return QStringLiteral("ok");
    } catch (const EnvelopeException &e) {
        return e.toString();
    } catch (const DecryptionFailure &e) {
        return e.toString();
    }
}

// Takes the bytes by value, so the caller's copy stays intact and a loop can damage one position
// at a time. XOR with 0x01 changes the byte whatever its value (0x01 becomes 0x00, 0x00 becomes
// 0x01), so the result differs from the input. The index must lie inside the array.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes.at(at) ^ 0x01);
    return bytes;
}

// Has to be the conversation the fixture's message and wrap were sealed for, since
// opensTheFixturesEnvelopes opens them with it. kOtherConv differs in the last hex digit alone, so
// a refusal there shows that the whole id counts.
const QString kCoreConv = QStringLiteral("d3c2b1a0-9f8e-4d7c-8b6a-5f4e3d2c1b0a");
const QString kOtherConv = QStringLiteral("d3c2b1a0-9f8e-4d7c-8b6a-5f4e3d2c1b0b");
// Besides being sender and recipient ids, these two strings are keys into the fixture's "expected"
// object, where each user's seed is looked up. Changing one means changing the fixture too.
const QString kAlice = QStringLiteral("6f1d2c3b-4a59-4e68-8b7a-9c0d1e2f3a4b");
const QString kBob = QStringLiteral("0a1b2c3d-4e5f-4061-8273-8495a6b7c8d9");

// Gives the same identity on each run for the same fill character, and different identities for
// different ones, so tests can name their parties by a letter.
Identity coreIdentityOf(char fill)
{
    return Identity::fromSeed(secret(QByteArray(32, fill)));
}

} // namespace

// Checks the primitives against published or fixed answers before the envelope tests build on
// them. A failed QCOMPARE returns from the slot, so the first wrong vector hides the later ones of
// that slot.
class TestCryptoKnownAnswers : public QObject
{
    Q_OBJECT
    Json kat_; // loaded once; the tests iterate over its members in place

private slots:
    // Qt Test runs initTestCase before the test slots, so kat_ is filled by the time they read it.
    void initTestCase() { kat_ = e2eetest::fixture("known_answers.json"); }
    void hkdf()
    {
        for (const Json &c : kat_["hkdf"]) {
            const SecretBytes okm =
                hkdfSha256(secret(hexOf(c["ikm"])), hexOf(c["info"]), c["length"].get<int>(), hexOf(c["salt"]));
            QCOMPARE(okm.exposeCopy().toHex(), QByteArray::fromStdString(c["okm"].get<std::string>()));
        }
    }

    void x25519()
    {
        for (const Json &c : kat_["x25519"]) {
            const X25519Pair pair = x25519FromSeed(secret(hexOf(c["scalar"])));
            QCOMPARE(x25519Agree(pair, hexOf(c["u"])).exposeCopy().toHex(),
                     QByteArray::fromStdString(c["out"].get<std::string>()));
        }
        // The public half needs vectors of its own: the agreement above depends on the scalar and
        // the peer's u, so it would still pass with a wrongly computed public key.
        for (const Json &c : kat_["x25519_public"])
            QCOMPARE(x25519FromSeed(secret(hexOf(c["scalar"]))).publicKey().toHex(),
                     QByteArray::fromStdString(c["public"].get<std::string>()));
        // A small-order peer key gives the all-zero agreement, which is refused.
        const X25519Pair pair = x25519FromSeed(secret(QByteArray(32, '\x11')));
        QCOMPARE(outcome([&] { x25519Agree(pair, QByteArray(32, '\0')); }),
                 QStringLiteral("EnvelopeException: X25519 agreement failed"));
    }

    void ed25519()
    {
        for (const Json &c : kat_["ed25519"])
            QCOMPARE(ed25519PublicKeyFromSeed(secret(hexOf(c["seed"]))).toHex(),
                     QByteArray::fromStdString(c["public"].get<std::string>()));
    }

    void aesGcm()
    {
        for (const Json &c : kat_["aes_gcm"]) {
            // The sealed form is the ciphertext with the tag appended, with no separate tag
            // output; that is why the expected value joins the two fixture fields. The argument
            // order is associated data, key, nonce, plaintext.
            const QByteArray sealed =
                aesGcmSeal(hexOf(c["aad"]), secret(hexOf(c["key"])), secret(hexOf(c["nonce"])), hexOf(c["plaintext"]));
            QCOMPARE(sealed.toHex(),
                     QByteArray::fromStdString(c["ciphertext"].get<std::string>() + c["tag"].get<std::string>()));
            // The second argument is a label that ends up in the text of a DecryptionFailure; it
            // plays no part in a successful opening.
            QCOMPARE(aesGcmOpen(hexOf(c["aad"]), QStringLiteral("kat"), secret(hexOf(c["key"])),
                                secret(hexOf(c["nonce"])), sealed),
                     hexOf(c["plaintext"]));
        }
    }

    void argon2idRfc9106()
    {
        for (const Json &c : kat_["argon2id"]) {
            // The cost arguments go passes, memory, lanes here, whereas the backup parameters
            // further down go memory, passes, lanes. Swapping the first two would compile, as both
            // are integers.
            const SecretBytes tag =
                argon2id(c["t"].get<int>(), c["m"].get<int>(), c["p"].get<int>(), secret(hexOf(c["password"])),
                         hexOf(c["salt"]), hexOf(c["secret"]), hexOf(c["ad"]));
            QCOMPARE(tag.exposeCopy().toHex(), QByteArray::fromStdString(c["tag"].get<std::string>()));
        }
    }

    void bip39()
    {
        // Loaded before the first conversion because both directions map between word positions
        // and words of the installed list.
        loadWordlist();
        for (const Json &c : kat_["bip39"]) {
            QCOMPARE(entropyToPhrase(secret(hexOf(c["entropy"]))), textOf(c["phrase"]));
            const PhraseValidation back = validatePhrase(textOf(c["phrase"]));
            // Checked before the entropy is dereferenced: QVERIFY returns on failure, so the next
            // line does not read an empty optional.
            QVERIFY(!back.error);
            QCOMPARE(back.entropy->exposeCopy(), hexOf(c["entropy"]));
        }
    }

    void recipeEdges()
    {
        const SecretBytes key = secret(QByteArray(32, '\x42'));
        const SecretBytes nonce = secret(QByteArray(12, '\x24'));
        // With nothing to encrypt, the output is the 16-byte tag alone, and it still authenticates
        // the associated data. Cutting it to 15 bytes leaves less than a tag, which must be
        // reported as a decryption failure like other damage.
        const QByteArray empty = aesGcmSeal("aad", key, nonce, {});
        QCOMPARE(empty.size(), 16);
        QCOMPARE(aesGcmOpen("aad", QStringLiteral("message"), key, nonce, empty), QByteArray());
        QCOMPARE(outcome([&] { aesGcmOpen("aad", QStringLiteral("message"), key, nonce, empty.left(15)); }),
                 QStringLiteral("DecryptionFailure: message"));
        // An empty label leaves out the colon as well, so the text is the bare exception name.
        QCOMPARE(outcome([&] { aesGcmOpen("aad", QString(), key, nonce, empty.left(15)); }),
                 QStringLiteral("DecryptionFailure"));
        QCOMPARE(randomBytes(0), QByteArray());
        // An empty salt is RFC 5869's default: HashLen zero bytes.
        QVERIFY(hkdfSha256(key, "info", 44) == hkdfSha256(key, "info", 44, QByteArray(32, '\0')));
        // Two empty strings count as equal. The unequal pairs cover a difference in the last
        // character and a length mismatch where the shorter string is a prefix of the longer,
        // which a comparison over the common length would miss.
        QVERIFY(constantTimeEquals(QString(), QString()));
        QVERIFY(!constantTimeEquals(QStringLiteral("0101"), QStringLiteral("0100")));
        QVERIFY(!constantTimeEquals(QStringLiteral("01"), QStringLiteral("010")));
    }
};

// Ties the whole derivation chain to stored bytes: one test rebuilds the outputs from the inputs,
// the other opens the stored outputs. A change to a derivation or layout that stays consistent
// with itself would pass a round trip but fails here.
class TestE2eeVectors : public QObject
{
    Q_OBJECT
private slots:
    // Every derivation and envelope from the fixture's fixed inputs, byte for byte.
    void rebuildsEveryVector()
    {
        const Json vectors = e2eetest::fixture("vectors.json");
        const Json built = testsupport::await(e2eetest::buildVectors(vectors["inputs"]));
        // Compares key by key so that a failure names the vector that differs. The loop cannot
        // notice an extra built entry, so the size comparison after it completes the check that
        // both sides hold the same set.
        for (auto it = vectors["expected"].begin(); it != vectors["expected"].end(); ++it)
            QVERIFY2(built[it.key()] == it.value(), it.key().c_str());
        QCOMPARE(built.size(), vectors["expected"].size());
    }

    // The fixture's envelopes open to what was sealed.
    void opensTheFixturesEnvelopes()
    {
        const Json vectors = e2eetest::fixture("vectors.json");
        const Json &in = vectors["inputs"];
        const Json &out = vectors["expected"];
        const SecretBytes key = secret(hexOf(in["conversation"]["key"]));
        QCOMPARE(openMessage(textOf(out["message"]), kCoreConv, key, kAlice),
                 QByteArray::fromStdString(in["message"]["plaintext"].get<std::string>()));
        // The epoch is read from the envelope without a key, which lets a caller find out which
        // conversation key it needs before opening the message.
        QCOMPARE(peekEpoch(textOf(out["message"])), 7u);
        QCOMPARE(openFile(hexOf(out["file"]), secret(hexOf(in["file"]["key"]))), hexOf(in["file"]["plaintext"]));
        // The seeds come from the expected half of the fixture, as they are derived values there
        // and not inputs.
        const Identity bob = Identity::fromSeed(secret(hexOf(out[kBob.toStdString()]["seed"])));
        const Identity alice = Identity::fromSeed(secret(hexOf(out[kAlice.toStdString()]["seed"])));
        // The recipient needs its full identity, while the sender is represented by its X25519
        // public key. The conversation, epoch and both user ids must equal those used when
        // wrapping; wrapSeals shows the refusals.
        QVERIFY(unwrapConversationKey(textOf(out["wrap"]), kCoreConv, 7, bob, kBob, alice.x25519().publicKey(), kAlice) ==
                key);
        // Upper case and trailing blanks imitate a phrase typed by hand. It must still give the
        // same backup key, so the phrase has to be normalised before the key is derived from it.
        const QString phrase = textOf(out[kAlice.toStdString()]["phrase"]).toUpper() + QStringLiteral("  \n");
        QCOMPARE(testsupport::await(unwrapIdentitySeed(textOf(out["backup"]), phrase)).exposeCopy(),
                 hexOf(out[kAlice.toStdString()]["seed"]));
    }
};

// Covers refusal at two levels. Malformed bytes or text, wrong sizes and unknown versions raise
// EnvelopeException, while a well-formed envelope that does not authenticate raises
// DecryptionFailure. The exact texts are compared, so rewording a message in the crypto code
// breaks these rows.
class TestEnvelopeRefusals : public QObject
{
    Q_OBJECT
private slots:
    void parsers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The shortest message the parser accepts: version 1, alg 1 and 29 filler bytes.
        // QByteArray(1, 2) means one byte of value 2, so the rows below swap a single header byte
        // and keep the length valid, which lets the version or alg check be reached.
        const QByteArray m31 = QByteArray(1, 1) + QByteArray(1, 1) + QByteArray(29, 'x');
        QTest::newRow("message 30 bytes")
            << "message" << m31.left(30) << "EnvelopeException: message envelope too short";
        // Parsing looks at the layout alone, so filler passes here; whether the content is genuine
        // is decided on opening.
        QTest::newRow("message 31 bytes parses") << "message" << m31 << "ok";
        QTest::newRow("message version") << "message" << QByteArray(1, 2) + m31.mid(1)
                                         << "EnvelopeException: unsupported envelope version 2";
        QTest::newRow("message alg") << "message" << QByteArray(1, 1) + QByteArray(1, 9) + m31.mid(2)
                                     << "EnvelopeException: unsupported alg 9";
        QTest::newRow("file 26 bytes") << "file" << QByteArray(26, 1) << "EnvelopeException: file envelope too short";
        // One version byte and 26 more make 27, the smallest accepted file envelope, so the
        // refusal comes from the version and not from the length. The alg row reaches the same 27
        // as 1 + 1 + 25.
        QTest::newRow("file version") << "file" << QByteArray(1, 0) + QByteArray(26, 1)
                                      << "EnvelopeException: unsupported file version 0";
        QTest::newRow("file alg") << "file" << QByteArray(1, 1) + QByteArray(1, 3) + QByteArray(25, 1)
                                  << "EnvelopeException: unsupported file alg 3";
        QTest::newRow("wrap 97 bytes") << "wrap" << QByteArray(97, 1)
                                       << "EnvelopeException: wrap envelope is 97 bytes, want 98";
        QTest::newRow("wrap version") << "wrap" << QByteArray(1, 2) + QByteArray(97, 1)
                                      << "EnvelopeException: unsupported wrap version 2";
        // Byte 0xFF must be reported as 255. Where char is signed, printing it without converting
        // to unsigned would give -1.
        QTest::newRow("wrap alg") << "wrap" << QByteArray(1, 1) + QByteArray(1, char(255)) + QByteArray(96, 1)
                                  << "EnvelopeException: unsupported wrap alg 255";
        // One byte too many is refused as well: backups, wraps and identities have an exact size,
        // unlike messages and files, which have a minimum.
        QTest::newRow("backup 74 bytes") << "backup" << QByteArray(74, 1)
                                         << "EnvelopeException: backup envelope is 74 bytes, want 73";
        QTest::newRow("backup version") << "backup" << QByteArray(1, 0) + QByteArray(72, 1)
                                        << "EnvelopeException: unsupported backup version 0";
        QTest::newRow("backup kdf") << "backup" << QByteArray(1, 1) + QByteArray(1, 2) + QByteArray(71, 1)
                                    << "EnvelopeException: unsupported kdf 2";
        // 65 bytes are one prefix byte and two 32-byte public keys. The next row keeps that size
        // (1 + 64) and spoils the prefix.
        QTest::newRow("identity 64 bytes")
            << "identity" << QByteArray(64, 1) << "EnvelopeException: identity_pub is 64 bytes, want 65";
        QTest::newRow("identity prefix") << "identity" << QByteArray(1, 0) + QByteArray(64, 1)
                                         << "EnvelopeException: unknown identity_pub prefix 0";
    }
    void parsers()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // The final else stands for "identity", so a new kind added to the table without a branch
        // here would be parsed as a peer identity.
        QCOMPARE(outcome([&] {
                     if (kind == u"message")
                         MessageEnvelope::fromBytes(bytes);
                     else if (kind == u"file")
                         FileEnvelope::fromBytes(bytes);
                     else if (kind == u"wrap")
                         WrapEnvelope::fromBytes(bytes);
                     else if (kind == u"backup")
                         BackupEnvelope::fromBytes(bytes);
                     else
                         PeerIdentity::fromBytes(bytes);
                 }),
                 expected);
    }

    void base64_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // 2 header bytes and 96 others make the 98 bytes a wrap needs. As 98 = 32 * 3 + 2, the
        // Base64 text is 33 * 4 = 132 characters ending in one "=", which is the character
        // chopped(1) removes below.
        const QString valid = QString::fromLatin1((QByteArray(2, 1) + QByteArray(96, 7)).toBase64());
        QTest::newRow("wrap valid") << "wrap" << valid << "ok";
        QTest::newRow("message outside the alphabet") << "message"
                                                      << "AQEA*AAA"
                                                      << "EnvelopeException: content_enc is not valid base64";
        // "-" and "_" belong to the URL-safe alphabet. Just the standard one with "+" and "/" is
        // accepted, so that variant is refused instead of being converted.
        QTest::newRow("message url alphabet") << "message"
                                              << "AQEA-_AA"
                                              << "EnvelopeException: content_enc is not valid base64";
        QTest::newRow("wrap without padding")
            << "wrap" << valid.chopped(1) << "EnvelopeException: wrapped_key is not valid base64";
        QTest::newRow("wrap with a line break")
            << "wrap" << valid.left(8) + "\n" + valid.mid(8) << "EnvelopeException: wrapped_key is not valid base64";
        // "R" is 17, or 010001 in bits; the first two complete the byte 0x01 and the remaining
        // 0001 should be zero. The canonical text is "AQ==". Refusing stray bits means that two
        // different texts cannot stand for the same bytes.
        QTest::newRow("backup stray bits") << "backup"
                                           << "AR=="
                                           << "EnvelopeException: backup blob is not valid base64";
        QTest::newRow("identity blank") << "identity"
                                        << " "
                                        << "EnvelopeException: identity_pub is not valid base64";
        // "AQE=" is valid Base64 for the bytes 01 01, so decoding succeeds and the error comes
        // from the size check that follows it.
        QTest::newRow("decodes then too short") << "wrap"
                                                << "AQE="
                                                << "EnvelopeException: wrap envelope is 2 bytes, want 98";
    }
    void base64()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome([&] {
                     if (kind == u"message")
                         MessageEnvelope::fromBase64(text);
                     else if (kind == u"wrap")
                         WrapEnvelope::fromBase64(text);
                     else if (kind == u"backup")
                         BackupEnvelope::fromBase64(text);
                     else
                         PeerIdentity::fromBase64(text);
                 }),
                 expected);
    }

    void uuids_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // Dashes are dropped wherever they stand and hex case does not matter; what remains must
        // be exactly 32 hex digits. Spellings of one id therefore give the same 16 bytes. Refusals
        // quote the id as it was passed in.
        QTest::newRow("plain") << "0123456789ABCDEF0123456789abcdef"
                               << "0123456789abcdef0123456789abcdef";
        QTest::newRow("dashes anywhere") << "-0123-456789ABCDEF01234567-89abcdef-"
                                         << "0123456789abcdef0123456789abcdef";
        QTest::newRow("short") << "0123"
                               << "EnvelopeException: not a UUID: 0123";
        QTest::newRow("31 digits") << "0123456789ABCDEF0123456789abcde"
                                   << "EnvelopeException: not a UUID: 0123456789ABCDEF0123456789abcde";
        QTest::newRow("not hex") << "0123456789ABCDEF0123456789abcdeg"
                                 << "EnvelopeException: not a UUID: 0123456789ABCDEF0123456789abcdeg";
    }
    void uuids()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QString got;
        const QString failure = outcome([&] { got = QString::fromLatin1(uuidToBytes(id).toHex()); });
        // A successful call is judged by the converted bytes, a failed one by its error text, so
        // one "expected" column serves both.
        QCOMPARE(failure == u"ok" ? got : failure, expected);
    }

    void epochIsUnsigned()
    {
        // The largest 32-bit value has its top bit set; reading the field as signed at some step
        // would not give back 4294967295.
        const MessageEnvelope envelope{0xFFFFFFFFu, QByteArray(24, 's'), QByteArray(16, 't')};
        QCOMPARE(MessageEnvelope::fromBytes(envelope.toBytes()).epoch, 4294967295u);
        QCOMPARE(MessageEnvelope::fromBase64(envelope.toBase64()).toBytes(), envelope.toBytes());
    }

    // Any byte of the salt, ciphertext or tag flipped, any truncation, and the same envelope
    // replayed into another conversation, sender or epoch: none opens.
    void messageSeals()
    {
        const SecretBytes key = secret(QByteArray(32, '\x5a'));
        const QString sealed = sealMessage(kCoreConv, key, 3, "hello", kAlice);
        QCOMPARE(openMessage(sealed, kCoreConv, key, kAlice), QByteArray("hello"));
        const QByteArray bytes = MessageEnvelope::fromBase64(sealed).toBytes();
        const QString refused = QStringLiteral("DecryptionFailure: message");
        // Starts at 2 because a flipped version or alg byte is refused by the parser with a
        // different exception. The epoch is sent in the clear but still authenticated, so altering
        // it fails just like altering the ciphertext.
        for (qsizetype at = 2; at < bytes.size(); ++at) // the epoch, salt, ciphertext and tag
            QCOMPARE(
                outcome([&] { openMessage(QString::fromLatin1(flipped(bytes, at).toBase64()), kCoreConv, key, kAlice); }),
                refused);
        for (qsizetype length = 0; length < bytes.size(); ++length) {
            const QString got =
                outcome([&] { openMessage(QString::fromLatin1(bytes.left(length).toBase64()), kCoreConv, key, kAlice); });
            // Lengths 0 to 30 fall below the parser's minimum. From 31 up to one byte short of the
            // full size the envelope parses, and the authentication has to refuse it.
            QCOMPARE(got, length < 31 ? QStringLiteral("EnvelopeException: message envelope too short") : refused);
        }
        QCOMPARE(outcome([&] { openMessage(sealed, kOtherConv, key, kAlice); }), refused);
        QCOMPARE(outcome([&] { openMessage(sealed, kCoreConv, key, kBob); }), refused);
        // 0x5a and 0x5b differ in the lowest bit of each byte, so this key is close to the right
        // one and must still fail.
        QCOMPARE(outcome([&] { openMessage(sealed, kCoreConv, secret(QByteArray(32, '\x5b')), kAlice); }), refused);
        // A key of the wrong length is a caller error and is refused when sealing, before a
        // message exists.
        QCOMPARE(outcome([&] { sealMessage(kCoreConv, secret(QByteArray(31, 'k')), 3, "x", kAlice); }),
                 QStringLiteral("EnvelopeException: conversation key is 31 bytes, want 32"));
    }

    void fileSeals()
    {
        const SecretBytes key = generateFileKey();
        const QByteArray sealed = sealFile("picture bytes", key);
        QCOMPARE(openFile(sealed, key), QByteArray("picture bytes"));
        // The first two bytes are left out, as in messageSeals, because the parser answers for
        // them. Truncation starts at 27 for the same reason: shorter input is refused as too short
        // before decryption is tried.
        for (qsizetype at = 2; at < sealed.size(); ++at)
            QCOMPARE(outcome([&] { openFile(flipped(sealed, at), key); }),
                     QStringLiteral("DecryptionFailure: attachment"));
        for (qsizetype length = 27; length < sealed.size(); ++length)
            QCOMPARE(outcome([&] { openFile(sealed.left(length), key); }),
                     QStringLiteral("DecryptionFailure: attachment"));
        // 16 bytes would be a valid AES-128 key, so the length has to be checked explicitly to
        // keep files on 32-byte keys.
        QCOMPARE(outcome([&] { openFile(sealed, secret(QByteArray(16, 'k'))); }),
                 QStringLiteral("EnvelopeException: file key is 16 bytes, want 32"));
    }

    // A wrap opens only for its recipient, from its sender, in its conversation and epoch; a
    // small-order ephemeral key opens nothing.
    void wrapSeals()
    {
        const Identity alice = coreIdentityOf('a');
        const Identity bob = coreIdentityOf('b');
        const Identity eve = coreIdentityOf('e');
        const SecretBytes key = secret(QByteArray(32, '\x33'));
        const QString wrapped = wrapConversationKey(key, kCoreConv, 2, alice, kAlice, bob.asPeer(), kBob);
        const QByteArray alicePub = alice.x25519().publicKey();
        QVERIFY(unwrapConversationKey(wrapped, kCoreConv, 2, bob, kBob, alicePub, kAlice) == key);
        const QString refused = QStringLiteral("DecryptionFailure: conversation key");
        const QByteArray bytes = WrapEnvelope::fromBase64(wrapped).toBytes();
        // Covers the ephemeral public key at bytes 2 to 33 as well as what follows it. X25519
        // ignores the top bit of a key's last byte, but the flip touches the lowest bit, so the
        // peer value does change.
        for (qsizetype at = 2; at < bytes.size(); ++at)
            QCOMPARE(outcome([&] {
                         unwrapConversationKey(QString::fromLatin1(flipped(bytes, at).toBase64()), kCoreConv, 2, bob, kBob,
                                               alicePub, kAlice);
                     }),
                     refused);
        QCOMPARE(outcome([&] { unwrapConversationKey(wrapped, kOtherConv, 2, bob, kBob, alicePub, kAlice); }), refused);
        QCOMPARE(outcome([&] { unwrapConversationKey(wrapped, kCoreConv, 3, bob, kBob, alicePub, kAlice); }), refused);
        // The sender's id is still Alice's but the key is Eve's. The wrap is bound to the sender's
        // identity key, so claiming the right id is not enough; the next check does the same on
        // the recipient's side.
        QCOMPARE(
            outcome([&] { unwrapConversationKey(wrapped, kCoreConv, 2, bob, kBob, eve.x25519().publicKey(), kAlice); }),
            refused);
        QCOMPARE(outcome([&] { unwrapConversationKey(wrapped, kCoreConv, 2, eve, kBob, alicePub, kAlice); }), refused);
        // Overwrites the 32 ephemeral bytes in place, keeping the size at 98 so that the envelope
        // still parses. On opening, the failed agreement is reported as a decryption failure, like
        // other bad wraps.
        QByteArray zeroEphemeral = bytes;
        zeroEphemeral.replace(2, 32, QByteArray(32, '\0'));
        QCOMPARE(outcome([&] {
                     unwrapConversationKey(QString::fromLatin1(zeroEphemeral.toBase64()), kCoreConv, 2, bob, kBob, alicePub,
                                           kAlice);
                 }),
                 refused);
        // When wrapping, the same kind of key comes from the chosen recipient and not from a
        // received envelope, and the agreement error is passed on as an EnvelopeException.
        QCOMPARE(outcome([&] {
                     wrapConversationKey(key, kCoreConv, 2, alice, kAlice,
                                         PeerIdentity{QByteArray(32, '\0'), QByteArray(32, '\0')}, kBob);
                 }),
                 QStringLiteral("EnvelopeException: X25519 agreement failed"));
    }
};

// Exercises the validation order and the size limits around the 12-word phrase. The word list is
// shared state in the crypto code, so it is loaded before the first slot runs.
class TestRecoveryPhrase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadWordlist(); }

    void validation_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("expected"); // "ok", an error name, or the unknown words
        // The phrase for 16 zero bytes. The last word carries 7 entropy bits and 4 checksum bits;
        // the checksum here is 3, and "about" is the word at index 3. Ending in "abandon", index
        // 0, therefore gives known words with a bad checksum, as the last row does.
        const QString vector = QStringLiteral(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
        QTest::newRow("vector 1") << vector << "ok";
        QTest::newRow("capitals and blanks")
            << "  ABANDON abandon\tabandon\n\nabandon  abandon abandon abandon abandon abandon abandon Abandon ABOUT \n"
            << "ok";
        QTest::newRow("11 words") << vector.section(u' ', 1) << "wrongLength";
        QTest::newRow("13 words") << vector + " about"
                                  << "wrongLength";
        // The word count is judged first, so an unknown word in a phrase of the wrong length is
        // not reported.
        QTest::newRow("13 words, unknown ones too") << vector + " zzz"
                                                    << "wrongLength";
        // Unknown words come back in the order they were typed, so the expected text joins them
        // with commas in that order.
        QTest::newRow("two unknown, in order")
            << "abandon zebraa abandon abandon abandon abandon abandon abandon abandon qqq abandon about"
            << "zebraa,qqq";
        QTest::newRow("bad checksum")
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon"
            << "badChecksum";
    }
    void validation()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, expected);
        const PhraseValidation result = validatePhrase(phrase);
        QString got = QStringLiteral("ok");
        if (result.error == PhraseError::wrongLength)
            got = QStringLiteral("wrongLength");
        else if (result.error == PhraseError::badChecksum)
            got = QStringLiteral("badChecksum");
        else if (result.error == PhraseError::unknownWord)
            got = result.unknownWords.join(u',');
        QCOMPARE(got, expected);
        // Entropy is present exactly when there is no error, which lets callers test either one.
        QCOMPARE(bool(result.entropy), expected == u"ok");
    }

    void refusals()
    {
        // The count is checked before the installed list is replaced; otherwise a bad list would
        // leave later conversions without their words.
        QCOMPARE(outcome([] { installWordlist(QStringLiteral("one\ntwo\n")); }),
                 QStringLiteral("EnvelopeException: wordlist has 2 words, want 2048"));
        QVERIFY(wordlistLoaded()); // the loaded list stays
        QCOMPARE(outcome([] { entropyToPhrase(secret(QByteArray(15, '\0'))); }),
                 QStringLiteral("EnvelopeException: entropy is 15 bytes, want 16"));
        QCOMPARE(outcome([] { Identity::fromSeed(secret(QByteArray(31, '\0'))); }),
                 QStringLiteral("EnvelopeException: identity seed is 31 bytes, want 32"));
    }

    void generatedPhrasesRoundTrip()
    {
        const auto [entropy, phrase] = generatePhrase();
        QCOMPARE(phrase.split(u' ').size(), 12);
        // Uses fresh entropy on each run, so it covers phrases the fixed vectors do not. If
        // validation failed, value() would throw and fail the test.
        QVERIFY(validatePhrase(phrase).entropy.value() == entropy);
        QCOMPARE(identityFingerprint(coreIdentityOf('z').publicKeyBlob()).size(), 16);
    }
};

// Backups are made here with the lowest cost that is allowed, {8192, 1, 1} for memory in KiB,
// passes and lanes, because Argon2id really runs when one is wrapped or opened.
class TestIdentityBackup : public QObject
{
    Q_OBJECT
private slots:
    void wrongPhraseDoesNotOpen()
    {
        loadWordlist();
        // Both phrases are valid, with correct checksums, so the refusal below comes from the
        // wrong key and not from a malformed phrase.
        const QString phrase = entropyToPhrase(secret(QByteArray(16, '\x07')));
        const QString other = entropyToPhrase(secret(QByteArray(16, '\x08')));
        const QString blob =
            testsupport::await(wrapIdentitySeed(phrase, secret(QByteArray(32, 's')), nullptr, {8192, 1, 1}));
        QCOMPARE(testsupport::await(unwrapIdentitySeed(blob, phrase.toUpper())).exposeCopy(), QByteArray(32, 's'));
        QString failure;
        // await rethrows the operation's exception in the test. If nothing is thrown, failure
        // stays empty and the comparison after the block reports it.
        try {
            testsupport::await(unwrapIdentitySeed(blob, other));
        } catch (const DecryptionFailure &e) {
            failure = e.toString();
        }
        QCOMPARE(failure, QStringLiteral("DecryptionFailure: identity backup"));
    }

    // The restore path's reading never raises: a blob it cannot read is unavailable (and logged),
    // a wrong phrase says so, the right one gives the seed.
    void openingForRestore_data()
    {
        QTest::addColumn<QString>("blob");
        QTest::addColumn<bool>("rightPhrase");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logged");
        // A marker, not a blob: the test body replaces it with a real backup, since wrapping needs
        // the word list and an asynchronous call.
        const QString good = QStringLiteral("good");
        QTest::newRow("opens") << good << true << int(BackupOpening::Kind::opened) << "";
        QTest::newRow("wrong phrase") << good << false << int(BackupOpening::Kind::wrongPhrase) << "";
        QTest::newRow("not base64") << "%%%" << true << int(BackupOpening::Kind::unavailable)
                                    << "[e2ee] identity backup unreadable: backup blob is not valid base64";
        QTest::newRow("truncated") << "AQE=" << true << int(BackupOpening::Kind::unavailable)
                                   << "[e2ee] identity backup unreadable: backup envelope is 2 bytes, want 73";
        // The size is correct, 2 + 4 + 2 + 1 + 16 + 48 = 73 bytes, so parsing succeeds and the
        // parameters are the sole reason to refuse. Taken literally, they would ask for about 4
        // TiB of memory and 65535 passes.
        QTest::newRow("hostile parameters")
            << BackupEnvelope{0xFFFFFFFFu, 0xFFFF, 0xFF, QByteArray(16, 's'), QByteArray(48, 'c')}.toBase64() << true
            << int(BackupOpening::Kind::unavailable)
            << "[e2ee] identity backup unreadable: backup parameters out of range";
    }
    void openingForRestore()
    {
        QFETCH(QString, blob);
        QFETCH(bool, rightPhrase);
        QFETCH(int, kind);
        QFETCH(QString, logged);
        loadWordlist();
        const QString phrase = entropyToPhrase(secret(QByteArray(16, '\x09')));
        if (blob == u"good")
            blob = testsupport::await(wrapIdentitySeed(phrase, secret(QByteArray(32, 'q')), nullptr, {8192, 1, 1}));
        // Created after the backup is wrapped, so that it captures the opening alone.
        testsupport::LogCapture log;
        const BackupOpening opening = testsupport::await(
            openBackup(blob, rightPhrase ? phrase : entropyToPhrase(secret(QByteArray(16, '\x0a')))));
        QCOMPARE(int(opening.kind), kind);
        // A seed accompanies the opened kind and no other, so a caller cannot pick up a seed from
        // a failed restore.
        QCOMPARE(opening.seed.has_value(), kind == int(BackupOpening::Kind::opened));
        if (opening.seed)
            QCOMPARE(opening.seed->exposeCopy(), QByteArray(32, 'q'));
        if (logged.isEmpty()) {
            // A wrong phrase is an ordinary user mistake and must leave no log line about the
            // backup.
            QVERIFY(!log.contains(QStringLiteral("identity backup")));
        } else {
            QVERIFY(log.contains(logged));
            // The log may say why a blob was unreadable but must not reveal the phrase; its first
            // two words are searched for across the captured lines.
            QVERIFY(!log.lines().join(u'\n').contains(phrase.section(u' ', 0, 1)));
        }
    }

    // A blob asking for more (or less) than the device allows is refused before Argon2id runs.
    void parametersOutOfRange_data()
    {
        // The column types must match those in QFETCH, hence the quint16 and quint8 casts in the
        // rows; a plain int would make Qt Test abort on the mismatch.
        QTest::addColumn<quint32>("memoryKib");
        QTest::addColumn<quint16>("iterations");
        QTest::addColumn<quint8>("lanes");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("8 MiB, 1 pass, 1 lane") << 8192u << quint16(1) << quint8(1) << true;
        // The limits are inclusive: 8192 to 1048576 KiB, 1 to 16 passes, 1 to 8 lanes. Each
        // refused row below steps one past a single limit and keeps the other values allowed.
        QTest::newRow("1024 MiB, 16 passes, 8 lanes") << 1048576u << quint16(16) << quint8(8) << true;
        QTest::newRow("under 8 MiB") << 8191u << quint16(1) << quint8(1) << false;
        QTest::newRow("over 1024 MiB") << 1048577u << quint16(1) << quint8(1) << false;
        QTest::newRow("no pass") << 8192u << quint16(0) << quint8(1) << false;
        QTest::newRow("17 passes") << 8192u << quint16(17) << quint8(1) << false;
        QTest::newRow("no lane") << 8192u << quint16(1) << quint8(0) << false;
        QTest::newRow("9 lanes") << 8192u << quint16(1) << quint8(9) << false;
    }
    void parametersOutOfRange()
    {
        QFETCH(quint32, memoryKib);
        QFETCH(quint16, iterations);
        QFETCH(quint8, lanes);
        QFETCH(bool, allowed);
        QCOMPARE(backupParamsAllowed({memoryKib, iterations, lanes}), allowed);
        // Allowed rows stop here, as opening with the upper limits would really use 1 GiB and 16
        // passes.
        if (allowed)
            return;
        const QString blob =
            BackupEnvelope{memoryKib, iterations, lanes, QByteArray(16, 's'), QByteArray(48, 'c')}.toBase64();
        QString failure;
        try {
            // "any words" is not a valid recovery phrase, yet the parameter error is expected, so
            // the range check must come before the phrase can matter.
            testsupport::await(unwrapIdentitySeed(blob, QStringLiteral("any words")));
        } catch (const EnvelopeException &e) {
            failure = e.toString();
        }
        QCOMPARE(failure, QStringLiteral("EnvelopeException: backup parameters out of range"));
    }
};

// Both parties compute the number on their own devices, each with itself listed first, so the
// result must not depend on the order of the arguments.
class TestSafetyNumber : public QObject
{
    Q_OBJECT
private slots:
    void symmetricAndFormatted()
    {
        const PeerIdentity a = coreIdentityOf('a').asPeer();
        const PeerIdentity b = coreIdentityOf('b').asPeer();
        const QString number = safetyNumber(a, kAlice, b, kBob);
        QCOMPARE(number.size(), 60);
        QCOMPARE(safetyNumber(b, kBob, a, kAlice), number);
        QCOMPARE(safetyNumberQrPayload(a, kAlice, b, kBob), safetyNumberQrPayload(b, kBob, a, kAlice));
        QCOMPARE(safetyNumberQrPayload(a, kAlice, b, kBob).size(), 220);
        // Replacing one party's keys while both ids stay the same must change the number; that is
        // how users notice a substituted key.
        QVERIFY(safetyNumber(coreIdentityOf('c').asPeer(), kAlice, b, kBob) != number);
        // User ids go into the payload as UUIDs, so an arbitrary string is refused instead of
        // being included as text.
        QCOMPARE(outcome([&] { safetyNumberQrPayload(a, QStringLiteral("user-1"), b, kBob); }),
                 QStringLiteral("EnvelopeException: not a UUID: user-1"));
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("expected");
        // Digits are grouped in fives and an incomplete last group is left out: "1234567" gives
        // "12345" without "67". Input of the normal length, 60 digits, divides evenly and loses
        // nothing.
        QTest::newRow("seven") << "1234567"
                               << "12345";
        QTest::newRow("ten") << "0123456789"
                             << "01234 56789";
        QTest::newRow("none") << ""
                              << "";
    }
    void formatting()
    {
        QFETCH(QString, digits);
        QFETCH(QString, expected);
        QCOMPARE(formatSafetyNumber(digits), expected);
        const QString sixty = formatSafetyNumber(QString(60, u'7'));
        // 60 digits make 12 groups of five, with 11 spaces between them and none at the ends.
        QCOMPARE(sixty.count(u' '), 11);
    }
};

VEBRIN_TEST(TestCryptoKnownAnswers)
VEBRIN_TEST(TestE2eeVectors)
VEBRIN_TEST(TestEnvelopeRefusals)
VEBRIN_TEST(TestRecoveryPhrase)
VEBRIN_TEST(TestIdentityBackup)
VEBRIN_TEST(TestSafetyNumber)
#include "crypto_core_test.moc"
