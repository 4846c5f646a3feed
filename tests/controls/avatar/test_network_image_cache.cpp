/*
 * Loads pictures through a NetworkImageCache from a listening test peer and judges it on two
 * sides: the image handed back, and the number of requests that were made. The peer and the
 * temporary folder last for the whole run, while the cache is replaced before every test row. A
 * test first registers its route and then loads, since the peer answers from its routes. Request
 * counts tell a picture served from memory or disk from one downloaded again, which the image
 * alone can't show.
 */
#include <QBuffer>
#include <QTemporaryDir>

#include "kit/images/network_image_cache.h"
#include "await.h"
#include "test_peer.h"
#include "test_registry.h"
#include "tiny_gif.h"

namespace {

// At the default size the picture has 16 x 16 x 4 = 1024 bytes of pixels, the figure the eviction
// limits are built on.
QByteArray png(const QColor &color, QSize size = QSize(16, 16))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes through a pointer, so bytes has to be declared first
    // and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A delay keeps the request open long enough for a test to act while the picture is still on its
// way.
testpeer::Reply pngReplyNetworkImageCache(const QColor &color, int delayMs = 0)
{
    testpeer::Reply r;
    r.status = 200;
    r.body = png(color);
    r.header("Content-Type", "image/png");
    return r.delay(delayMs);
}

} // namespace

class TestNetworkImageCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    testpeer::TestPeer m_peer;
    // Assigning a new cache destroys the previous one, so no test row sees pictures held in memory
    // by another.
    std::unique_ptr<NetworkImageCache> m_cache;

    QUrl url(const QString &path) const { return QUrl(m_peer.baseUrl() + path); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_peer.listen()); }

    void init()
    {
        m_peer.clearRequests();
        // The counter gives every row its own folder (disk-1, disk-2 and so on) under the shared
        // temporary one. With a single folder, a picture stored by an earlier row could answer a
        // later load and upset the request counts.
        static int run = 0;
        m_cache = std::make_unique<NetworkImageCache>(m_dir.filePath(QStringLiteral("disk-%1").arg(++run)));
    }

    void concurrentLoadsShareOneRequestAndDiskIsReused()
    {
        // The 150 ms delay keeps the first request unanswered while the second load starts.
        m_peer.route("GET", "/shared.png", pngReplyNetworkImageCache(Qt::red, 150));
        auto first = m_cache->load(url("/shared.png"));
        auto second = m_cache->load(url("/shared.png"));
        // Waiting begins only after both loads have started. Awaiting the first before starting
        // the second would test a memory hit instead of a shared request.
        const QImage a = testsupport::await(std::move(first));
        const QImage b = testsupport::await(std::move(second));
        QCOMPARE(a.size(), QSize(16, 16));
        QCOMPARE(b.pixelColor(3, 3), QColor(Qt::red));
        QCOMPARE(m_peer.count("GET", "/shared.png"), 1);

        // A memory hit asks nobody; a fresh process (new cache on the same folder) reads the disk.
        QCOMPARE(testsupport::await(m_cache->load(url("/shared.png"))).size(), QSize(16, 16));
        const QString dir = m_dir.filePath(QStringLiteral("reuse"));
        {
            // This cache starts on an empty folder, so it has to download. Its scope ends before
            // the reader is built, leaving the folder as the only link between the two.
            NetworkImageCache writer(dir);
            QVERIFY(!testsupport::await(writer.load(url("/shared.png"))).isNull());
        }
        NetworkImageCache reader(dir);
        const QImage fromDisk = testsupport::await(reader.load(url("/shared.png")));
        QCOMPARE(fromDisk.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(reader.networkRequests(), 0);
        // One request came from m_cache and one from the writer; the reader added none.
        QCOMPARE(m_peer.count("GET", "/shared.png"), 2);
    }

    void limitsEvictLeastRecentlyUsed_data()
    {
        QTest::addColumn<int>("maxImages");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QStringList>("kept");
        // Each 16 x 16 picture takes 1024 bytes in memory.
        QTest::newRow("count") << 2 << qint64(1 << 20) << QStringList{"/b.png", "/a.png"};
        // 2048 / 1024 leaves room for two pictures, so the byte bound decides here while the count
        // of 10 is never reached.
        QTest::newRow("bytes") << 10 << qint64(2048) << QStringList{"/b.png", "/a.png"};
        // A bound of 100 bytes is less than a single picture, so even the most recent one has to
        // go.
        QTest::newRow("below one picture") << 10 << qint64(100) << QStringList{};
    }
    void limitsEvictLeastRecentlyUsed()
    {
        QFETCH(int, maxImages);
        QFETCH(qint64, maxBytes);
        QFETCH(QStringList, kept);
        for (const char *path : {"/a.png", "/b.png", "/c.png"}) {
            m_peer.route("GET", QString::fromLatin1(path), pngReplyNetworkImageCache(Qt::blue));
            QVERIFY(!testsupport::await(m_cache->load(url(QString::fromLatin1(path)))).isNull());
        }
        QVERIFY(!m_cache->cached(url("/a.png")).isNull()); // a is now the most recent, c the least
        // Looking b up moves it to the front as well, giving b, a, c from newest to oldest.
        // Without this line b would be the oldest and would be evicted in place of c.
        m_cache->cached(url("/b.png"));
        // Nothing is loaded after this call, so the new limits must evict pictures already held,
        // not just affect later ones.
        m_cache->setLimits(maxImages, maxBytes);
        QCOMPARE(m_cache->imageCount(), kept.size());
        QVERIFY(!m_cache->contains(url("/c.png")));
        for (const QString &path : kept)
            QVERIFY2(m_cache->contains(url(path)), qPrintable(path));
        QVERIFY(m_cache->byteCount() <= maxBytes);
    }

    void failuresGiveNullAndAreNotStored_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << "/missing.png" << 404 << QByteArray("nope");
        // The status is a success, so only the failed decoding can turn this answer into a null
        // image.
        QTest::newRow("not a picture") << "/text.png" << 200 << QByteArray("<html>hello</html>");
        QTest::newRow("server error") << "/boom.png" << 500 << QByteArray();
    }
    void failuresGiveNullAndAreNotStored()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        testpeer::Reply r;
        r.status = status;
        r.body = body;
        m_peer.route("GET", path, r);
        QVERIFY(testsupport::await(m_cache->load(url(path))).isNull());
        // The same address is asked again because a remembered failure would also give null; only
        // the second request at the peer shows that nothing was stored.
        QVERIFY(testsupport::await(m_cache->load(url(path))).isNull());
        QCOMPARE(m_peer.count("GET", path), 2); // nothing kept in memory or on disk
        QCOMPARE(m_cache->imageCount(), 0);
    }

    void keepsEncodedBytesOfAnimatedPicturesOnly_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("animated");
        QTest::newRow("two frames") << tinyGif({0, 1}) << true;
        // This body carries the same looping block as the row above, so the number of frames has
        // to decide, not the format or the block.
        QTest::newRow("one frame") << tinyGif({1}) << false;
        QTest::newRow("png") << png(Qt::red) << false;
    }
    void keepsEncodedBytesOfAnimatedPicturesOnly()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, animated);
        testpeer::Reply r;
        r.status = 200;
        r.body = body;
        m_peer.route("GET", "/pic", r);
        const QImage image = testsupport::await(m_cache->load(url("/pic")));
        QVERIFY(!image.isNull());
        QCOMPARE(m_cache->animation(url("/pic")), animated ? body : QByteArray());
        // Kept bytes count against the memory bound like pixels do.
        QCOMPARE(m_cache->byteCount(), image.sizeInBytes() + (animated ? body.size() : 0));
        // The bound equals the pixels alone. A still picture just fits, while the two-frame GIF
        // exceeds it by its 85 encoded bytes and is dropped whole.
        m_cache->setLimits(10, image.sizeInBytes());
        QCOMPARE(m_cache->imageCount(), animated ? 0 : 1);
    }

    void onlyWebUrlsAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("resource") << QStringLiteral("qrc:/core/l10n/en.json");
        // The scheme is a web one, but the host is missing, so checking the scheme alone would let
        // this through.
        QTest::newRow("no host") << QStringLiteral("https:///x.png");
        QTest::newRow("empty") << QString();
    }
    void onlyWebUrlsAreFetched()
    {
        QFETCH(QString, url);
        QVERIFY(testsupport::await(m_cache->load(QUrl(url))).isNull());
        // The cache's own counter is used because none of these addresses points at the peer,
        // whose count would stay at zero anyway.
        QCOMPARE(m_cache->networkRequests(), 0);
    }

    // A redirect on the picture's own origin is followed; one to another host is not, and that
    // host never hears of the reader.
    void redirectsStayOnTheirOrigin()
    {
        // A second peer listening at the same time has its own port, which makes it a different
        // origin.
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        other.route("GET", "/pixel.png", pngReply(Qt::blue));
        m_peer.route("GET", "/moved.png", testpeer::Reply::empty(302).header("Location", (other.baseUrl() + "/pixel.png").toUtf8()));
        // The relative Location resolves against the address asked for, so this redirect stays on
        // m_peer.
        m_peer.route("GET", "/here.png", testpeer::Reply::empty(302).header("Location", "/real.png"));
        m_peer.route("GET", "/real.png", pngReply(Qt::green));
        QVERIFY(testsupport::await(m_cache->load(url("/moved.png"))).isNull());
        // A null image could also follow from a request that was sent and its answer discarded;
        // the count proves that none was sent.
        QCOMPARE(other.count("GET", "/pixel.png"), 0);
        const QImage here = testsupport::await(m_cache->load(url("/here.png")));
        QVERIFY(!here.isNull());
        QCOMPARE(here.pixelColor(0, 0), QColor(Qt::green));
    }

    void callbackFormRespectsOwnerLifetime()
    {
        m_peer.route("GET", "/owned.png", pngReplyNetworkImageCache(Qt::green, 100));
        int delivered = 0;
        auto owner = std::make_unique<QObject>();
        m_cache->fetch(url("/owned.png"), owner.get(), [&](const QImage &) { ++delivered; });
        owner.reset(); // the widget went away before the picture arrived
        QObject alive;
        QImage got;
        // The first request is still waiting out its 100 ms, so this fetch joins it, and the peer
        // counts one request for both owners.
        m_cache->fetch(url("/owned.png"), &alive, [&](const QImage &image) {
            ++delivered;
            got = image;
        });
        QTRY_COMPARE(delivered, 1);
        QCOMPARE(got.pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(m_peer.count("GET", "/owned.png"), 1);
        // In memory now: handed over before fetch returns.
        bool atOnce = false;
        // No event loop runs between this call and the check, so the flag can only be set from
        // inside fetch.
        m_cache->fetch(url("/owned.png"), &alive, [&](const QImage &) { atOnce = true; });
        QVERIFY(atOnce);
    }
};

VEBRIN_TEST(TestNetworkImageCache)
#include "test_network_image_cache.moc"
