// The attachment cache against the scripted peer: shared loads, the presign retry, the failed set
// of a key that does not open, the memory bounds; the poster presign cache on a manual clock; and
// the guards for untrusted media (launcher schemes, other hosts, decode bound, save names, logs).
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QtTest>

#include "await.h"
#include "core/api/http.h"
#include "core/base/clock.h"
#include "core/bubbles/attachment_cache.h"
#include "core/bubbles/media_safety.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace bubbles;
using testpeer::Reply;

namespace {

// Both keys are optional. Without a key no fresh address can be asked for, and without a file key
// the bytes are taken as they come.
AttachmentRef plainRef(std::optional<QString> key, std::optional<QString> fileKey = std::nullopt)
{
    AttachmentRef::Parts parts;
    parts.k = std::move(key);
    parts.fk = std::move(fileKey);
    parts.n = QStringLiteral("a.bin");
    return AttachmentRef(parts);
}

// Opens an "envelope" that is the plain bytes reversed, with the key "good" only.
class ReversingOpener final : public FileKeyOpener
{
public:
    // An empty result is how an opener reports a file it cannot open, and the cache turns that
    // into "decrypt failed".
    std::optional<QByteArray> open(const QByteArray &envelope, const QString &fileKey) override
    {
        if (fileKey != QLatin1String("good"))
            return std::nullopt;
        // The copy is reversed in place, leaving the envelope as it was: "cba" opens as "abc".
        QByteArray out(envelope);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

// For tests in which no fresh address is to be had. It is a coroutine only because the cache
// expects a task.
QCoro::Task<std::optional<PresignedUrl>> noPresign(QString)
{
    co_return std::nullopt;
}

// Turns the exception of a failed load into its reason, so tables can compare outcomes as text.
// "loaded" stands for no exception. It blocks until the load is over, so a test that has to act in
// between cannot use it.
QString reasonOf(AttachmentCache &cache, const AttachmentRef &r, const QString &address)
{
    try {
        testsupport::await(cache.load(r, address));
    } catch (const AttachmentUnavailable &e) {
        return e.reason();
    }
    return QStringLiteral("loaded");
}

} // namespace

// The peer and the client are shared by all tests, while each test builds its own caches. Nothing
// held or marked as failed can therefore leak from one test into the next.
class TestAttachmentCache : public QObject
{
    Q_OBJECT

    testpeer::TestPeer m_peer;
    // Null until initTestCase has run.
    QNetworkAccessManager *m_client = nullptr;

    // Reads the peer's address when called, so the peer must already be listening. The function it
    // returns holds copies and no reference to this object.
    AttachmentCache::Presign peerPresign()
    {
        const QString base = m_peer.baseUrl();
        // Becomes null by itself if the client is destroyed before a presign is asked for.
        QPointer<QNetworkAccessManager> client(m_client);
        // The lambda is deliberately no coroutine. Captures live in the lambda object and would be
        // gone if it were destroyed while a coroutine is suspended. Passing them on as arguments
        // copies them into the coroutine's own frame.
        return [base, client](QString key) -> QCoro::Task<std::optional<PresignedUrl>> {
            return presignVia(client, base, std::move(key));
        };
    }
    // Everything is taken by value, because the frame has to own what it uses after the wait.
    static QCoro::Task<std::optional<PresignedUrl>> presignVia(QPointer<QNetworkAccessManager> client, QString base,
                                                               QString key)
    {
        auto send = http::send(client, QNetworkRequest(QUrl(base + "/uploads/presign?key=" + key)), "GET", {},
                               std::chrono::seconds(10));
        const http::Result r = co_await std::move(send);
        // A failed request and any status but 200 look the same to the cache: no address.
        if (!r.ok() || r.status != 200)
            co_return std::nullopt;
        // Parsing is told not to throw, so a malformed body yields a discarded value for
        // presignFromReply to judge.
        co_return presignFromReply(Json::parse(r.body.toStdString(), nullptr, false));
    }

private slots:
    void initTestCase()
    {
        // If this check fails, Qt Test runs none of the tests, so they can rely on a listening
        // peer.
        QVERIFY(m_peer.listen());
        m_client = http::createHttpClient(this);
    }
    // Runs before each test and each table row, so the request counts below start from zero.
    void init() { m_peer.clearRequests(); }

