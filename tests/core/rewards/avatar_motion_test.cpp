// Whether an avatar moves: only GIF and WebP paths are fetched (the path alone, lower-cased),
// frames are counted without decoding, answers are kept but a failed fetch is not, and a body
// beyond 10 MiB is refused without being read whole.
#include <QtTest>

#include "await.h"
#include "core/rewards/avatar_motion.h"
#include "test_peer.h"
#include "test_registry.h"

using rewards::AvatarMotion;
using testsupport::await;

namespace {

// A 1 x 1 GIF with `frames` images.
QByteArray gif(int frames)
{
    // The opening bytes come once, the same block is added per frame and a closing piece follows
    // the loop, so gif(1) and gif(2) differ only in their number of frames.
    QByteArray out = QByteArray::fromHex("47494638396101000100800000000000ffffff");
    for (int i = 0; i < frames; ++i)
        out += QByteArray::fromHex("21f90400000000002c00000000010001000002024401"
                                   "00");
    out += QByteArray::fromHex("3b");
    return out;
}

} // namespace

// Most checks replace the fetch with a lambda that counts its calls. Those about failure and size
// go over HTTP to a local test peer.
class TestAvatarMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsFramesWithoutDecoding()
    {
        QCOMPARE(AvatarMotion::frameCount(gif(1)), 1);
        QCOMPARE(AvatarMotion::frameCount(gif(2)), 2);
        // Bytes that are no picture give 0 instead of an error, so they end up as not moving.
        QCOMPARE(AvatarMotion::frameCount(QByteArrayLiteral("not a picture")), 0);
    }

    void whatIsFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("moves");
        // The body would move if it were read, so the false answer shows that the path alone ruled
        // it out.
        QTest::newRow("a png is never fetched") << "https://cdn.test/a.png" << gif(2) << false << false;
        // The query is ignored and the path lower-cased: /A.GIF?size=2 is judged as /a.gif.
        QTest::newRow("GIF in capitals with a query") << "https://cdn.test/A.GIF?size=2" << gif(2) << true << true;
        QTest::newRow("a single-frame gif") << "https://cdn.test/a.gif" << gif(1) << true << false;
        // The body is a GIF under a webp path: the path decides whether to fetch, the bytes decide
        // whether it moves.
        QTest::newRow("a webp path is fetched") << "https://cdn.test/a.webp" << gif(2) << true << true;
        QTest::newRow("a picture that does not read")
            << "https://cdn.test/a.gif" << QByteArray("junk") << true << false;
        QTest::newRow("an address that does not parse") << "http://[::1" << gif(2) << false << false;
    }
    void whatIsFetched()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(bool, fetched);
        QFETCH(bool, moves);
        int calls = 0;
        // The counter is captured by reference and must outlive motion, so it is declared first.
        AvatarMotion motion([&calls, body](QString) -> QCoro::Task<QByteArray> {
            ++calls;
            co_return body;
        });
        QCOMPARE(await(motion.moves(url)), moves);
        QCOMPARE(calls, fetched ? 1 : 0);
        // The answer is kept: a second check fetches nothing.
        QCOMPARE(await(motion.moves(url)), moves);
        // This holds for the junk body as well: its fetch succeeded, so the answer "does not move"
        // is kept like any other.
        QCOMPARE(calls, fetched ? 1 : 0);
    }

    void theAnimatedFormIsRecognised()
    {
        // The marker is found despite its capitals and the query after the path.
        QVERIFY(AvatarMotion::isCappedAnimated(QStringLiteral("https://cdn.test/u/1.ANIM.gif?v=2")));
        QVERIFY(!AvatarMotion::isCappedAnimated(QStringLiteral("https://cdn.test/u/1.gif")));
    }

    void aFailedFetchIsTriedAgain()
    {
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        peer.route("GET", QStringLiteral("/a.gif"), testpeer::Reply::json(404, "{}"));
        // Without a fetch function given, the default one sends real requests to the peer.
        AvatarMotion motion;
        const QString url = peer.baseUrl() + QStringLiteral("/a.gif");
        // A failed fetch also reads as not moving. The caller cannot tell the two apart, but only
        // an answer from a successful fetch is kept.
        QVERIFY(!await(motion.moves(url)));
        peer.route("GET", QStringLiteral("/a.gif"), testpeer::Reply::json(200, gif(2)));
        QVERIFY(await(motion.moves(url)));
        // One request got the 404 and one got the picture. The third check below is answered from
        // what was kept, so the count stays at 2.
        QCOMPARE(peer.count("GET", QStringLiteral("/a.gif")), 2);
        QVERIFY(await(motion.moves(url)));
        QCOMPARE(peer.count("GET", QStringLiteral("/a.gif")), 2);
    }

    void aBodyBeyondTenMebibytesIsRefused()
    {
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        // A moving GIF followed by padding past the cap.
        peer.route("GET", QStringLiteral("/big.gif"),
                   testpeer::Reply::stream(200, AvatarMotion::kMaxBytes + 1024, true));
        AvatarMotion motion;
        QVERIFY(!await(motion.moves(peer.baseUrl() + QStringLiteral("/big.gif"))));
        // A refused body still counts as a fetch.
        QCOMPARE(motion.fetches(), 1);
        // Not kept: the next check fetches again.
        QVERIFY(!await(motion.moves(peer.baseUrl() + QStringLiteral("/big.gif"))));
        QCOMPARE(motion.fetches(), 2);
    }
};

VEBRIN_TEST(TestAvatarMotion)
#include "avatar_motion_test.moc"
