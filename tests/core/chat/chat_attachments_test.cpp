// Files staged for a channel message: how each is prepared for upload, the uploads against the
// scripted peer (success, refusal, removal while uploading), the picker's limits, and the send
// that turns staged files into messages.
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include "chat/chat_fixture.h"
#include "core/api/community_target.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_attachments.h"
#include "core/context/state_services.h"
#include "core/l10n/translations.h"
#include "test_registry.h"

using namespace chattest;
using testpeer::Reply;
using testsupport::await;

namespace {

// The format name has to be passed to save explicitly, because a QBuffer has no file name from
// which Qt could pick an encoder.
QByteArray imageBytes(const char *format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QByteArray mp4Bytes()
{
    // The length is given because the data starts with zero bytes, and a constructor without it
    // would stop at the first one. The literal is split after \x18 because the f that follows is a
    // hex digit and would be read as part of the escape. The 12 counts 4 leading bytes plus the 8
    // letters; with the zero padding the result is 44 bytes.
    return QByteArray("\x00\x00\x00\x18"
                      "ftypisom",
                      12) +
           QByteArray(32, '\0');
}

// With isFile left false the entry is staged as media rather than as a plain file, which the image
// tests rely on.
PendingAttachment file(const QByteArray &bytes, const QString &name, const QString &mime, bool isFile = false)
{
    PendingAttachment::Options kinds;
    kinds.isFile = isFile;
    return PendingAttachment(bytes, name, mime, kinds);
}

} // namespace

class TestChatAttachments : public QObject
{
    Q_OBJECT

    Fixture f;
    // Filled by makeStaged inside a test rather than by init, so it stays null for the prepare
    // rows, which need only the static function.
    std::unique_ptr<ChatAttachments> staged;