    void concurrentLoadsShareOneFetch()
    {
        // The gate holds the reply back until both loads are under way. Without it the first could
        // finish early, and the second would be answered from the cache instead of sharing the
        // fetch.
        auto gate = std::make_shared<testpeer::Gate>();
        m_peer.route("GET", "/files/shared", Reply::json(200, "plain bytes").heldBy(gate));
        AttachmentCache cache(AttachmentCache::httpFetch(m_client), noPresign);
        const QString url = m_peer.baseUrl() + "/files/shared";
        // QCoro tasks start when they are called, not when they are awaited, so both loads are
        // running before the wait below.
        auto first = cache.load(plainRef(std::nullopt), url);
        auto second = cache.load(plainRef(std::nullopt), url);
        QVERIFY(m_peer.waitForRequests("GET", "/files/shared", 1));
        gate->open();
        QCOMPARE(testsupport::await(std::move(first)), QByteArray("plain bytes"));
        QCOMPARE(testsupport::await(std::move(second)), QByteArray("plain bytes"));
        QCOMPARE(m_peer.count("GET", "/files/shared"), 1);
        // Held now: answered without a fetch, and peek sees it.
        QCOMPARE(testsupport::await(cache.load(plainRef(std::nullopt), url)), QByteArray("plain bytes"));
        QCOMPARE(m_peer.count("GET", "/files/shared"), 1);
        QCOMPARE(cache.peek(plainRef(std::nullopt), url), std::optional<QByteArray>("plain bytes"));
    }

    void failuresAndPresignRetry_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<int>("presignStatus");
        QTest::addColumn<int>("freshStatus");
        QTest::addColumn<QString>("outcome");
        // Without a storage key there is nothing to presign. The first failure is final, and the
        // presign route is not asked.
        QTest::newRow("no storage key") << false << 200 << 200 << "fetch failed";
        QTest::newRow("presign refused") << true << 500 << 200 << "presign failed";
        // The fresh address is tried once. Its failure ends the load without a second presign,
        // which the count of 1 below confirms.
        QTest::newRow("fresh address fails") << true << 200 << 404 << "fetch failed after refresh";
        QTest::newRow("fresh address loads") << true << 200 << 200 << "loaded";
    }
    void failuresAndPresignRetry()
    {
        QFETCH(bool, withKey);
        QFETCH(int, presignStatus);
        QFETCH(int, freshStatus);
        QFETCH(QString, outcome);
        // The 403 plays an address that has run out and sets off the presign retry.
        m_peer.route("GET", "/files/expired", Reply::empty(403));
        m_peer.route("GET", "/files/fresh", Reply::json(freshStatus, "fresh bytes"));
        // The address in the reply leads back to the peer, so the retry is served by the route
        // above it.
        m_peer.route("GET", "/uploads/presign",
                     Reply::json(presignStatus, ("{\"url\":\"" + m_peer.baseUrl() + "/files/fresh\"}").toUtf8()));
        AttachmentCache cache(AttachmentCache::httpFetch(m_client), peerPresign());
        const auto r = plainRef(withKey ? std::optional<QString>("uploads/k1") : std::nullopt);
        QCOMPARE(reasonOf(cache, r, m_peer.baseUrl() + "/files/expired"), outcome);
        QCOMPARE(m_peer.count("GET", "/uploads/presign"), withKey ? 1 : 0);
        // A fetch failure is not remembered: the next load asks again.
        QVERIFY(!cache.hasFailed(AttachmentCache::keyFor(r, m_peer.baseUrl() + "/files/expired")));
    }

    void sealedFiles()
    {
        m_peer.route("GET", "/files/sealed", Reply::json(200, "cba"));
        const QString url = m_peer.baseUrl() + "/files/sealed";
        {
            // The placeholder opener refuses every sealed file.
            AttachmentCache cache(AttachmentCache::httpFetch(m_client), noPresign);
            // This cache is built without an opener and uses its default one. The file arrives,
            // but opening it fails.
            QCOMPARE(reasonOf(cache, plainRef("k-sealed", "good"), url), QStringLiteral("decrypt failed"));
            // The second load is refused from the failed set, so the count below stays at 1.
            // Fetching again would not help, since the same key would fail on the same bytes.
            QCOMPARE(reasonOf(cache, plainRef("k-sealed", "good"), url), QStringLiteral("previously failed"));
            QCOMPARE(m_peer.count("GET", "/files/sealed"), 1);
        }
        // A new cache starts with an empty failed set, so the refusals above do not carry over.
        AttachmentCache cache(AttachmentCache::httpFetch(m_client), noPresign, std::make_unique<ReversingOpener>());
        QCOMPARE(testsupport::await(cache.load(plainRef("k-ok", "good"), url)), QByteArray("abc"));
        // The failure is filed under the attachment's key and not its address: k-ok uses the same
        // address and stays usable.
        QCOMPARE(reasonOf(cache, plainRef("k-bad", "wrong"), url), QStringLiteral("decrypt failed"));
        QVERIFY(cache.hasFailed("k-bad"));
        QVERIFY(!cache.hasFailed("k-ok"));
    }

