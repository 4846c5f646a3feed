// Forwarding a message: its text and its attachment fetched again, or opened when sealed, and the
// built share as the share inbox takes it.
#include <QTemporaryFile>
#include <QtTest>

#include "await.h"
#include "core/api/http.h"
#include "core/utils/text/forward_helpers.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Checks what a forwarded message turns into: its text, plus at most one attachment. A plain
// attachment is downloaded from a local test server, while one whose reference carries a file key
// goes through the sealed attachment loader that the test installs. When either way fails, the
// share still arrives, only without the attachment. The last test covers the step after this,
// turning the built share into the inbox's own type.
class TestForwardShare : public QObject
{
    Q_OBJECT

    std::unique_ptr<testpeer::TestPeer> peer;

private Q_SLOTS:
    void init()
    {
        peer = std::make_unique<testpeer::TestPeer>();
        // If the server cannot listen, QVERIFY leaves init() and QtTest skips the test function.
        QVERIFY(peer->listen());
        messages::setSealedAttachmentLoader(nullptr);
    }
    void cleanup()
    {
        peer.reset();
        // The loader is set through a free function and outlives the test. The one in
        // opensASealedAttachment() refers to a local variable of that test, so it must not stay
        // installed afterwards.
        messages::setSealedAttachmentLoader(nullptr);
    }

    void textOnly()
    {
        // Without an address there is nothing to fetch, but the share is still marked as a
        // forward.
        const auto share = await(messages::buildForwardShare({QStringLiteral("hello"), std::nullopt}));
        QCOMPARE(share.text, QStringLiteral("hello"));
        QVERIFY(share.forward);
        QVERIFY(share.attachments.isEmpty());
    }

    void downloadsThePlainAttachment()
    {
        peer->routeHandler("GET", "/files/clip.mp4", [](const testpeer::Request &) {
            Reply r = Reply::empty(200);
            r.body = QByteArrayLiteral("MP4DATA");
            return r.header("Content-Type", "video/mp4");
        });
        // The route is registered without the query. The file name below comes from the last part
        // of the path, so "?sig=1" must not end up in it.
        const QString url = peer->baseUrl() + QStringLiteral("/files/clip.mp4?sig=1");
        const auto share = await(messages::buildForwardShare({QStringLiteral("[Video]"), url}));
        // A placeholder text is no text of its own.
        QCOMPARE(share.text, QString());
        QCOMPARE(share.attachments.size(), 1);
        const share::SharedAttachment &a = share.attachments.constFirst();
        QCOMPARE(a.bytes, QByteArrayLiteral("MP4DATA"));
        QCOMPARE(a.fileName, QStringLiteral("clip.mp4"));
        QCOMPARE(a.contentType, std::optional<QString>(QStringLiteral("video/mp4")));
        QVERIFY(a.video && !a.audio && !a.file);
    }

