// The full-screen viewer clicked offscreen: overlays that go after 3 s and come back on a move or
// a tap, the badge from the receiver's readings ("720p · 15 fps"), the controls (side by side in
// a window under 520 px high) whose stop-watching closes the page, and the page of a share that
// ended; pictures dark and light.
#include <QPainter>
#include <QtTest>

#include "core/voice_view/share_frames.h"
#include "core/voice_view/stream_watch.h"
#include "features/screen_share/share_fullscreen_viewer.h"
#include "features/screen_share/stream_controls_dialog.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using namespace screen_share;
using testsupport::ManualTimers;

namespace {

// A receiver at 1280x720, 15 fps, that got `kbps` more each second.
struct Receiver
{
    // A running total that grows with each reading, so the number of readings stands in for time
    // in these tests.
    qint64 bytes = 0;
    int kbps = 1400;
    bool present = true;
    // A test changes this to act as if the share had been published again as another track.
    QString sid = QStringLiteral("TR_1");
    std::optional<ShareReceiverReading> read()
    {
        // An absent share gives no reading, and the total stays where it was.
        if (!present)
            return std::nullopt;
        // 1400 kbit/s adds 175,000 bytes per reading. The cast comes first so that the product is
        // worked out in 64 bits.
        bytes += qint64(kbps) * 1000 / 8;
        ShareReceiverReading r;
        r.trackSid = sid;
        r.mediaTrackId = QStringLiteral("m1");
        r.bytesReceived = bytes;
        r.fps = 15;
        r.width = 1280;
        r.height = 720;
        r.attribute = QStringLiteral("1280x720@1500,640x360@600,320x180@150");
        return r;
    }
};

// The member order matters. Members are destroyed from last to first, so the window, and the page
// it owns, go before the frames, the watch and the timers that the page was given by reference or
// pointer.
struct Viewer
{
    ManualTimers timers;
    voice_view::StreamWatch watch;
    voice_view::ShareFrames frames;
    // The page's callbacks hold their own copies of these shared pointers, so the receiver, the
    // close count and the sent messages live as long as any callback does.
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::shared_ptr<int> closed = std::make_shared<int>(0);
    std::shared_ptr<QStringList> sent = std::make_shared<QStringList>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The window owns the page. This pointer becomes null by itself when the page is deleted
    // early, as metricsRelays() does.
    QPointer<ScreenShareFullscreenScreen> page;

    explicit Viewer(QSize size = {900, 600})
    {
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor(0xFF2A3A5A));
        frames.setFrame(QStringLiteral("bea"), frame);
        watch.watch(QStringLiteral("bea"));
        ScreenShareFullscreenScreen::Inputs in;
        in.identity = QStringLiteral("bea");
        in.name = QStringLiteral("Bea");
        in.keepAwake = false;
        auto r = receiver;
        auto s = sent;
        in.source.read = [r] { return r->read(); };
        in.source.send = [s](const QString &topic, const QByteArray &payload) {
            // Topic and payload are joined into one text, so a test can compare a whole message at
            // once.
            s->append(topic + QLatin1Char(' ') + QString::fromUtf8(payload));
        };
        auto c = closed;
        in.onClose = [c] { ++*c; };
        page = new ScreenShareFullscreenScreen(watch, &frames, timers, in, window.get());
        window->resize(size);
        page->resize(size);
        window->show();
        // QVERIFY returns from this constructor alone: on failure the test is marked failed, but
        // the calling test function still runs on.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Fires the page's sample timer by hand n times, so a test covers many seconds without
    // waiting. Each firing must be accepted, or the test fails.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            QVERIFY(timers.fire(ScreenShareFullscreenScreen::kSampleEvery));
    }
    // A tap where the pointer already is (no move, which would reveal the overlays first).
    void tap(QPoint at)
    {
        // Both events go straight to the page. The release lists no held button, as Qt reports the
        // state after the event.
        QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, page->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(page, &press);
        QApplication::sendEvent(page, &release);
    }
    // The move comes first, so the overlays are up when the button is pressed. Callers work out a
    // button's rectangle before this call, while the overlays are still visible, because it is
    // empty when they are hidden.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseMove(page, at);
        QTest::mouseClick(page, button, {}, at);
    }
};

} // namespace

class TestShareFullscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void overlaysGoAfterThreeSeconds()
    {
        Viewer v;
        QVERIFY(v.page->overlaysVisible());
        QVERIFY(v.timers.fire(ScreenShareFullscreenScreen::kOverlayHold));
        QVERIFY(!v.page->overlaysVisible());
        QVERIFY(v.page->buttonRect(ScreenShareFullscreenScreen::Button::close).isEmpty()); // no input while hidden
        // A move brings them back with a new hold; a tap hides them at once.
        QTest::mouseMove(v.page, QPoint(300, 300));
        // Two different points make sure that at least one of the moves changes the pointer's
        // place, wherever it was before.
        QTest::mouseMove(v.page, QPoint(310, 300));
        QTRY_VERIFY(v.page->overlaysVisible());
        v.tap(QPoint(400, 300));
        QVERIFY(!v.page->overlaysVisible());
        // Hiding by tap must also stop the running hold. The next tap then starts exactly one, so
        // holds do not pile up.
        QCOMPARE(v.timers.activeCount(ScreenShareFullscreenScreen::kOverlayHold), 0);
        v.tap(QPoint(400, 300));
        QVERIFY(v.page->overlaysVisible());
        QCOMPARE(v.timers.activeCount(ScreenShareFullscreenScreen::kOverlayHold), 1);
    }

    void badgeFromTheReceiver()
    {
        Viewer v;
        v.tick();
        QVERIFY(!v.page->status()); // the first reading has nothing to compare with
        v.tick();
        // Each tick brings 175,000 bytes, which is 1400 kbit/s and is shown as 1.4 Mbps.
        QCOMPARE(v.page->badgeLines(), QStringList{QStringLiteral("720p · 15 fps · 1.4 Mbps")});
        // Ticks 3 to 5 bring statuses 2 to 4, because the first tick gave none. Nothing may be
        // sent yet.
        v.tick(3);
        QVERIFY(v.sent->isEmpty());
        v.tick(); // the 5th status goes to the sharer
        QCOMPARE(*v.sent, QStringList{QStringLiteral("vebrin.screen_share_viewer 1280x720 15fps 1400kbps")});
        // The share ends: the badge goes, the page stays and says so.
        v.receiver->present = false;
        v.frames.drop(QStringLiteral("bea"));
        v.tick();
        QVERIFY(v.page->badgeLines().isEmpty());
        // The end of the share must not close the page by itself; that is left to the user.
        QCOMPARE(*v.closed, 0);
    }

    // The summary goes to the sharer with every 15th status, when the share track changes, and
    // when the page closes.
    void metricsRelays()
    {
        Viewer v;
        v.tick(6);
        // The 15th status also sends the summary, as does a new share track and the page's end.
        v.tick(10);
        // 16 ticks make 15 statuses. Reports went out with the 5th, 10th and 15th, and the summary
        // follows the third report, which makes four messages with the summary last.
        QCOMPARE(v.sent->size(), 4);
        // The expected text names linux and a pixel ratio of 1.0, so it matches just on such a
        // platform and screen.
        QCOMPARE(v.sent->last(), QStringLiteral("vebrin.screen_share_metrics {\"seconds\":15,\"width\":1280,"
                                                "\"height\":720,\"fps\":{\"mean\":15},\"kbps\":{\"mean\":1400},"
                                                "\"platform\":\"linux\",\"pixel_ratio\":1.0}"));
        // The first reading of the new track closes the old one. Its summary says 15 seconds
        // again, because no status was added for the old track since the last one.
        v.receiver->sid = QStringLiteral("TR_2");
        v.tick();
        QCOMPARE(v.sent->size(), 5);
        QVERIFY(v.sent->last().startsWith(QStringLiteral("vebrin.screen_share_metrics {\"seconds\":15,")));
        // The tick above was the first reading of the new track and gave no status, so these two
        // ticks make the 2 seconds in the last summary.
        v.tick(2);
        // Deleting the page takes it out of the window's children, so the window does not delete
        // it a second time.
        delete v.page.data();
        QCOMPARE(v.sent->size(), 6); // the new track's summary, a last time
        QVERIFY(v.sent->last().startsWith(QStringLiteral("vebrin.screen_share_metrics {\"seconds\":2,")));
    }

    void controls_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("shortLayout");
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("tall, volume button") << QSize(900, 600) << false << false;
        // 500 lies under the 520 px limit. The row also opens the controls the other way, so two
        // rows cover both layouts and both ways in.
        QTest::newRow("under 520 px, right click") << QSize(900, 500) << true << true;
    }
    void controls()
    {
        QFETCH(QSize, window);
        QFETCH(bool, shortLayout);
        QFETCH(bool, rightClick);
        Viewer v(window);
        if (rightClick)
            v.click(QPoint(400, 300), Qt::RightButton);
        else
            v.click(v.page->buttonRect(ScreenShareFullscreenScreen::Button::volume).center());
        StreamControlsDialog *dialog = nullptr;
        // The dialog may appear after the click has returned, hence the retry. It is looked for
        // under the window first and then among the top-level widgets, where a hidden one does not
        // count.
        QTRY_VERIFY((dialog = v.window->findChild<StreamControlsDialog *>()) != nullptr ||
                    [&] {
                        for (QWidget *w : QApplication::topLevelWidgets())
                            if (auto *d = qobject_cast<StreamControlsDialog *>(w); d && d->isVisible())
                                dialog = d;
                        return dialog != nullptr;
                    }());
        QCOMPARE(dialog->isShortLayout(), shortLayout);
        QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
        QVERIFY(!v.watch.isWatching(QStringLiteral("bea")));
        // Stopping ends the watch and asks for the page to close once, not twice.
        QCOMPARE(*v.closed, 1);
        // The dialog is removed here so that the search in the next row cannot find it.
        delete dialog;
    }

    void closeButton()
    {
        Viewer v;
        v.click(v.page->buttonRect(ScreenShareFullscreenScreen::Button::close).center());
        QCOMPARE(*v.closed, 1);
    }

    void screens()
    {
        // Returns a function that builds a page, and not a finished page, so each call gets its
        // own timers, watch, frames and receiver. With "ended" set there is no frame and no
        // sample, which leaves the page of a share that is over.
        const auto make = [](bool ended) {
            return [ended]() -> QWidget * {
                auto *timers = new ManualTimers;
                auto *watch = new voice_view::StreamWatch;
                auto *frames = new voice_view::ShareFrames;
                QImage frame(1280, 720, QImage::Format_RGB32);
                frame.fill(QColor(0xFF2A3A5A));
                // The temporary painter is destroyed at the end of this statement, so the drawing
                // is finished before the image is handed on.
                QPainter(&frame).fillRect(QRect(500, 200, 300, 300), QColor(0xFFFFC107));
                if (!ended)
                    frames->setFrame(QStringLiteral("bea"), frame);
                auto receiver = std::make_shared<Receiver>();
                receiver->kbps = 900;
                ScreenShareFullscreenScreen::Inputs in;
                in.identity = QStringLiteral("bea");
                in.name = QStringLiteral("Bea");
                in.keepAwake = false;
                in.source.read = [receiver] {
                    auto r = receiver->read();
                    // Raised after the reading, so the three samples run at 900, 1200 and 1500
                    // kbit/s.
                    receiver->kbps += 300; // still rising: climbing
                    if (r) {
                        ScreenShareViewerFlow f;
                        // The frame count is derived from the bytes to keep it growing. The mean
                        // gap stays at 1/15 s, 66.7 ms, and the squared total of 0.01 s² per frame
                        // gives a spread of about 74.5 ms.
                        f.framesDecoded = double(receiver->bytes) / 1000;
                        f.totalInterFrameDelay = f.framesDecoded / 15;
                        f.totalSquaredInterFrameDelay = f.framesDecoded / 100;
                        // The total reaches 112,500, 262,500 and 450,000 bytes, so the freeze
                        // appears with the third sample and belongs to the last status shown.
                        f.freezeCount = receiver->bytes > 400000 ? 1 : 0;
                        r->flow = f;
                    }
                    return r;
                };
                auto *page = new ScreenShareFullscreenScreen(*watch, frames, *timers, in);
                // The page uses these by reference and pointer. As its children they are deleted
                // with it, after its own destructor has run.
                watch->setParent(page);
                frames->setParent(page);
                // The timers are not made a child, so they are deleted on this signal. It is
                // emitted from QObject's destructor, after the page's own, so the page can still
                // use them while it closes.
                QObject::connect(page, &QObject::destroyed, [timers] { delete timers; });
                // The first sample is the starting point and the next two give statuses, so the
                // picture has a badge to show.
                if (!ended)
                    for (int i = 0; i < 3; ++i)
                        timers->fire(ScreenShareFullscreenScreen::kSampleEvery);
                return page;
            };
        };
        const auto shots = testsupport::saveScreens(QStringLiteral("share_fullscreen"), make(false), QSize(960, 540));
        QVERIFY(!shots.dark.isNull());
        testsupport::saveScreens(QStringLiteral("share_fullscreen_ended"), make(true), QSize(960, 540));
    }
};

VEBRIN_TEST(TestShareFullscreen)
#include "share_fullscreen_test.moc"