    // The lock clears the cache while a fetch runs: what that fetch brings is handed to its load
    // and kept nowhere, so after the lock nothing of it is peeked or loaded without a new fetch,
    // and a file that then does not open is not remembered as failed.
    void clearedWhileFetching_data()
    {
        // An empty text stands for no file key, since the column holds a plain string and not an
        // optional.
        QTest::addColumn<QString>("fileKey"); // "": a plain file
        QTest::addColumn<QString>("outcome");
        QTest::newRow("plain file") << ""
                                    << "loaded";
        QTest::newRow("sealed file") << "good"
                                     << "loaded";
        QTest::newRow("sealed file that does not open") << "wrong"
                                                        << "decrypt failed";
    }
    void clearedWhileFetching()
    {
        QFETCH(QString, fileKey);
        QFETCH(QString, outcome);
        auto gate = std::make_shared<testpeer::Gate>();
        // Serves the held reply a single time. The second load further down gets the route that is
        // set after the lock.
        m_peer.routeOnce("GET", "/files/locked", Reply::json(200, "cba").heldBy(gate));
        AttachmentCache cache(AttachmentCache::httpFetch(m_client), noPresign, std::make_unique<ReversingOpener>());
        const QString url = m_peer.baseUrl() + "/files/locked";
        const auto r =
            plainRef(QStringLiteral("k-locked"), fileKey.isEmpty() ? std::nullopt : std::optional<QString>(fileKey));
        // Starts the load without blocking, so the cache can be cleared in the middle of it. The
        // lambda captures nothing, because it is a temporary and its captures would die with it.
        // The cache goes in by reference and outlives the task, the rest by value.
        auto running = [](AttachmentCache &c, AttachmentRef ref, QString address) -> QCoro::Task<QString> {
            try {
                co_await c.load(ref, address);
            } catch (const AttachmentUnavailable &e) {
                co_return e.reason();
            }
            co_return QStringLiteral("loaded");
        }(cache, r, url);
        // The request must have reached the peer before the cache is cleared. Otherwise clear()
        // could come before the fetch, and the test would prove nothing.
        QVERIFY(m_peer.waitForRequests("GET", "/files/locked", 1));
        // Has to happen while the gate is still closed, so that the bytes arrive in a cache that
        // has been emptied.
        cache.clear();
        gate->open();
        QCOMPARE(testsupport::await(std::move(running)), outcome);
        QVERIFY(!cache.peek(r, url));
        QCOMPARE(cache.itemsHeld(), 0);
        QCOMPARE(cache.bytesHeld(), 0);
        QVERIFY(!cache.hasFailed(AttachmentCache::keyFor(r, url)));
        // The next load fetches again.
        m_peer.route("GET", "/files/locked", Reply::json(200, "cba"));
        // For the wrong key this must again be "decrypt failed". "previously failed" would mean
        // that the load from before the lock had left a mark.
        QCOMPARE(reasonOf(cache, r, url), outcome);
        QCOMPARE(m_peer.count("GET", "/files/locked"), 2);
    }

    void memoryBounds()
    {
        const QByteArray mib(1024 * 1024, 'x');
        QHash<QString, QByteArray> files;
        // One MiB above the limit for a single file.
        files.insert("big", mib.repeated(33));
        for (int i = 0; i < 5; ++i)
            files.insert(QString::number(i), mib.repeated(20));
        // Answers from memory, with the path less its leading slash as the file's name: "mem:/big"
        // looks up "big". The inner lambda captures nothing and takes the bytes as an argument, so
        // they live in the coroutine's frame.
        const AttachmentCache::Fetch fetch = [files](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
            return [](std::optional<QByteArray> b) -> QCoro::Task<std::optional<QByteArray>> {
                co_return b;
            }(files.contains(url.path().mid(1)) ? std::optional<QByteArray>(files.value(url.path().mid(1)))
                                                : std::nullopt);
        };
        AttachmentCache cache(fetch, noPresign);
        QCOMPARE(testsupport::await(cache.load(plainRef(std::nullopt), "mem:/big")).size(), 33 * mib.size());
        QVERIFY(!cache.peek(plainRef(std::nullopt), "mem:/big")); // over 32 MiB: handed out, not kept
        // Three files make 60 MiB and fit. The fourth would make 80, so file 0 goes and 60 remain.
        for (int i = 0; i < 4; ++i)
            testsupport::await(cache.load(plainRef(std::nullopt), "mem:/" + QString::number(i)));
        // 4 x 20 MiB passed 64 MiB: the oldest went first.
        QVERIFY(cache.bytesHeld() <= AttachmentCache::kMaxBytes);
        QVERIFY(!cache.peek(plainRef(std::nullopt), "mem:/0"));
        QVERIFY(cache.peek(plainRef(std::nullopt), "mem:/1"));
        QVERIFY(cache.peek(plainRef(std::nullopt), "mem:/3"));
    }

