// Paced and focus-gated animated images: frame pacing, holding frames while paused, disposal,
// the standard decoder on a real GIF and the player's repetitions.
#include <QtTest>

#include "kit/desktop/animated_image_player.h"
#include "kit/desktop/image_codecs.h"
#include "await.h"
#include "core/focus/app_focus.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// A codec of solid-colour frames whose decoding takes a set time on a fake clock.
struct FakeClock
{
    // Milliseconds. Decoding and waiting both move it, so the pacing under test sees the time each
    // of them takes.
    qint64 now = 0;
    // The delays asked for, in order. A frame that needs no wait leaves no entry.
    std::vector<std::chrono::milliseconds> waits;
};

// Hands out its frames in an endless circle and leaves stopping to the caller, since it only
// reports the repetition count. It needs at least one duration, because the frame index is taken
// modulo their number. Without a clock, or for a frame with no listed cost, decoding takes no
// time.
class FakeCodec final : public ImageCodec
{
public:
    FakeCodec(FakeClock *clock, std::vector<int> durations, std::vector<int> decodeCosts = {}, int repetitions = -1)
        : m_clock(clock), m_durations(std::move(durations)), m_costs(std::move(decodeCosts)), m_repetitions(repetitions)
    {}
    int frameCount() const override { return int(m_durations.size()); }
    int repetitionCount() const override { return m_repetitions; }
    QCoro::Task<std::optional<ImageFrame>> nextFrame() override
    {
        const size_t i = size_t(m_decoded % int(m_durations.size()));
        if (m_clock && i < m_costs.size())
            m_clock->now += m_costs[i];
        // Counted before the disposed check, so decoded() counts each request that reaches this
        // codec. The tests use that to prove that a gate in front of it let nothing through.
        ++m_decoded;
        if (m_disposed)
            co_return std::nullopt;
        QImage image(2, 2, QImage::Format_ARGB32);
        // Each frame has its own hue, 40 degrees apart, which stays distinct for the first nine
        // frames.
        image.fill(QColor::fromHsv(int(i) * 40 % 360, 255, 255));
        co_return ImageFrame{image, std::chrono::milliseconds(m_durations[i])};
    }
    void dispose() override { m_disposed = true; }
    int decoded() const { return m_decoded; }
    bool disposed() const { return m_disposed; }

private:
    FakeClock *m_clock;
    std::vector<int> m_durations;
    std::vector<int> m_costs;
    int m_repetitions;
    int m_decoded = 0;
    bool m_disposed = false;
};

// Finishes without suspending: the wait is noted and the clock jumps ahead by the full delay.
QCoro::Task<> fakeWait(FakeClock *clock, std::chrono::milliseconds delay)
{
    clock->waits.push_back(delay);
    clock->now += delay.count();
    co_return;
}

using FrameAnswer = std::optional<std::optional<ImageFrame>>;

// Keeps apart "no answer yet" (the outer optional is empty) and "answered without a frame" (the
// inner one is). Callers drop the returned task, and the QCoro coroutine runs on without it. The
// codec is held by value to survive that; the answer must outlive the request.
QCoro::Task<> requestInto(std::shared_ptr<ImageCodec> codec, FrameAnswer *answer)
{
    std::optional<ImageFrame> frame = co_await codec->nextFrame();
    answer->emplace(std::move(frame));
}

// The gate of `focus`.
FocusGatedCodec::WhenActive whenActiveOf(AppFocus &focus)
{
    // The focus is captured by reference, so it has to outlive any codec that holds this gate.
    return [&focus] { return focus.whenActive(); };
}

void pauseApp(AppFocus &focus, testsupport::ManualTimers &timers)
{
    // Losing focus need not pause at once, so the timers are fired until none is left before the
    // pause is checked.
    focus.report(false);
    while (timers.fireNext()) {
    }
    QVERIFY(focus.isPaused());
}

// A 1 x 1 GIF of two frames (black, then white), looping forever, with the given delays in
// hundredths of a second.
QByteArray twoFrameGif(int firstDelay, int secondDelay)
{
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("010001008000 00"
                               "000000ffffff");
    gif += QByteArray::fromHex("21ff0b") + QByteArray("NETSCAPE2.0") + QByteArray::fromHex("0301000000");
    // Appends one frame with its delay, low byte first as GIF stores it: 7 becomes 07 00. The
    // spaces in the hex texts only group the bytes, as fromHex skips them.
    const auto frame = [&](int delay, const char *lzw) {
        gif += QByteArray::fromHex("21f904 00") + char(delay & 0xff) + char(delay >> 8) + QByteArray::fromHex("0000");
        gif += QByteArray::fromHex("2c 00000000 0100 0100 00");
        gif += QByteArray::fromHex(lzw);
    };
    frame(firstDelay, "02 02 4401 00");
    frame(secondDelay, "02 02 4c01 00");
    gif += char(0x3b);
    return gif;
}

} // namespace

