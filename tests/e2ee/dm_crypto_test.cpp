// Opening direct messages: every way a sealed message fails shows as its state with its
// placeholder while the rest of the page opens, keys or an identity that arrive later open it on
// the next pass, and the cache of opened messages.
#include <QtTest>

#include "await.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/message_body.h"
#include "core/crypto/sealed_file_opener.h"
#include "core/services/caps.h"
#include "e2ee_peer.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;

// Each test seals bodies itself and hands them to DmCrypto as rows parsed from JSON, then compares
// state, content and attachment. The key store gets its epoch keys through the scripted peer, so a
// message opens only if the letter and epoch it was sealed with match a row served there. The one
// holder is shared by the store and DmCrypto, which is why locking it in a test takes effect on
// the next open. Session, holder, store and opener are built in that order before each test and
// taken down in reverse.
Q_DECLARE_METATYPE(EncState)

namespace {

// Both the sealed body and the row carry this client id by default, so the two agree unless a case
// changes one side.
const QString kCid = QStringLiteral("9a9a9a9a-0000-4000-8000-000000000009");
const QString kOtherConvDmCrypto = QStringLiteral("c0c0c0c0-0000-4000-8000-000000000002");

// The defaults match the row made by message() and the key served by openEpochs, so a failing case
// changes one argument. Epoch and key letter are independent: a good epoch 2 message needs both 2
// and '2'.
QString sealBody(const MessageBody &body, quint32 epoch = 1, const QString &conversation = kConv,
                 const QString &sender = kPeer, char key = '1')
{
    return sealMessage(conversation, keyOf(key), epoch, body.toBytes(), sender);
}

MessageBody body(const QString &text, const QString &cid = kCid)
{
    MessageBody b;
    b.cid = cid;
    b.ts = 1;
    b.t = text;
    return b;
}

// Builds the row around a sealed body. An optional left as nullopt omits its field altogether,
// which is a different case from a field holding another value.
DmMessage message(const QString &contentEnc, const QString &id = QStringLiteral("m1"),
                  std::optional<QString> cid = kCid, std::optional<QString> attachmentKey = std::nullopt)
{
    Json json{{"id", id},
              {"conversation_id", kConv},
              {"sender_id", kPeer},
              {"content", ""},
              {"created_at", "2026-01-01T00:00:00Z"}};
    // isNull, not isEmpty: QString() leaves the field out while "" writes it empty, and
    // plainMessagesPassUnchanged needs both forms.
    if (!contentEnc.isNull())
        json["content_enc"] = contentEnc;
    if (cid)
        json["client_msg_id"] = *cid;
    if (attachmentKey)
        json["attachment_key"] = *attachmentKey;
    return DmMessage::fromJson(json);
}

// The object key k is what the opener compares with the row's attachment_key; nullopt makes a body
// that names no object.
MessageBody withAttachment(const QString &text, const QString &mime, std::optional<QString> k)
{
    MessageBody b = body(text);
    AttachmentRef::Parts parts;
    parts.k = k;
    parts.m = mime;
    parts.n = QStringLiteral("f");
    // The file key travels as Base64 of 32 raw bytes, the form openSealedFile takes.
    parts.fk = QString::fromLatin1(QByteArray(32, 'f').toBase64());
    b.att = AttachmentRef(parts);
    return b;
}

} // namespace

class TestDmCrypto : public QObject, private E2eePeer
{
    Q_OBJECT

    FakeHolder holder;
    // Declared before crypto, which is built on it, so that crypto is also destroyed first.
    std::unique_ptr<ConversationKeyStore> keys;
    std::unique_ptr<DmCrypto> crypto;