    // Poster addresses are kept for less than they are valid, and a failed poster gets one fresh
    // address before it counts as missing.
    void posterPresigns()
    {
        // Milliseconds. The clock reads this variable by reference, so raising it moves the time
        // on for the cache.
        qint64 now = 5000000;
        const Clock clock([&now] { return now; });
        m_peer.route(
            "GET", "/uploads/presign",
            Reply::json(200, ("{\"url\":\"" + m_peer.baseUrl() + "/p.jpg?sig=1\",\"expires_in\":600}").toUtf8()));
        PresignCache cache(peerPresign(), clock);
        // An address valid for 600 seconds is kept for 450, so one handed out late still has time
        // left to be used.
        QCOMPARE(PresignCache::keepFor(std::chrono::seconds(600)), std::chrono::seconds(450));
        // With no stated validity an assumed one is used, and the kept time must stay below that
        // too.
        QVERIFY(PresignCache::keepFor(std::nullopt) < PresignCache::kAssumedValidity);

        // Both are asked for before either is awaited, and they share a single presign.
        auto a = cache.address("v.mp4.jpg");
        auto b = cache.address("v.mp4.jpg");
        QVERIFY(testsupport::await(std::move(a)).has_value());
        QVERIFY(testsupport::await(std::move(b)).has_value());
        QCOMPARE(m_peer.count("GET", "/uploads/presign"), 1);
        // 449 of the 450 seconds have passed, so the held address still answers.
        now += 449000;
        QVERIFY(testsupport::await(cache.address("v.mp4.jpg")).has_value());
        QCOMPARE(m_peer.count("GET", "/uploads/presign"), 1);
        now += 1000; // kept time over, still within the address's own validity
        // The end is exclusive: at exactly 450 seconds the address is no longer held.
        QVERIFY(!cache.holds("v.mp4.jpg"));
        QVERIFY(testsupport::await(cache.address("v.mp4.jpg")).has_value());
        QCOMPARE(m_peer.count("GET", "/uploads/presign"), 2);

        // Asks for a new address even though one is held, because a poster that failed to load has
        // shown the held one to be of no use.
        QVERIFY(testsupport::await(cache.refresh("v.mp4.jpg")).has_value());
        QCOMPARE(m_peer.count("GET", "/uploads/presign"), 3);
        // The one fresh address is used up. The second call gives nothing and does not ask the
        // peer, so the count stays at 3.
        QVERIFY(!testsupport::await(cache.refresh("v.mp4.jpg")).has_value());
        QCOMPARE(m_peer.count("GET", "/uploads/presign"), 3);
    }