    void makeStaged()
    {
        // Needs f.setUp() to have run, since both the session and the peer come from the fixture.
        // The callback supplies the channel id that uploads() later finds in the query as
        // channel_id=c1.
        staged = std::make_unique<ChatAttachments>(chatAttachmentServicesOf(f.fx->session()),
                                                   CommunityTarget::atUrl(f.peer->baseUrl()),
                                                   [] { return QStringLiteral("c1"); });
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup()
    {
        // Destroyed before the fixture is torn down, because it was built from the fixture's
        // session. Resetting a null pointer does nothing, so tests that never called makeStaged
        // pass through here too.
        staged.reset();
        f.tearDown();
    }

    void prepare_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime"); // "" for none
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<QString>("ext"); // "" when refused
        QTest::addColumn<QString>("sentMime");
        QTest::addColumn<bool>("sameBytes");
        const QByteArray png = imageBytes("PNG");
        // With no type given, the type is worked out by prepare, and the extension comes out in
        // lower case: "Report.PDF" gives "pdf".
        QTest::newRow("upper-case pdf") << QByteArray("%PDF-1.4 body") << "Report.PDF"
                                        << "" << false << "pdf"
                                        << "application/pdf" << true;
        QTest::newRow("image without extension") << png << "pasted"
                                                 << "image/png" << false << "png"
                                                 << "image/png" << true;
        // The one accepted row whose bytes must change: the picture is encoded again, so extension
        // and type both move to PNG.
        QTest::newRow("bitmap becomes png") << imageBytes("BMP") << "old.bmp"
                                            << "image/bmp" << false << "png"
                                            << "image/png" << false;
        // The stated type is kept while the extension is replaced: "clip.vid" goes out as mp4 but
        // still as video/quicktime. The next row has the same bytes without a type and gets
        // video/mp4.
        QTest::newRow("video, foreign extension") << mp4Bytes() << "clip.vid"
                                                  << "video/quicktime" << false << "mp4"
                                                  << "video/quicktime" << true;
        QTest::newRow("sniffed video without a type") << mp4Bytes() << "clip"
                                                      << "" << false << "mp4"
                                                      << "video/mp4" << true;
        QTest::newRow("audio named by its type") << QByteArray("ID3 not really audio") << "voice"
                                                 << "audio/mpeg" << false << "mp3"
                                                 << "audio/mpeg" << true;
        // The .jpg name makes this an image candidate, but the content does not bear that out. The
        // last two columns are never compared, since prepare() returns once the error is checked.
        QTest::newRow("not an image") << QByteArray("just some words, no picture") << "photo.jpg"
                                      << "" << false << ""
                                      << "" << false;
    }
    void prepare()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, isVideo);
        QFETCH(QString, ext);
        QFETCH(QString, sentMime);
        QFETCH(bool, sameBytes);
        // The table's "" becomes nullopt here, so the function sees a missing type and not an
        // empty one.
        const ChatAttachments::Prepared p = await(ChatAttachments::prepare(
            bytes, name, mime.isEmpty() ? std::nullopt : std::optional<QString>(mime), isVideo));
        // An empty expected extension stands for refusal, so an error must be present exactly when
        // ext is empty.
        QCOMPARE(p.error.has_value(), ext.isEmpty());
        if (p.error) {
            QVERIFY(!p.error->isEmpty());
            return;
        }
        QCOMPARE(p.ext, ext);
        QCOMPARE(p.mime, sentMime);
        // Checks in both directions: with sameBytes false the output has to differ from the input.
        // Empty output would differ as well, which is why the next check is needed.
        QCOMPARE(p.bytes == bytes, sameBytes);
        QVERIFY(!p.bytes.isEmpty());
    }

    // Each staged file uploads at once under the epoch milliseconds and its extension; a refused
    // or unreadable one leaves the list with a notice that says why.
    void uploads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown"); // "" when the upload succeeds
        QTest::newRow("stored") << 200 << QByteArray(R"({"url": "/files/a.pdf"})") << QString();
        QTest::newRow("refused with a reason")
            << 413 << QByteArray(R"({"error": "File too large"})") << "File too large";
        QTest::newRow("answer without address") << 200 << QByteArray("{}") << "No URL returned";
    }
    void uploads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        f.peer->route("POST", "/uploads", Reply::json(status, answer));
        makeStaged();
        // Attached before staging, so that no notice can be emitted unseen.
        QSignalSpy notices(staged.get(), &ChatAttachments::notice);
        QVERIFY(staged->stage(file("%PDF-1.4 body", "Report.pdf", "application/pdf", true)));
        // Checked before the event loop runs again, so the upload state must be set by stage()
        // itself and not when the peer answers.
        QVERIFY(staged->isUploading());
        QTRY_VERIFY(!staged->isUploading());
        // value(0) yields a default request when none arrived, so the test fails on the comparison
        // below instead of indexing an empty list.
        const testpeer::Request sent = f.peer->requests("POST", "/uploads").value(0);
        QCOMPARE(sent.query, QStringLiteral("channel_id=c1"));
        // The name sent is built from the fixture's clock, not from "Report.pdf": if now were
        // 1000, the peer would see filename="1000.pdf".
        QVERIFY(sent.body.contains("filename=\"" + QByteArray::number(f.now) + ".pdf\""));
        if (shown.isEmpty()) {
            QCOMPARE(staged->pending().size(), 1);
            QCOMPARE(staged->pending().first().uploadedUrl, std::optional<QString>("/files/a.pdf"));
            QCOMPARE(notices.size(), 0);
        } else {
            QVERIFY(staged->pending().isEmpty());
            QCOMPARE(notices.size(), 1);
            QVERIFY2(notices.first().first().toString().contains(shown),
                     qPrintable(notices.first().first().toString()));
        }
    }

    void unsupportedImageNeverUploads()
    {
        makeStaged();
        QSignalSpy notices(staged.get(), &ChatAttachments::notice);
        staged->stage(file("no picture here at all", "photo.png", "image/png"));
        // Waiting for the notice first gives the zero upload count below its meaning, because by
        // then the refusal has been decided.
        QTRY_COMPARE(notices.size(), 1);
        QVERIFY(staged->pending().isEmpty());
        QCOMPARE(f.peer->count("POST", "/uploads"), 0);
    }

    void removedWhileUploadingStaysRemoved()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/a.pdf"})").heldBy(gate));
        makeStaged();
        staged->stage(file("%PDF-1.4 one", "one.pdf", "application/pdf", true));
        staged->stage(file("%PDF-1.4 two", "two.pdf", "application/pdf", true));
        // Both uploads must have reached the peer, where the gate holds their answers, before one
        // is removed. Otherwise the removal might come before its upload had started.
        QVERIFY(f.peer->waitForRequests("POST", "/uploads", 2));
        // After this "two.pdf" moves from index 1 to index 0 while its answer is still
        // outstanding, so a late answer cannot be matched by the old position.
        staged->remove(0);
        staged->remove(7); // out of range: ignored
        gate->open();
        QTRY_VERIFY(!staged->isUploading());
        QCOMPARE(staged->pending().size(), 1);
        QCOMPARE(staged->pending().first().name, QStringLiteral("two.pdf"));
    }

    // A file over the limit is refused before it is read (its path does not even exist); only as
    // many files as there are free places are taken.
    void pickerLimits()
    {
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/x.txt"})"));
        makeStaged();
        QSignalSpy notices(staged.get(), &ChatAttachments::notice);
        // Only the declared size is over the limit; there are no bytes, just a path.
        QList<ChatAttachments::Picked> picked{
            {"huge.mp4", media::PickedFile{ChatAttachments::kMaxFileBytes + 1, std::nullopt, "/nonexistent/huge.mp4"}}};
        for (int i = 0; i < 12; ++i)
            picked.append(
                {QStringLiteral("note%1.txt").arg(i), media::PickedFile{4, QByteArray("text"), std::nullopt}});
        await(staged->addPicked(picked));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().contains("huge.mp4"));
        // The oversized pick uses up one of the free places even though it is refused. If the
        // limit were 10, the first 10 of the 13 picks would be taken, "huge.mp4" dropped and 9
        // notes left. The surplus notes raise no notice, hence the single one above.
        QCOMPARE(staged->pending().size(), ChatAttachments::kMaxPending - 1);
        QVERIFY(staged->pending().first().isFile);
        // Takes the last free place, so the next GIF is the one that meets the limit.
        QVERIFY(staged->attachGif("https://gifs.example/a.gif"));
        QVERIFY(staged->isFull());
        QVERIFY(!staged->attachGif("https://gifs.example/b.gif"));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last().first().toString(),
                 i18n::trArgs("max_attachments", {{"limit", QString::number(ChatAttachments::kMaxPending)}}));
    }

    // Text and staged files go out as one message each, in order, the reply on the first only;
    // a file still uploading holds the whole send.
    void sendWithAttachments()
    {
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/p.png"})"));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open({QStringLiteral("c1")});
        // Sending starts only once the permissions have arrived from the peer.
        QTRY_VERIFY(state.permissionsLoaded());
        makeStaged();
        staged->stage(file(imageBytes("PNG"), "p.png", "image/png"));
        // No event loop runs between stage() and this call, so the upload is certain to be
        // unfinished. The refused send leaves no message behind, which lets the same text and
        // reply be sent again below.
        QCOMPARE(state.send("look", QStringLiteral("m0"), false, staged->pending()),
                 ChannelChatState::SendOutcome::uploading);
        QVERIFY(state.messages().isEmpty());
        QTRY_VERIFY(!staged->isUploading());
        // A GIF is attached by its address and needs no upload, so the send can follow at once.
        QVERIFY(staged->attachGif("https://gifs.example/a.gif"));
        QCOMPARE(state.send("look", QStringLiteral("m0"), false, staged->pending()),
                 ChannelChatState::SendOutcome::queued);
        const QList<ChatMessage> &shown = state.messages();
        // One text message plus two attachments, in the order image, then GIF.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].content(), QStringLiteral("look"));
        QCOMPARE(shown[0].replyToId(), std::optional<QString>("m0"));
        QCOMPARE(shown[1].attachmentUrl(), std::optional<QString>("/files/p.png"));
        // The text went out in the first message, so the image carries a placeholder as its
        // content.
        QCOMPARE(shown[1].content(), QStringLiteral("[Image]"));
        QCOMPARE(shown[1].replyToId(), std::nullopt);
        QCOMPARE(shown[2].attachmentUrl(), std::optional<QString>("https://gifs.example/a.gif"));
        // The messages appear in the state before the peer has necessarily received them, so the
        // posts have to be awaited separately.
        QVERIFY(f.peer->waitForRequests("POST", "/channels/c1/messages", 3));
        const QList<testpeer::Request> posts = f.peer->requests("POST", "/channels/c1/messages");
        // Index 1 is the image in the peer's list as well, so this also checks that the posts
        // arrive in the order shown.
        QVERIFY(posts[1].body.contains("/files/p.png"));
    }
};

VEBRIN_TEST(TestChatAttachments)
#include "chat_attachments_test.moc"