    // Epoch 1 of kConv opens with key '1' (and, when asked, epoch 2 with key '2').
    void openEpochs(bool second = false)
    {
        // The own identity both wraps and receives the key. It is dereferenced here, so the holder
        // must not be locked when this runs.
        QList<Json> mine{row(1, keyOf('1'), *holder.id, kOwn, *holder.id)};
        if (second)
            mine.append(row(2, keyOf('2'), *holder.id, kOwn, *holder.id));
        // The peer's record is served too, since prepare is asked about kPeer as well as the
        // conversation.
        peer->route("GET", "/keys/users",
                    Reply::json(200, users({record(kOwn, "k-own", holder.id->publicKeyBase64()),
                                            record(kPeer, "k-peer", blobOf('b'))})));
        peer->route("GET", keysPath(), Reply::json(200, rows(mine)));
        // A second call in one test follows an earlier prepare of the same conversation, so what
        // the store has for it is invalidated before the new rows are fetched.
        keys->invalidate(kConv);
        QCOMPARE(await(keys->prepare(kConv, true, false, kPeer)).kind, ConvKeyState::Kind::ready);
    }

private slots:
    // Qt Test runs this before every data row as well, so no row sees keys or cached messages of
    // the one before.
    void init()
    {
        QVERIFY(startSignedIn());
        // Undoes any lock left by an earlier test, and must come before the openEpochs call, which
        // needs an identity.
        holder = FakeHolder();
        // The first callback keeps a plain pointer to the app and the store uses the session's
        // services, so the store must not outlive the session.
        keys = std::make_unique<ConversationKeyStore>(
            [app = &fx->app()] { return caps::e2ee(app->mode()); }, e2ee().keysApi(), e2ee().identityPins(),
            fx->app().preferences(), fx->app().clock(), holder, [] { return std::optional<QString>(kOwn); });
        crypto = std::make_unique<DmCrypto>(holder, *keys);
        openEpochs();
    }
    void cleanup()
    {
        // Users go before what they use: the opener, then the key store, then the session beneath
        // both.
        crypto.reset();
        keys.reset();
        stopPeerSession();
    }

    void plainMessagesPassUnchanged_data()
    {
        QTest::addColumn<QString>("contentEnc");
        QTest::newRow("none") << QString();
        QTest::newRow("empty") << QStringLiteral("");
    }
    void plainMessagesPassUnchanged()
    {
        QFETCH(QString, contentEnc);
        // message() writes an empty content, so the row is turned back into JSON to give it a
        // text. Without one, a lost content would look the same as an untouched one.
        Json json = message(contentEnc).toJson();
        json["content"] = "hello";
        const DmMessage plain = DmMessage::fromJson(json);
        const DmMessage opened = crypto->open(plain);
        QCOMPARE(opened.encState(), EncState::plaintext);
        QCOMPARE(opened.content(), QStringLiteral("hello"));
    }