    void launcherSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://example.org/a" << true;
        // Schemes do not depend on case, and QUrl lowers them when parsing.
        QTest::newRow("upper-case http") << "HTTP://example.org/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "smb://host/share" << false;
        // The right scheme is not enough, an address without a host is refused as well.
        QTest::newRow("no host") << "https:///path" << false;
    }
    void launcherSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(launcherAccepts(QUrl(url)), accepted);
    }

    void otherHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("server's host") << "https://chat.example.org/uploads/a.png" << true;
        QTest::newRow("relative path") << "/uploads/a.png" << true;
        QTest::newRow("host case") << "https://CHAT.example.org/uploads/a.png" << true;
        QTest::newRow("other host") << "https://tracker.example.net/a.png" << false;
        // The port belongs to the comparison, so another service on the same machine counts as
        // foreign.
        QTest::newRow("same host, other port") << "https://chat.example.org:8443/a.png" << false;
        // Begins with a slash like a relative path but names another host. Looking only at the
        // first character would let it load.
        QTest::newRow("scheme-relative") << "//tracker.example.net/a.png" << false;
        // The scheme counts too: the same host over plain http is not the server's own address.
        QTest::newRow("plain http to an https server") << "http://chat.example.org/a.png" << false;
    }
    void otherHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QCOMPARE(loadsWithoutAsking(url, {QStringLiteral("https://chat.example.org")}), loads);
    }

    void decodeBound()
    {
        // 20 x 10 makes 200 pixels, the number the lower bound below is set against.
        QImage small(20, 10, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        const DecodedImage ok = decodeBounded(png);
        QCOMPARE(ok.image.size(), QSize(20, 10));
        QVERIFY(!ok.refused);
        // The same file under a lower bound is refused before any pixel is allocated.
        const DecodedImage refused = decodeBounded(png, 199);
        QVERIFY(refused.refused);
        QVERIFY(refused.image.isNull());
        // A header declaring 60000 x 60000 pixels is refused from its size alone.
        // The same PNG declaring 60000 x 60000 pixels (its header checksum made right).
        QByteArray huge = png;
        // The chunk's type is followed by the width at offset 4 and the height at offset 8, each
        // four bytes with the highest first.
        const qsizetype ihdr = huge.indexOf("IHDR");
        for (const int offset : {4, 8}) {
            // 0xEA60 is 60000. Only the two low bytes are written, because the high ones are
            // already zero for 20 and 10.
            huge[ihdr + offset + 2] = char(0xEA);
            huge[ihdr + offset + 3] = char(0x60);
        }
        // The checksum covers the four bytes of the type and the 13 of the header, 17 in all. Left
        // stale, it could get the file rejected as damaged, and the size bound would not be what
        // is tested.
        quint32 crc = 0xFFFFFFFFu;
        for (qsizetype i = ihdr; i < ihdr + 17; ++i) {
            crc ^= quint8(huge[i]);
            // One bit per turn. The bracket is all ones when the lowest bit is set and zero
            // otherwise, so the polynomial is applied only when it is due.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        // Written with the highest byte first, directly behind the 17 bytes it covers.
        for (int k = 0; k < 4; ++k)
            huge[ihdr + 17 + k] = char((crc >> (24 - 8 * k)) & 0xFF);
        const DecodedImage refusedHuge = decodeBounded(huge);
        // The declared size is reported even though nothing was decoded, so a caller can still
        // tell how large the picture claims to be.
        QCOMPARE(refusedHuge.size, QSize(60000, 60000));
        QVERIFY(refusedHuge.refused);
        QVERIFY(refusedHuge.image.isNull());
        // Bytes in no known format give an empty image and do not throw.
        QVERIFY(decodeBounded("not a picture").image.isNull());
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "photo.jpg"
                               << "photo.jpg";
        // Only the last path part is kept, and its leading dot goes too, so the saved file is not
        // a hidden one.
        QTest::newRow("path parts") << "../../.bashrc"
                                    << "bashrc";
        // Backslashes separate path parts on every platform, since the name may come from a
        // Windows machine.
        QTest::newRow("windows path") << "C:\\Users\\x\\evil.exe"
                                      << "evil.exe";
        QTest::newRow("control and reserved characters") << QStringLiteral("a\u0001b<c>:d?.png") << "abcd.png";
        // The override character makes the text after it display from right to left, so this name
        // would look as if it ended in "exe.jpg". Removing it shows the real extension.
        QTest::newRow("bidi override") << QStringLiteral("invoice\u202Egpj.exe") << "invoicegpj.exe";
        // Nothing is left once the dots are gone, so the fallback passed by the test is used, as
        // for an empty name.
        QTest::newRow("only dots") << "..."
                                   << "image";
        QTest::newRow("empty") << ""
                               << "image";
        // The character takes two bytes in UTF-8: 98 of them make 196, and ".png" brings the name
        // to 200. The cut falls on the stem and between whole characters.
        QTest::newRow("long name keeps its extension")
            << QString(300, QChar(0x00E9)) + ".png" << QString(98, QChar(0x00E9)) + ".png";
    }
    void saveNames()
    {
        QFETCH(QString, proposed);
        QFETCH(QString, expected);
        const QString name = safeSaveName(proposed, QStringLiteral("image"));
        QCOMPARE(name, expected);
        // The limit is in bytes and not characters, so the name is measured in UTF-8.
        QVERIFY(name.toUtf8().size() <= kMaxSaveNameBytes);
    }

    void logAddresses()
    {
        // User name, password, query and fragment are all left out, since a log must not hold a
        // password or a signature that opens the file. Host and path remain to tell which file was
        // meant.
        QCOMPARE(urlForLog("https://user:pw@cdn.example.org/v/clip.mp4?X-Signature=abc#t=3"),
                 QStringLiteral("https://cdn.example.org/v/clip.mp4"));
        // A path without a host loses its query in the same way.
        QCOMPARE(urlForLog("/local/clip.mp4?token=1"), QStringLiteral("/local/clip.mp4"));
    }
};

VEBRIN_TEST(TestAttachmentCache)
#include "attachment_cache_test.moc"