class TestPacedImages : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    // Runs before each test and each data row, so an app left paused by one case can't hold back
    // the frames of the next.
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void pacingWaitsOnlyForWhatIsLeft_data()
    {
        QTest::addColumn<QList<int>>("costs");
        QTest::addColumn<QList<int>>("expectedWaits");
        // Three frames of 100 ms each, four requests.
        QTest::newRow("instant decoding waits each duration") << QList<int>{0, 0, 0} << QList<int>{100, 100, 100};
        // The second frame costs 40 of the first one's 100 ms, leaving 60; the third costs 70,
        // leaving 30. The fourth request is the first frame again at no cost, so it waits the full
        // 100.
        QTest::newRow("decoding eats part of the wait") << QList<int>{0, 40, 70} << QList<int>{60, 30, 100};
        // Decoding takes 150 and 250 ms, longer than the 100 ms each frame is shown, so neither
        // request waits. Only the fourth, back at the free first frame, does. The time lost is not
        // made up by shortening that wait.
        QTest::newRow("slow decoding adds no delay") << QList<int>{0, 150, 250} << QList<int>{100};
    }
    void pacingWaitsOnlyForWhatIsLeft()
    {
        QFETCH(QList<int>, costs);
        QFETCH(QList<int>, expectedWaits);
        FakeClock clock;
        auto inner = std::make_shared<FakeCodec>(&clock, std::vector<int>{100, 100, 100},
                                                 std::vector<int>(costs.begin(), costs.end()));
        // Time and waiting both come from the one FakeClock. If the waits didn't advance it, the
        // codec would count their time as still to be waited.
        PacedCodec paced(
            inner, fx->app().timers(), [&clock] { return clock.now; },
            [&clock](std::chrono::milliseconds d) { return fakeWait(&clock, d); });
        QCOMPARE(paced.frameCount(), 3);
        // The first request has no frame before it and so no wait, which is why four requests give
        // at most three waits.
        for (int i = 0; i < 4; ++i) {
            const std::optional<ImageFrame> frame = testsupport::await(paced.nextFrame());
            QVERIFY(frame);
            QCOMPARE(frame->duration.count(), 0); // shown at once; the codec does the pacing
        }
        QList<int> waits;
        for (auto w : clock.waits)
            waits.push_back(int(w.count()));
        QCOMPARE(waits, expectedWaits);
    }

    void singleFrameImagesAreNotWrapped()
    {
        auto still = std::make_shared<FakeCodec>(nullptr, std::vector<int>{0});
        // A still image has nothing to pace or hold, so the very same codec comes back.
        QVERIFY(wrapAnimated(still, whenActiveOf(fx->app().focus()), fx->app().timers()) == still);
        auto animated = std::make_shared<FakeCodec>(nullptr, std::vector<int>{50, 50});
        auto wrapped = wrapAnimated(animated, whenActiveOf(fx->app().focus()), fx->app().timers());
        QVERIFY(wrapped != animated);
        // The focus gate is the outermost layer, so a paused app holds a request before it reaches
        // the pacing or the decoder. The counts pass through the layers unchanged.
        QVERIFY(dynamic_cast<FocusGatedCodec *>(wrapped.get()));
        QCOMPARE(wrapped->frameCount(), 2);
        QCOMPARE(wrapped->repetitionCount(), -1);
    }

    void pausedAppShowsFirstFrameAndHoldsTheNext()
    {
        testsupport::ManualTimers timers;
        pauseApp(fx->app().focus(), timers);
        auto inner = std::make_shared<FakeCodec>(nullptr, std::vector<int>{50, 50, 50});
        auto gated = std::make_shared<FocusGatedCodec>(inner, whenActiveOf(fx->app().focus()));

        // The first frame passes even while paused, so the image shows something instead of
        // staying blank.
        QVERIFY(testsupport::await(gated->nextFrame()));
        FrameAnswer second;
        requestInto(gated, &second);
        // Gives a gate that wrongly let the request through the chance to deliver before the
        // check.
        QCoreApplication::processEvents();
        QVERIFY(!second);
        QCOMPARE(inner->decoded(), 1); // nothing decoded while paused

        fx->app().focus().report(true);
        QTRY_VERIFY(second.has_value());
        QVERIFY(second->has_value());
        QCOMPARE(inner->decoded(), 2);
    }

    void disposedWhileWaitingDeliversNothing()
    {
        testsupport::ManualTimers timers;
        pauseApp(fx->app().focus(), timers);
        auto inner = std::make_shared<FakeCodec>(nullptr, std::vector<int>{50, 50});
        auto gated = std::make_shared<FocusGatedCodec>(inner, whenActiveOf(fx->app().focus()));
        QVERIFY(testsupport::await(gated->nextFrame()));
        FrameAnswer second;
        requestInto(gated, &second);
        // Disposing must itself end the request waiting at the gate. The app is still paused here,
        // so nothing else would.
        gated->dispose();
        QTRY_VERIFY(second.has_value());
        QVERIFY(!second->has_value());
        QVERIFY(inner->disposed());
        // Focus coming back now must not wake the old request into decoding: the count stays at
        // the one frame from before.
        fx->app().focus().report(true);
        QCoreApplication::processEvents();
        QCOMPARE(inner->decoded(), 1);
        QVERIFY(!testsupport::await(gated->nextFrame()));
    }

    void readerDecodesGifFramesAndLoops()
    {
        // 7/100 s, then 0: a zero delay is shown for the browsers' 100 ms.
        auto codec = ReaderCodec::open(twoFrameGif(7, 0));
        QVERIFY(codec);
        QCOMPARE(codec->frameCount(), 2);
        QCOMPARE(codec->repetitionCount(), -1);
        const QList<QRgb> colours{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)};
        const QList<int> durations{70, 100, 70};
        for (int i = 0; i < 3; ++i) {
            const std::optional<ImageFrame> frame = testsupport::await(codec->nextFrame());
            QVERIFY(frame);
            // Converted first so that the comparison doesn't depend on the pixel format the GIF
            // reader chose. The third round expects black again, since the codec starts over after
            // the last frame.
            QCOMPARE(frame->image.convertToFormat(QImage::Format_RGB32).pixel(0, 0), colours[i]);
            QCOMPARE(int(frame->duration.count()), durations[i]);
        }
        codec->dispose();
        QVERIFY(!testsupport::await(codec->nextFrame()));
        QVERIFY(!ReaderCodec::open(QByteArray("not an image")));
    }

    // The repetition count is the plays after the first one, so the frames shown are frames *
    // (repetitions + 1): 3 * 1 = 3 for a single play, and 2 * 3 = 6 for two repeats.
    void playerFollowsRepetitionsAndStops_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("repetitions");
        QTest::addColumn<int>("expectedShown");
        QTest::newRow("still image") << 1 << 0 << 1;
        QTest::newRow("plays once") << 3 << 0 << 3;
        QTest::newRow("repeats twice") << 2 << 2 << 6;
    }
    void playerFollowsRepetitionsAndStops()
    {
        QFETCH(int, frames);
        QFETCH(int, repetitions);
        QFETCH(int, expectedShown);
        AnimatedImagePlayer player;
        player.setCodec(
            std::make_shared<FakeCodec>(nullptr, std::vector<int>(size_t(frames), 0), std::vector<int>{}, repetitions));
        // The spy is attached before start(), or a very short animation could finish unseen.
        QSignalSpy finished(&player, &AnimatedImagePlayer::finished);
        player.start();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(player.framesShown(), expectedShown);
        QVERIFY(!player.isPlaying());
        // The last frame stays available after the end, so a finished animation doesn't turn
        // blank.
        QVERIFY(!player.currentFrame().isNull());
    }

    void playerThroughTheBindingPausesWithTheApp()
    {
        testsupport::ManualTimers timers;
        // Installed before the player exists, so that its codec is gated by this app's focus.
        installAppBinding(fx->app().focus());
        QVERIFY(VebrinBinding::isInitialized());
        AnimatedImagePlayer player;
        QVERIFY(player.setData(twoFrameGif(5, 5)));
        QVERIFY(player.isAnimated());
        pauseApp(fx->app().focus(), timers);
        player.start();
        QTRY_COMPARE(player.framesShown(), 1);
        // The second frame waits for focus.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        // Twenty rounds of events would have been enough for an ungated second frame to appear.
        QCOMPARE(player.framesShown(), 1);
        fx->app().focus().report(true);
        // Then it is paced: the 50 ms of the first frame run on the manual timers.
        QTRY_VERIFY(timers.activeCount() > 0 || player.framesShown() > 1);
        // Timers are fired one at a time with events handled in between, because a resumed
        // coroutine may need the event loop to deliver its frame. The loop also ends when no timer
        // is left, and the check below then decides.
        while (player.framesShown() < 2 && timers.fireNext())
            QCoreApplication::processEvents();
        QTRY_COMPARE(player.framesShown(), 2);
        player.stop();
        QVERIFY(!player.isPlaying());
        testsupport::deliverQueued(); // the decoder's pending frame ends with the stop
    }
};

VEBRIN_TEST(TestPacedImages)
#include "animated_image_test.moc"