    void opens_data()
    {
        QTest::addColumn<QString>("contentEnc");
        QTest::addColumn<QString>("rowCid"); // "-" for a row without one
        QTest::addColumn<QString>("attachmentKey");
        QTest::addColumn<EncState>("state");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("attached");
        const QString failed = QStringLiteral("This message could not be decrypted");
        // The shared row builder; attached defaults to false because failures must show no
        // attachment, even where the sealed body has one.
        const auto add = [](const char *tag, const QString &enc, const QString &cid, const QString &attKey,
                            EncState state, const QString &content, bool attached = false) {
            QTest::newRow(tag) << enc << cid << attKey << state << content << attached;
        };
        add("sealed text", sealBody(body("hi")), kCid, "", EncState::ok, "hi");
        add("not base64", "%%%", kCid, "", EncState::failed, failed);
        // Valid Base64 of only 10 bytes, so it gets past decoding and is refused for its length.
        add("too short", QString::fromLatin1(QByteArray(10, 1).toBase64()), kCid, "", EncState::failed, failed);
        // The store has epoch 1 only. A missing key gives noKey and not failed, because the key
        // may still arrive.
        add("epoch without a key", sealBody(body("hi"), 9), kCid, "", EncState::noKey,
            "Encrypted message. No key for it on this device yet.");
        // Key and epoch are right here; only the conversation sealed into the envelope differs
        // from the row's, and that alone must stop it. The next row does the same with the sender.
        add("copied from another conversation", sealBody(body("hi"), 1, kOtherConvDmCrypto), kCid, "", EncState::failed,
            failed);
        add("attributed to another sender", sealBody(body("hi"), 1, kConv, kThird), kCid, "", EncState::failed, failed);
        // Claims epoch 1, for which a key exists, but was sealed with '2', so it fails in
        // decryption and is not reported as noKey.
        add("wrong key", sealBody(body("hi"), 1, kConv, kPeer, '2'), kCid, "", EncState::failed, failed);
        // This one decrypts, and is refused because the id inside differs from the row's. The two
        // rows after it show that the check applies only when both sides have an id.
        add("cid differs", sealBody(body("hi", QStringLiteral("other"))), kCid, "", EncState::failed, failed);
        add("empty cid passes", sealBody(body("hi", QString())), kCid, "", EncState::ok, "hi");
        add("row without cid passes", sealBody(body("hi", QStringLiteral("other"))), "-", "", EncState::ok, "hi");
        // Sealed correctly, so decryption succeeds and the failure comes from reading the body.
        add("body not JSON", sealMessage(kConv, keyOf('1'), 1, "not json", kPeer), kCid, "", EncState::failed, failed);
        // The body names object "a" while the row points at "b", so the whole message fails, text
        // included.
        add("attachment of another object", sealBody(withAttachment("x", "image/png", QStringLiteral("a"))), kCid, "b",
            EncState::failed, failed);
        // With no k in the body there is nothing to compare with the row's "b", and the attachment
        // is kept.
        add("attachment without k", sealBody(withAttachment("x", "image/png", std::nullopt)), kCid, "b", EncState::ok,
            "x", true);
        // An empty text is replaced by a label chosen from the MIME type: video/mp4 gives [Video],
        // and image/gif below gives [Image].
        add("video without text", sealBody(withAttachment("", "video/mp4", QStringLiteral("a"))), kCid, "a",
            EncState::ok, "[Video]", true);
        add("gif without text", sealBody(withAttachment("", "image/gif", QStringLiteral("a"))), kCid, "a", EncState::ok,
            "[Image]", true);
    }
    void opens()
    {
        QFETCH(QString, contentEnc);
        QFETCH(QString, rowCid);
        QFETCH(QString, attachmentKey);
        QFETCH(EncState, state);
        QFETCH(QString, content);
        QFETCH(bool, attached);
        // Turns the table's markers into absent fields: "-" for the client id, an empty string for
        // the attachment key.
        const DmMessage sealed =
            message(contentEnc, QStringLiteral("m1"), rowCid == u"-" ? std::nullopt : std::optional(rowCid),
                    attachmentKey.isEmpty() ? std::nullopt : std::optional(attachmentKey));
        // The failing message sits between two good ones, which open all the same.
        const QList<DmMessage> page{message(sealBody(body("before")), QStringLiteral("m0")), sealed,
                                    message(sealBody(body("after")), QStringLiteral("m2"))};
        // The result keeps the size and order of the page, so index 1 is the message under test.
        const QList<DmMessage> opened = crypto->openAll(page);
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.at(1).encState(), state);
        QCOMPARE(opened.at(1).content(), content);
        QCOMPARE(opened.at(1).attachment().has_value(), attached);
        QCOMPARE(opened.at(0).content(), QStringLiteral("before"));
        QCOMPARE(opened.at(2).content(), QStringLiteral("after"));
    }

    // Nothing opens while the identity is locked; once it is back (and the key for a new epoch
    // has arrived) the same messages open without any cache being cleared.
    void opensOnceIdentityAndKeyArrive()
    {
        const DmMessage first = message(sealBody(body("one")));
        // Sealed for epoch 2 with its proper key, which the peer has not served yet.
        const DmMessage second = message(sealBody(body("two"), 2, kConv, kPeer, '2'), QStringLiteral("m2"));
        // This copy keeps the identity alive when lock() resets the holder's pointer.
        const auto identity = holder.id;
        holder.lock();
        QCOMPARE(crypto->open(first).encState(), EncState::unavailable);
        QCOMPARE(crypto->open(first).content(),
                 QStringLiteral("Encrypted message. Enter your recovery phrase to read it."));
        holder.id = identity;
        holder.key = QStringLiteral("k-own");
        // The same message was refused twice just above, so an unavailable result must not be kept
        // as the answer for it.
        QCOMPARE(crypto->open(first).content(), QStringLiteral("one"));
        QCOMPARE(crypto->open(second).encState(), EncState::noKey);
        // Serves epoch 2 as well. It has to follow the restoring of the identity, which it uses to
        // wrap the rows.
        openEpochs(true);
        QCOMPARE(crypto->open(second).content(), QStringLiteral("two"));
    }

    // An unchanged message opens once; an edit (new envelope) opens again; after 500 other
    // messages the first is evicted and opened again.
    void cachesOpenedMessages()
    {
        const DmMessage first = message(sealBody(body("one")));
        crypto->open(first);
        crypto->open(first);
        QCOMPARE(crypto->opens(), 1);
        // Same id m1 with a new envelope: the cached text for the id alone would be out of date.
        const DmMessage edited = message(sealBody(body("edited")));
        QCOMPARE(crypto->open(edited).content(), QStringLiteral("edited"));
        QCOMPARE(crypto->opens(), 2);
        // One envelope serves for all the fillers; their differing ids make them separate entries.
        const QString other = sealBody(body("x"));
        for (int i = 0; i < DmCrypto::kCacheSize; ++i)
            crypto->open(message(other, QStringLiteral("o%1").arg(i)));
        // Taken after the filling, so the check measures just the one reopening.
        const int before = crypto->opens();
        crypto->open(edited);
        QCOMPARE(crypto->opens(), before + 1);
    }

    // What DmCrypto seals, it opens: text, client id and attachment survive.
    void sealsWhatItOpens()
    {
        MessageBody att = withAttachment("", "image/png", QStringLiteral("obj"));
        // Only the attachment of the helper's body is used; the text is passed separately as the
        // caption.
        const QString sealed = crypto->seal(att.att, kCid, kConv, keyOf('1'), 1, kPeer, QStringLiteral("caption"));
        const DmMessage opened = crypto->open(message(sealed, QStringLiteral("m1"), kCid, QStringLiteral("obj")));
        QCOMPARE(opened.encState(), EncState::ok);
        QCOMPARE(opened.content(), QStringLiteral("caption"));
        QCOMPARE(opened.attachment()->fk(), att.att->fk());
    }

    // The attachment cache's opener: the file key as the body carries it.
    void opensSealedFiles_data()
    {
        QTest::addColumn<QString>("fileKey");
        QTest::addColumn<QString>("error"); // empty: opens
        const QByteArray key(32, 'f');
        QTest::newRow("its key") << QString::fromLatin1(key.toBase64()) << "";
        // A well-formed 32-byte key gets as far as decryption and fails there, while the two rows
        // below are refused for their form, with another exception type.
        QTest::newRow("another key") << QString::fromLatin1(QByteArray(32, 'g').toBase64())
                                     << "DecryptionFailure: attachment";
        QTest::newRow("not Base64") << "f*"
                                    << "EnvelopeException: file key is not Base64";
        QTest::newRow("16 bytes") << QString::fromLatin1(QByteArray(16, 'f').toBase64())
                                  << "EnvelopeException: file key is 16 bytes, want 32";
    }
    void opensSealedFiles()
    {
        QFETCH(QString, fileKey);
        QFETCH(QString, error);
        const QByteArray envelope = sealFile("file bytes", SecretBytes::fromByteArray(QByteArray(32, 'f')));
        // Stays null when the file opens, and a null QString compares equal to the empty error of
        // the good row. A bad key that opened would therefore fail the last comparison.
        QString got;
        try {
            QCOMPARE(openSealedFile(envelope, fileKey), QByteArray("file bytes"));
        } catch (const EnvelopeException &e) {
            got = e.toString();
        } catch (const DecryptionFailure &e) {
            got = e.toString();
        }
        QCOMPARE(got, error);
    }
};

VEBRIN_TEST(TestDmCrypto)
#include "dm_crypto_test.moc"
