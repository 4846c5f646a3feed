// Inline videos share at most two live players (the least recent idle one gives its player
// back, a playing one never does) and only one plays at a time; the image viewer's zoom.
#include <QtTest>

#include <cmath>

#include "core/base/reactive.h"
#include "core/bubbles/media_player.h"
#include "fake_player.h"
#include "test_registry.h"

using namespace bubbles;
using testsupport::FakePlayer;
using testsupport::fakes;

class TestInlineVideos : public QObject
{
    Q_OBJECT

private slots:
    void thirdVideoEvictsTheFirst()
    {
        LivePlayers live;
        InlineVideo a(QUrl("https://x/a.mp4"), live, fakes());
        InlineVideo b(QUrl("https://x/b.mp4"), live, fakes());
        InlineVideo c(QUrl("https://x/c.mp4"), live, fakes());
        a.activate();
        b.activate();
        QVERIFY(a.hasPlayer() && !a.isPlaying()); // b's start paused a
        QVERIFY(b.isPlaying());
        c.activate();
        QVERIFY(!a.hasPlayer()); // back to its placeholder
        QVERIFY(b.hasPlayer() && !b.isPlaying());
        QVERIFY(c.isPlaying());
        QCOMPARE(live.playing(), &c);
        a.activate(); // a tap brings it back and evicts b, the least recent idle one
        QVERIFY(a.isPlaying());
        QVERIFY(!b.hasPlayer());
        QVERIFY(c.hasPlayer() && !c.isPlaying());
    }

    void playingVideoIsNeverEvicted()
    {
        LivePlayers live;
        InlineVideo a(QUrl("https://x/a.mp4"), live, fakes());
        InlineVideo b(QUrl("https://x/b.mp4"), live, fakes());
        InlineVideo c(QUrl("https://x/c.mp4"), live, fakes());
        InlineVideo d(QUrl("https://x/d.mp4"), live, fakes());
        a.setVolume(0.25);
        a.activate();
        QCOMPARE(static_cast<FakePlayer *>(a.player())->volume, 0.25);
        b.showFirstFrame();
        c.showFirstFrame(); // a is the least recent but plays: it keeps its player
        QVERIFY(a.isPlaying() && a.hasPlayer());
        QVERIFY(b.hasPlayer() && c.hasPlayer());
        d.showFirstFrame(); // now b is the least recent idle one
        QVERIFY(!b.hasPlayer());
        QVERIFY(a.isPlaying() && c.hasPlayer() && d.hasPlayer());
    }

    void brokenVideoFailsAndLeavesTheCount()
    {
        LivePlayers live;
        InlineVideo broken(QUrl("https://x/broken"), live, fakes());
        broken.activate();
        QVERIFY(broken.failed());
        QVERIFY(!broken.hasPlayer());
        QCOMPARE(live.liveCount(), 0);
        broken.activate();
        QVERIFY(!broken.hasPlayer()); // a failed video takes no taps
    }

    void finishedVideoRestartsFromTheStart()
    {
        LivePlayers live;
        InlineVideo a(QUrl("https://x/a.mp4"), live, fakes());
        a.activate();
        a.player()->seek(1000);
        a.togglePlay();
        QVERIFY(!a.isPlaying());
        a.togglePlay();
        QVERIFY(a.isPlaying());
        QCOMPARE(a.player()->positionMs(), 0);
    }

    // Every player of the program follows the one shared volume: from its start and at once
    // when the volume moves, without a view's start putting it back to full.
    void playersFollowTheSharedVolume()
    {
        reactive::ValueNotifier<double> shared(0.4);
        LivePlayers live;
        const MediaPlayerFactory factory = followingVolume(fakes(), shared);
        InlineVideo a(QUrl("https://x/a.mp4"), live, factory);
        InlineVideo b(QUrl("https://x/b.mp4"), live, factory);
        a.activate();
        b.showFirstFrame();
        auto *playing = static_cast<FakePlayer *>(a.player());
        auto *idle = static_cast<FakePlayer *>(b.player());
        QCOMPARE(playing->volume, 0.4);
        shared.set(0.7);
        QCOMPARE(playing->volume, 0.7);
        QCOMPARE(idle->volume, 0.7);
        b.evict(); // a player that went no longer listens
        shared.set(0.1);
        QCOMPARE(playing->volume, 0.1);
    }
};

class TestViewerZoom : public QObject
{
    Q_OBJECT

private slots:
    void doubleTap_data()
    {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::newRow("at 1 zooms to 2.5") << 1.0 << 2.5;
        QTest::newRow("1.05 is not zoomed") << 1.05 << 2.5;
        QTest::newRow("at 2.5 goes back to 1") << 2.5 << 1.0;
        QTest::newRow("below 1 zooms to 2.5") << 0.5 << 2.5;
    }
    void doubleTap()
    {
        QFETCH(double, before);
        QFETCH(double, after);
        ViewerZoom zoom;
        zoom.pinch(before, QPointF(100, 80));
        QCOMPARE(zoom.scale, before);
        zoom.doubleTap();
        QCOMPARE(zoom.scale, after);
        QCOMPARE(zoom.pan, QPointF()); // from the top-left corner, never the clicked point
    }

    void scaleStaysWithinBounds()
    {
        ViewerZoom zoom;
        zoom.wheel(-200, QPointF(10, 10)); // one e-fold in
        QVERIFY(std::abs(zoom.scale - std::exp(1.0)) < 1e-9);
        for (int i = 0; i < 20; ++i)
            zoom.wheel(-400, QPointF(50, 50));
        QCOMPARE(zoom.scale, kViewerMaxScale);
        zoom.pinch(0.01, QPointF(50, 50));
        QCOMPARE(zoom.scale, kViewerMinScale);
    }

    void zoomKeepsThePointUnderThePointer()
    {
        ViewerZoom zoom;
        const QPointF at(120, 40);
        zoom.pinch(2, at);
        // The image point that was under `at` (itself, at scale 1) is still there.
        QCOMPARE(at * zoom.scale + zoom.pan, at);
    }
};

VEBRIN_TEST(TestInlineVideos)
VEBRIN_TEST(TestViewerZoom)
#include "media_player_test.moc"