    void failedDownloadsLeaveNoAttachment_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << 404 << QByteArrayLiteral("missing");
        // A successful reply without content counts as a failed download; no empty file is
        // attached.
        QTest::newRow("empty body") << 200 << QByteArray();
        // 203 is a success status and has a body, yet it is not accepted.
        QTest::newRow("other success") << 203 << QByteArrayLiteral("x");
    }

    void failedDownloadsLeaveNoAttachment()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        peer->routeHandler("GET", "/f.pdf", [status, body](const testpeer::Request &) {
            Reply r = Reply::empty(status);
            r.body = body;
            return r;
        });
        const auto share = await(messages::buildForwardShare({QStringLiteral("doc"), peer->baseUrl() + "/f.pdf"}));
        // A failed download costs only the attachment; the text goes through unchanged.
        QCOMPARE(share.text, QStringLiteral("doc"));
        QVERIFY(share.attachments.isEmpty());
    }

    // Attachments up to 50 MiB come through, past the replies' usual 32 MiB; a larger one is left.
    void sizeBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        // One byte more than an ordinary reply may have, so the download has to raise that limit
        // for itself.
        QTest::newRow("past 32 MiB") << qint64(http::kMaxReplyBytes + 1) << true;
        // The bound is inclusive: exactly kMaxForwardBytes is kept, and one byte more is dropped
        // whole, not cut short.
        QTest::newRow("50 MiB") << messages::kMaxForwardBytes << true;
        QTest::newRow("50 MiB and a byte") << messages::kMaxForwardBytes + 1 << false;
    }
    void sizeBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        const QByteArray body(size, 'x');
        // Capturing the array by value only adds a reference to its shared data, so the handler
        // does not copy 50 MiB.
        peer->routeHandler("GET", "/big.bin", [body](const testpeer::Request &) {
            Reply r = Reply::empty(200);
            r.body = body;
            return r;
        });
        const auto share = await(messages::buildForwardShare({QStringLiteral("big"), peer->baseUrl() + "/big.bin"}));
        QCOMPARE(share.attachments.size(), kept ? 1 : 0);
        // The length is compared too, so a body cut off at the smaller limit would not pass.
        if (kept)
            QCOMPARE(share.attachments.constFirst().bytes.size(), size);
    }

    void droppedConnectionLeavesNoAttachment()
    {
        // The connection breaks without a usable reply. The forward has to turn that into a
        // missing attachment, since an exception leaving await() would fail the test.
        peer->route("GET", "/f.pdf", Reply::drop());
        const auto share = await(messages::buildForwardShare({QStringLiteral("doc"), peer->baseUrl() + "/f.pdf"}));
        QVERIFY(share.attachments.isEmpty());
    }

    void onlyWebAddressesAreFetched()
    {
        // A message cannot make the forward pick up a local file.
        QTemporaryFile local;
        QVERIFY(local.open());
        local.write("secret");
        // The content must really be on disk. If it stayed in the buffer, the file would read as
        // empty, and the test could pass for that reason and not because file addresses are
        // refused.
        local.flush();
        const QString fileUrl = QUrl::fromLocalFile(local.fileName()).toString();
        const auto share = await(messages::buildForwardShare({QStringLiteral("x"), fileUrl}));
        QVERIFY(share.attachments.isEmpty());
    }

    void nameFallsBackForAnEmptyPath()
    {
        peer->routeHandler("GET", "/", [](const testpeer::Request &) {
            Reply r = Reply::empty(200);
            r.body = QByteArrayLiteral("z");
            return r;
        });
        // The path "/" has no last part to take a name from, so the fixed name "attachment" is
        // used. The reply names no content type, and the type stays unset instead of being
        // guessed.
        const auto share = await(messages::buildForwardShare({QStringLiteral("x"), peer->baseUrl() + "/"}));
        QCOMPARE(share.attachments.size(), 1);
        QCOMPARE(share.attachments.constFirst().fileName, QStringLiteral("attachment"));
        QCOMPARE(share.attachments.constFirst().contentType, std::nullopt);
    }

    void opensASealedAttachment()
    {
        AttachmentRef::Parts parts;
        parts.n = QStringLiteral("voice.ogg");
        parts.m = QStringLiteral("audio/ogg");
        // The file key is what sends the reference to the loader;
        // refWithoutFileKeyIsFetchedPlain() shows the same kind of reference without it.
        parts.fk = QStringLiteral("a2V5");
        const AttachmentRef ref(parts);
        QString loadedUrl;
        // The parameters are taken by value so that they live in the coroutine's frame. loadedUrl
        // is captured by reference and is read only after the share has been awaited.
        messages::setSealedAttachmentLoader([&](AttachmentRef r, QString url) -> QCoro::Task<QByteArray> {
            loadedUrl = url;
            co_return r.n().toUtf8() + QByteArrayLiteral("-plain");
        });
        const QString url = QStringLiteral("https://files.example/obj.enc");
        const auto share = await(messages::buildForwardShare({QStringLiteral("[Audio]"), url}, ref));
        QCOMPARE(loadedUrl, url);
        QCOMPARE(share.attachments.size(), 1);
        const share::SharedAttachment &a = share.attachments.constFirst();
        // The bytes are exactly what the loader returned. Name and type come from the reference's
        // n and m, not from "obj.enc" in the address.
        QCOMPARE(a.bytes, QByteArrayLiteral("voice.ogg-plain"));
        QCOMPARE(a.fileName, QStringLiteral("voice.ogg"));
        QCOMPARE(a.contentType, std::optional<QString>(QStringLiteral("audio/ogg")));
        QVERIFY(a.audio && !a.video && !a.file);
    }

    void sealedFailureLeavesNoAttachment()
    {
        AttachmentRef::Parts parts;
        parts.fk = QStringLiteral("a2V5");
        const AttachmentRef ref(parts);
        messages::setSealedAttachmentLoader([](AttachmentRef, QString) -> QCoro::Task<QByteArray> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception therefore arrives when the task is awaited and not when the loader is
            // called.
            throw std::runtime_error("cannot open");
            co_return QByteArray();
        });
        const auto share =
            await(messages::buildForwardShare({QStringLiteral("hi"), QStringLiteral("https://f.example/o")}, ref));
        QCOMPARE(share.text, QStringLiteral("hi"));
        QVERIFY(share.attachments.isEmpty());
    }

    void refWithoutFileKeyIsFetchedPlain()
    {
        peer->routeHandler("GET", "/pic.png", [](const testpeer::Request &) {
            Reply r = Reply::empty(200);
            r.body = QByteArrayLiteral("PNG");
            return r;
        });
        AttachmentRef::Parts parts;
        // Without a file key the name in the reference is not used either: the file is called
        // pic.png after its address.
        parts.n = QStringLiteral("ignored.bin");
        const AttachmentRef ref(parts);
        const auto share = await(messages::buildForwardShare({QString(), peer->baseUrl() + "/pic.png"}, ref));
        QCOMPARE(share.attachments.size(), 1);
        QCOMPARE(share.attachments.constFirst().fileName, QStringLiteral("pic.png"));
    }

    // The inbox keeps the text and the forwarded mark; a file's kind comes from its video and
    // audio marks (an image is a file), and a file without a type gets the generic one.
    void inboxShare_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("type"); // empty: none named
        // The kind travels as an int, so the enum need not be registered with Qt's meta-type
        // system for the data table.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expectedType");
        using Kind = SharedAttachment::Kind;
        QTest::newRow("video") << true << false << "video/mp4" << int(Kind::video) << "video/mp4";
        QTest::newRow("audio") << false << true << "audio/ogg" << int(Kind::audio) << "audio/ogg";
        QTest::newRow("picture") << false << false << "image/png" << int(Kind::file) << "image/png";
        QTest::newRow("no type") << false << false << "" << int(Kind::file) << "application/octet-stream";
    }
    void inboxShare()
    {
        QFETCH(bool, video);
        QFETCH(bool, audio);
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(QString, expectedType);
        // Two types share a name here. share::SharedAttachment has video and audio marks and an
        // optional type, while the inbox's SharedAttachment has one kind and a plain type string.
        share::PendingShare built;
        built.text = QStringLiteral("look");
        built.forward = true;
        share::SharedAttachment a;
        a.bytes = QByteArrayLiteral("BYTES");
        a.fileName = QStringLiteral("thing");
        // An empty cell becomes an unset type, the case in which inboxShareOf() has to fill in
        // application/octet-stream.
        a.contentType = type.isEmpty() ? std::nullopt : std::optional<QString>(type);
        a.video = video;
        a.audio = audio;
        built.attachments = {a};
        const PendingShare inbox = messages::inboxShareOf(built);
        QCOMPARE(inbox.text, QStringLiteral("look"));
        QVERIFY(inbox.forwarded);
        QCOMPARE(inbox.files.size(), 1);
        const SharedAttachment &file = inbox.files.constFirst();
        QCOMPARE(file.bytes, QByteArrayLiteral("BYTES"));
        QCOMPARE(file.fileName, QStringLiteral("thing"));
        QCOMPARE(file.contentType, expectedType);
        QCOMPARE(int(file.kind), kind);
    }
};
VEBRIN_TEST(TestForwardShare)

#include "forward_share_test.moc"
