// The embed picture view against the scripted peer: the signed picture drawn (at once when its
// signature and picture are known), and the empty box when the server does not sign or the
// picture does not load.
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "kit/images/network_image_cache.h"
#include "core/api/api_config.h"
#include "core/services/media/embed_image_proxy.h"
#include "features/chat/embed_image.h"
#include "peer_session.h"
#include "test_registry.h"
#include "ui_caches.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Encodes a real picture, 8 by 6 pixels of solid red, so that the cache has something it can
// decode. QBuffer writes straight into `bytes`, so no temporary file is needed.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

testpeer::Reply pictureReply()
{
    testpeer::Reply r = testpeer::Reply::empty(200);
    r.body = pngBytes();
    r.header("Content-Type", "image/png");
    return r;
}

} // namespace

class TestEmbedImageView : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QTemporaryDir cacheDir;
    // Not owned here: init() points it at the cache that useImageCache() returns, and cleanup()
    // clears it before the session that uses the cache is stopped.
    NetworkImageCache *images = nullptr;
    // The community lives under a path of the peer, so routes have to carry the "/c/tea" prefix.
    // It is worked out on each call because `peer` is there only after startPeerSession().
    QString community() const { return peer->baseUrl() + QStringLiteral("/c/tea"); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community()));
        // A new cache object for each test function, installed once the session exists because it
        // needs `fx`. The folder belongs to the test object and outlives the single caches.
        images = &testsupport::useImageCache(
            fx->app(), std::make_shared<NetworkImageCache>(cacheDir.filePath(QStringLiteral("img"))));
    }
    void cleanup()
    {
        images = nullptr;
        stopPeerSession();
    }

    void showsTheSignedPictureAndDrawsAKnownOneAtOnce()
    {
        const QString picture = QStringLiteral("https://cdn.example.org/cat.png");
        const QString signedUrl = community() + QStringLiteral("/unfurl/img?s=abc");
        // The signing answer is a map from the picture's own address to the signed one, which is
        // the address the view must then load.
        peer->route("POST", QStringLiteral("/c/tea/unfurl/sign"),
                    Reply::json(200, json::dump(Json{{"urls", Json{{picture.toStdString(), signedUrl}}}})));
        peer->route("GET", QStringLiteral("/c/tea/unfurl/img"),
                    pictureReply());
        EmbedImage view(fx->session().embedImages(), fx->session().app().ui().imagesPtr(), CommunityTarget::atUrl(community()), picture, 40, 30, Qt::KeepAspectRatio, Qt::AlignLeft);
        QCOMPARE(view.sizeHint(), QSize(40, 30));
        // This has to come before the first waiting check: no events have run since the view was
        // built, so neither the signature nor the picture can have arrived.
        QVERIFY(!view.showsPicture());
        QTRY_VERIFY(view.showsPicture());
        QCOMPARE(view.shownUrl(), signedUrl);
        QCOMPARE(images->networkRequests(), 1);

        // Built with the same picture and community while the first view still exists. The plain
        // QVERIFY that follows gives the event loop no turn, so a view that had to wait for either
        // answer would fail there.
        EmbedImage again(fx->session().embedImages(), fx->session().app().ui().imagesPtr(), CommunityTarget::atUrl(community()), picture, 40, 30);
        QVERIFY(again.showsPicture()); // signature and picture known: no wait at all
        QCOMPARE(peer->count("POST", QStringLiteral("/c/tea/unfurl/sign")), 1);
        // grab() renders the widget through its paint code, so the drawing itself is run too and
        // not just the state behind it.
        view.resize(40, 30);
        QVERIFY(!view.grab().isNull());
    }

    void emptyBoxWhenTheServerDoesNotSignOrThePictureFails_data()
    {
        QTest::addColumn<int>("signStatus");
        QTest::newRow("server without signing") << 404;
        QTest::newRow("signed picture that does not load") << 200;
    }
    void emptyBoxWhenTheServerDoesNotSignOrThePictureFails()
    {
        QFETCH(int, signStatus);
        const QString picture = QStringLiteral("https://cdn.example.org/dog.png");
        const QString signedUrl = community() + QStringLiteral("/unfurl/img?s=abc");
        // The body holds a usable signed address even in the 404 row, so the empty box there must
        // come from the status and not from a missing entry.
        peer->route("POST", QStringLiteral("/c/tea/unfurl/sign"),
                    Reply::json(signStatus, json::dump(Json{{"urls", Json{{picture.toStdString(), signedUrl}}}})));
        peer->route("GET", QStringLiteral("/c/tea/unfurl/img"), Reply::json(404, R"({"error":"gone"})"));
        // The spy is attached before the view exists, so a load that ends early is still counted.
        QSignalSpy loads(images, &NetworkImageCache::loaded);
        EmbedImage view(fx->session().embedImages(), fx->session().app().ui().imagesPtr(), CommunityTarget::atUrl(community()), picture, 40, 30);
        // The two rows end at different points. With 200 the picture is requested and a null image
        // is reported; with 404 no load follows, so the wait is for the community to be remembered
        // as one that does not sign. Without these waits the checks below would pass simply
        // because nothing had happened yet.
        if (signStatus == 200) {
            QTRY_COMPARE(loads.count(), 1);
            QVERIFY(loads.first().at(1).value<QImage>().isNull());
        } else {
            QTRY_VERIFY(fx->session().embedImages().isNonSigning(community()));
        }
        QVERIFY(!view.showsPicture());
        QCOMPARE(view.sizeHint(), QSize(40, 30));
        QCOMPARE(peer->count("POST", QStringLiteral("/c/tea/unfurl/sign")), 1);
        // Nothing was ever asked of the picture's own host.
        QCOMPARE(images->networkRequests(), signStatus == 200 ? 1 : 0);
    }
};

VEBRIN_TEST(TestEmbedImageView)
#include "embed_image_view_test.moc"
