// The wave engine on fake taps, a fake screen, ManualTimers and a set clock: the level sources
// (taps, else the room's signal), silencing, the loud mark, sleeping on the second quiet frame and
// waking from the poll, the capped frame step, and the placement of wave origins; the frame
// ticker itself; the origin registry.
#include <cmath>

#include "core/base/clock.h"
#include "core/base/frame_ticker.h"
#include "core/voice_view/wave_engine.h"
#include "core/voice_view/wave_origins.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using voice_wave::VoiceWaveEngine;
using voice_wave::VoiceWaveRect;
using voice_wave::WaveParticipant;

namespace {

// Keeps apart two cases the engine treats differently: an identity with no entry has no tap and
// gives nullopt, while an entry of 0.0 is a working tap that hears silence.
class EngineTaps final : public voice_levels::VoiceLevelTaps
{
public:
    void sync(const QList<voice_levels::TapTrack> &tracks) override
    {
        ++syncs;
        synced = tracks;
    }
    std::optional<double> levelOf(const QString &identity, double) override
    {
        return levels.contains(identity) ? std::optional<double>(levels.value(identity)) : std::nullopt;
    }
    std::optional<double> pitchOf(const QString &identity) const override
    {
        return pitches.contains(identity) ? std::optional<double>(pitches.value(identity)) : std::nullopt;
    }
    void dispose() override {}
    QHash<QString, double> levels;
    QHash<QString, double> pitches;
    QList<voice_levels::TapTrack> synced;
    int syncs = 0;
};

// A screen made of plain rectangles that a test can move or remove between frames. The probes
// write `out` only when they return true; visibleArea() fills it even when the view is not shown.
class EngineScreen final : public voice_wave::WavePlacementHost
{
public:
    bool visibleArea(VoiceWaveRect &out) override
    {
        out.copy(area);
        return shown;
    }
    bool probeOrigin(const QString &identity, VoiceWaveRect &out) override
    {
        if (!origins.contains(identity))
            return false;
        out.copy(origins.value(identity));
        return true;
    }
    bool probeAnchor(const QString &identity, VoiceWaveRect &out) override
    {
        if (!anchors.contains(identity))
            return false;
        out.copy(anchors.value(identity));
        return true;
    }
    bool rightToLeft() const override { return rtl; }
    // Left, top, right, bottom: x runs from 300 to 1100 and y from 100 to 500. The placement rows
    // are worked out against these edges.
    VoiceWaveRect area = [] {
        VoiceWaveRect r;
        r.set(300, 100, 1100, 500);
        return r;
    }();
    bool shown = true;
    bool rtl = false;
    QHash<QString, VoiceWaveRect> origins;
    QHash<QString, VoiceWaveRect> anchors;
};

VoiceWaveRect engineRect(double l, double t, double r, double b)
{
    VoiceWaveRect out;
    out.set(l, t, r, b);
    return out;
}

// The order of the members matters: the engine is built from the taps, timers, clock and screen,
// so it comes after them and is destroyed before them. The clock reads `now` through `this`, so a
// rig must not be moved.
struct EngineRig
{
    testsupport::ManualTimers timers;
    qint64 now = 5'000'000;
    Clock clock{[this] { return now; }};
    EngineTaps taps;
    EngineScreen screen;
    VoiceWaveEngine engine{taps, timers, clock, screen};
    int legends = 0;

    EngineRig()
    {
        // Set before the engine is activated, so that no legend change can go uncounted.
        engine.onLegendChanged = [this] { ++legends; };
        engine.setActive(true);
    }
    void room(QList<WaveParticipant> people, QSet<QString> silenced = {})
    {
        // The last argument gives a track to "a" alone, whoever is in the room. Other people
        // therefore have nothing to tap and depend on the room's signal.
        engine.setRoom(std::move(people), std::move(silenced), {{QStringLiteral("a"), QStringLiteral("ta")}});
    }
    // One frame 16 ms later.
    bool frame()
    {
        // The clock moves before the timer fires, because the step is measured from the clock; the
        // other way round the frame would see no time pass. fire() returns false when no 16 ms
        // timer is waiting, as when the engine sleeps or runs at 33 ms.
        now += 16;
        return timers.fire(16ms);
    }
    // Frames until the ticker stops; how many ran (at most `most`).
    int framesUntilAsleep(int most = 400)
    {
        // The loop also ends at the limit or when no 16 ms timer is left, so a caller that needs
        // the engine asleep must still check ticking().
        int n = 0;
        while (engine.ticking() && n < most && frame())
            ++n;
        return n;
    }
};

WaveParticipant enginePerson(const char *id, bool speaking = false, double level = 0, bool ptt = false)
{
    return {QString::fromLatin1(id), speaking, level, ptt};
}

} // namespace

class TestWaveEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The speaking rows fit three times the audio level, held between 0.35 and 1: 0.05 gives 0.15
    // and is raised to 0.35, 0.2 gives 0.6, 0.5 gives 1.5 and is cut to 1. A level over 0.01 or a
    // held push-to-talk counts as speaking without the flag.
    void serverLevel_data()
    {
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<double>("audio");
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<double>("level");
        QTest::newRow("silent") << false << 0.0 << false << 0.0;
        QTest::newRow("speaking at 0.05") << true << 0.05 << false << 0.35;
        QTest::newRow("speaking at 0.2") << true << 0.2 << false << 0.6;
        QTest::newRow("speaking at 0.5") << true << 0.5 << false << 1.0;
        QTest::newRow("level above 0.01 speaks") << false << 0.02 << false << 0.35;
        QTest::newRow("push-to-talk held") << false << 0.0 << true << 0.35;
    }
    void serverLevel()
    {
        QFETCH(bool, speaking);
        QFETCH(double, audio);
        QFETCH(bool, ptt);
        QFETCH(double, level);
        // Compared with a tolerance because products such as 3 x 0.2 are not exact in doubles.
        QVERIFY(std::abs(voice_wave::serverLevel({QStringLiteral("a"), speaking, audio, ptt}) - level) < 1e-12);
    }

    // Both people send the same signal, worth 0.6, so the difference comes from the tap alone. "b"
    // has none and falls back to the room's signal. Twenty frames are 0.32 s, more than ten rise
    // times of 0.03 s, which brings "b" well within 0.01 of its target.
    void levelSources()
    {
        EngineRig rig;
        rig.room({enginePerson("a", true, 0.2), enginePerson("b", true, 0.2)});
        rig.taps.levels.insert(QStringLiteral("a"), 0.0); // a live tap that hears nothing wins
        for (int i = 0; i < 20; ++i)
            rig.frame();
        QCOMPARE(rig.engine.member(QStringLiteral("a"))->level(), 0.0);
        QVERIFY(std::abs(rig.engine.member(QStringLiteral("b"))->level() - 0.6) < 0.01);
        // Two people are in the room, but only "a" has a track to tap.
        QCOMPARE(rig.taps.synced.size(), 1);
    }

    void silencedFlattensAtOnce()
    {
        EngineRig rig;
        rig.room({enginePerson("a", true, 0.5)});
        rig.taps.pitches.insert(QStringLiteral("a"), 1.0);
        for (int i = 0; i < 20; ++i)
            rig.frame();
        // Kept across the room() calls below, which is valid because a person who stays in the
        // room keeps the same member object.
        auto *m = rig.engine.member(QStringLiteral("a"));
        QVERIFY(m->level() > 0.9);
        const double pitch = m->pitchFollower.value;
        // The person still speaks at 0.5; only the silenced set changes. The level must fall to 0
        // in a single frame, with no fade.
        rig.room({enginePerson("a", true, 0.5)}, {QStringLiteral("a")});
        rig.frame();
        QCOMPARE(m->level(), 0.0);
        QCOMPARE(m->pitchFollower.value, pitch); // held until 0.4 s without a pitch
        // Back out of the set: it rises with the 0.03 s rise time.
        rig.room({enginePerson("a", true, 0.5)});
        rig.frame();
        // The level starts from exactly 0 and heads for 1, the value of a signal of 0.5. One frame
        // of 16 ms brings it to 1 - e^(-0.016/0.03), about 0.41.
        QVERIFY(std::abs(m->level() - (1 - std::exp(-0.016 / 0.03))) < 1e-9);
    }

    // While active, the engine either ticks frames or polls. The test follows it through both
    // changes: from ticking to polling once the room is quiet, and back when a poll hears a level.
    void sleepsOnTheSecondQuietFrame()
    {
        EngineRig rig;
        rig.room({enginePerson("a", true, 1.0)});
        for (int i = 0; i < 10; ++i)
            rig.frame();
        rig.room({enginePerson("a")});
        // Read after the room turns quiet, so the difference counts only the repaints of the
        // fading wave.
        const int repaintsBefore = rig.engine.repaints();
        const int frames = rig.framesUntilAsleep();
        QVERIFY(!rig.engine.ticking());
        QVERIFY(rig.engine.polling());
        QCOMPARE(rig.engine.member(QStringLiteral("a"))->level(), 0.0);
        // Every frame but the last repaints: the one after the level reached 0 settles the wave.
        QCOMPARE(rig.engine.repaints() - repaintsBefore, frames - 1);
        // Asleep: polls every 100 ms without painting, until a level is heard.
        QVERIFY(rig.timers.fire(100ms));
        QVERIFY(rig.engine.polling());
        QCOMPARE(rig.engine.repaints() - repaintsBefore, frames - 1);
        // Only the tap reports sound here, the room still calls "a" silent, so the poll has to ask
        // the taps itself.
        rig.taps.levels.insert(QStringLiteral("a"), 0.3);
        QVERIFY(rig.timers.fire(100ms));
        QVERIFY(rig.engine.ticking());
        QVERIFY(!rig.engine.polling());
        // The poll timer must be gone after waking, or polls would run beside the frames.
        QCOMPARE(rig.timers.activeCount(100ms), 0);
    }

    // Nobody speaks, so only the movement can wake the engine. The left edge goes from 300 to
    // 300.4, which the first poll ignores, and then to 300.9, which is 0.9 from where it stood
    // when the engine fell asleep.
    void aMovedViewWakesIt()
    {
        EngineRig rig;
        rig.room({enginePerson("a")});
        rig.framesUntilAsleep();
        QVERIFY(rig.engine.polling());
        rig.screen.area.left += 0.4;
        QVERIFY(rig.timers.fire(100ms));
        QVERIFY(rig.engine.polling()); // under half a pixel is no move
        rig.screen.area.left += 0.5;
        QVERIFY(rig.timers.fire(100ms));
        QVERIFY(rig.engine.ticking());
    }

    void hiddenRunsNothing()
    {
        EngineRig rig;
        rig.room({enginePerson("a", true, 1.0)});
        QVERIFY(rig.engine.ticking());
        rig.engine.setActive(false);
        QVERIFY(!rig.engine.ticking());
        QVERIFY(!rig.engine.polling());
        // Counts timers of any length, so neither a frame nor a poll may be left waiting while
        // inactive.
        QCOMPARE(rig.timers.activeCount(), 0);
        // The room is not set again: the engine has to keep its people while inactive and resume
        // with them.
        rig.engine.setActive(true);
        QVERIFY(rig.engine.ticking());
    }

    void loudMarkRebuildsTheLegendOnce()
    {
        EngineRig rig;
        rig.room({enginePerson("a")});
        rig.taps.levels.insert(QStringLiteral("a"), 1.0);
        for (int i = 0; i < 10; ++i)
            rig.frame();
        // The level climbs over ten frames, yet the callback comes once: it follows the change of
        // the mark, not the level. A count of 1 also shows that setting the room did not raise it.
        QCOMPARE(rig.legends, 1);
        QVERIFY(rig.engine.member(QStringLiteral("a"))->loud);
        rig.taps.levels.insert(QStringLiteral("a"), 0.0);
        rig.framesUntilAsleep();
        QCOMPARE(rig.legends, 2);
        QVERIFY(!rig.engine.member(QStringLiteral("a"))->loud);
    }

    // The clock jumps 2 s before a single frame. With the step held to 0.05 s the level reaches 1
    // - e^(-0.05/0.03), about 0.81; the full 2 s would have taken it practically to 1.
    void stalledFrameStepsAtMost50ms()
    {
        EngineRig rig;
        rig.room({enginePerson("a")});
        rig.taps.levels.insert(QStringLiteral("a"), 1.0);
        rig.now += 2000;
        QVERIFY(rig.timers.fire(16ms));
        QVERIFY(std::abs(rig.engine.member(QStringLiteral("a"))->level() - (1 - std::exp(-0.05 / 0.03))) < 1e-9);
    }

    void tapsSyncEveryHalfSecond()
    {
        EngineRig rig;
        // A steady level keeps the engine awake; in a silent room it would fall asleep before half
        // a second had passed.
        rig.taps.levels.insert(QStringLiteral("a"), 0.5);
        rig.room({enginePerson("a")});
        // Read after room(), so a sync made by setting the room is not counted. The 32nd frame
        // brings the time to 512 ms, past the half second.
        const int syncs = rig.taps.syncs;
        for (int i = 0; i < 31; ++i) // 31 x 16 ms = 0.496 s
            rig.frame();
        QCOMPARE(rig.taps.syncs, syncs);
        rig.frame();
        QCOMPARE(rig.taps.syncs, syncs + 1);
    }

    void membersFollowTheRoom()
    {
        EngineRig rig;
        rig.room({enginePerson("a"), enginePerson("b")});
        auto *a = rig.engine.member(QStringLiteral("a"));
        QCOMPARE(rig.engine.paintList().size(), std::size_t(2));
        rig.room({enginePerson("c"), enginePerson("a")});
        // Same object as before, so its level and weights carry on when others join or leave. A
        // caller may hold the pointer as long as that person stays in the room.
        QCOMPARE(rig.engine.member(QStringLiteral("a")), a);
        QVERIFY(!rig.engine.member(QStringLiteral("b")));
        // "c" comes first in the new room but last in the paint list: newcomers go behind those
        // already there.
        QCOMPARE(rig.engine.paintList().back()->identity, QStringLiteral("c"));
        rig.room({});
        QVERIFY(rig.engine.paintList().empty());
    }

    // The avatar is 20 wide, so a left edge of 282 puts its right edge at 302, 2 inside the view,
    // which still counts as beside it; 283 gives 303 and hands over to the chip. Right to left
    // mirrors this at 1100, where 1098 is again 2 inside. With the avatar on the wrong side and no
    // chip, both weights are 0.
    void placement_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<double>("originLeft");
        QTest::addColumn<bool>("anchor");
        QTest::addColumn<double>("originWeight");
        QTest::addColumn<double>("anchorWeight");
        // The area spans 300 ... 1100.
        QTest::newRow("avatar left of the view") << false << 200.0 << true << 1.0 << 0.0;
        QTest::newRow("avatar touching within 2") << false << 282.0 << true << 1.0 << 0.0;
        QTest::newRow("avatar overlapping: chip") << false << 283.0 << true << 0.0 << 1.0;
        QTest::newRow("avatar right of the view: chip") << false << 1200.0 << true << 0.0 << 1.0;
        QTest::newRow("right to left, avatar right") << true << 1098.0 << true << 1.0 << 0.0;
        QTest::newRow("right to left, avatar left: chip") << true << 200.0 << true << 0.0 << 1.0;
        QTest::newRow("neither") << false << 1200.0 << false << 0.0 << 0.0;
    }
    void placement()
    {
        QFETCH(bool, rtl);
        QFETCH(double, originLeft);
        QFETCH(bool, anchor);
        QFETCH(double, originWeight);
        QFETCH(double, anchorWeight);
        EngineRig rig;
        rig.screen.rtl = rtl;
        rig.screen.origins.insert(QStringLiteral("a"), engineRect(originLeft, 120, originLeft + 20, 140));
        if (anchor)
            rig.screen.anchors.insert(QStringLiteral("a"), engineRect(600, 520, 611, 531));
        rig.room({enginePerson("a")});
        QVERIFY(rig.engine.place(0.016));
        auto *m = rig.engine.member(QStringLiteral("a"));
        // The first placement takes the weights at once.
        QCOMPARE(m->originWeight, originWeight);
        QCOMPARE(m->anchorWeight, anchorWeight);
        QVERIFY(m->placed);
    }

    // place() reports whether anything changed, and this test follows that answer from the first
    // placement until the weight has settled.
    void weightsEase()
    {
        EngineRig rig;
        rig.screen.origins.insert(QStringLiteral("a"), engineRect(200, 120, 220, 140));
        rig.room({enginePerson("a")});
        QVERIFY(rig.engine.place(0.016));
        QVERIFY(!rig.engine.place(0.016)); // nothing moved
        rig.screen.origins.clear();
        QVERIFY(rig.engine.place(0.1));
        auto *m = rig.engine.member(QStringLiteral("a"));
        // One step of 0.1 s takes the weight from 1 to e^(-0.9), about 0.41, a rate of 9 per
        // second.
        QVERIFY(std::abs(m->originWeight - std::exp(-0.9)) < 1e-12);
        for (int i = 0; i < 10; ++i)
            rig.engine.place(0.1);
        // After eleven steps the bare curve would still be at e^(-9.9), about 0.00005. Landing
        // exactly on 0 is what lets the next place() report no change.
        QCOMPARE(m->originWeight, 0.0); // within 0.002 of the target it lands on it
        QVERIFY(!rig.engine.place(0.1));
    }

    // Up to eight loud members the frames come every 16 ms; a ninth halves the rate, and it comes
    // back once the room is quieter.
    void frameRateFollowsTheLoudMembers_data()
    {
        QTest::addColumn<int>("loud");
        QTest::addColumn<int>("interval");
        QTest::newRow("two") << 2 << 16;
        QTest::newRow("eight") << 8 << 16;
        QTest::newRow("nine") << 9 << 33;
        QTest::newRow("twenty-five") << 25 << 33;
    }
    void frameRateFollowsTheLoudMembers()
    {
        QFETCH(int, loud);
        QFETCH(int, interval);
        EngineRig rig;
        QList<WaveParticipant> people;
        // The room has 25 people in each row and only the number of speakers varies, so the rate
        // has to follow the loud members and not the size of the room.
        for (int i = 0; i < 25; ++i)
            people.append({QStringLiteral("m%1").arg(i), i < loud, i < loud ? 0.5 : 0, false});
        rig.room(people);
        for (int i = 0; i < 30; ++i)
            rig.engine.tick(0.016);
        QCOMPARE(rig.engine.frameInterval(), std::chrono::milliseconds(interval));
        QVERIFY(rig.frame()); // the ticker's next frame is armed at the new interval
        QCOMPARE(rig.timers.started().back(), std::chrono::milliseconds(interval));
        for (WaveParticipant &p : people) {
            p.speaking = false;
            p.audioLevel = 0;
        }
        rig.room(people);
        // Up to 600 steps, 9.6 s of engine time, for the levels to fall; it stops at the first
        // step that has the short interval back. Rows that never slowed down skip the loop.
        for (int i = 0; i < 600 && rig.engine.frameInterval() != 16ms; ++i)
            rig.engine.tick(0.016);
        QCOMPARE(rig.engine.frameInterval(), 16ms);
    }
};
VEBRIN_TEST(TestWaveEngine)

class TestFrameTicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The step is clock time in seconds held between 0 and 0.05: 17 ms gives 0.017, a stall of
    // 3000 ms gives 0.05, and a clock set back by 10 ms gives 0 rather than a negative step.
    void steps()
    {
        testsupport::ManualTimers timers;
        qint64 now = 1000;
        const Clock clock([&] { return now; });
        QList<double> steps;
        FrameTicker ticker(timers, clock, [&](double dt) { steps << dt; });
        ticker.start();
        QCOMPARE(timers.started().back(), 16ms);
        now += 17;
        QVERIFY(timers.fire(16ms));
        now += 3000; // a stall
        QVERIFY(timers.fire(16ms));
        now -= 10; // a clock set back
        QVERIFY(timers.fire(16ms));
        QCOMPARE(steps, (QList<double>{0.017, 0.05, 0.0}));
        ticker.stop();
        QVERIFY(!ticker.running());
        QVERIFY(!timers.fire(16ms));
    }
    void stopFromTheCallback()
    {
        testsupport::ManualTimers timers;
        const Clock clock([] { return qint64(1000); });
        // The callback needs the ticker before it is constructed, so it goes through a pointer
        // that is filled in before start().
        FrameTicker *self = nullptr;
        int frames = 0;
        FrameTicker ticker(timers, clock, [&](double) {
            ++frames;
            self->stop();
        });
        self = &ticker;
        ticker.start();
        QVERIFY(timers.fire(16ms));
        // No timer may be left after a stop from inside the callback, whether it was armed before
        // or after the call.
        QVERIFY(!timers.fire(16ms));
        QCOMPARE(frames, 1);
    }
    // A new interval does not touch the timer already waiting: the first frame still comes after
    // 16 ms and the one after it is armed at 33 ms. The recorded steps come from the clock, not
    // from the interval.
    void intervalFromTheNextFrame()
    {
        testsupport::ManualTimers timers;
        qint64 now = 1000;
        const Clock clock([&] { return now; });
        QList<double> steps;
        FrameTicker ticker(timers, clock, [&](double dt) { steps << dt; });
        ticker.start();
        ticker.setInterval(33ms);
        now += 16;
        QVERIFY(timers.fire(16ms)); // armed before the change
        QCOMPARE(timers.started().back(), 33ms);
        now += 33;
        QVERIFY(timers.fire(33ms));
        QCOMPARE(steps, (QList<double>{0.016, 0.033}));
    }
};
VEBRIN_TEST(TestFrameTicker)

class TestWaveOrigins : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probeAsksTheLatestFirst()
    {
        voice_wave::VoiceWaveOrigins origins;
        bool laterVisible = true;
        // add() returns a handle and the origin stays registered as long as the handle lives, so
        // each result is kept in a variable.
        auto early = origins.add(QStringLiteral("a"), [] { return std::optional<QRectF>(QRectF(0, 0, 20, 20)); });
        auto later = origins.add(QStringLiteral("a"), [&] {
            return laterVisible ? std::optional<QRectF>(QRectF(50, 0, 20, 20)) : std::nullopt;
        });
        auto empty = origins.add(QStringLiteral("b"), [] { return std::optional<QRectF>(QRectF(5, 5, 0, 20)); });
        VoiceWaveRect out;
        QVERIFY(origins.probe(QStringLiteral("a"), out));
        QCOMPARE(out.left, 50.0);
        laterVisible = false;
        // The latest origin now gives nothing, so the probe goes on to the earlier one, whose left
        // edge is 0.
        QVERIFY(origins.probe(QStringLiteral("a"), out));
        QCOMPARE(out.left, 0.0);
        QVERIFY(!origins.probe(QStringLiteral("b"), out)); // zero width
        QVERIFY(!origins.probe(QStringLiteral("c"), out));
        early.reset();
        QVERIFY(!origins.probe(QStringLiteral("a"), out));
        // An origin that currently gives no rectangle fails the probe but is still counted, as it
        // remains registered.
        QCOMPARE(origins.originCount(QStringLiteral("a")), 1);
        {
            // Moving the handle passes the registration on, so it ends with this inner scope and
            // not with `later` at the end of the test.
            auto moved = std::move(later);
        }
        QCOMPARE(origins.originCount(QStringLiteral("a")), 0);
    }

    // A second stage replaces the first with no detach in between. Detaching the replaced one
    // later must leave the newer stage in place, so the order in which the two are torn down does
    // not matter.
    void stages()
    {
        voice_wave::VoiceWaveOrigins origins;
        QObject one, two;
        int changes = 0;
        QObject::connect(&origins, &voice_wave::VoiceWaveOrigins::stageChanged, [&] { ++changes; });
        origins.attachStage(&one);
        origins.attachStage(&two);
        QCOMPARE(origins.stage(), &two);
        origins.detachStage(&one); // not the attached one: nothing
        QCOMPARE(origins.stage(), &two);
        // One change for each attach and none for the ignored detach.
        QCOMPARE(changes, 2);
        origins.detachStage(&two);
        QVERIFY(!origins.stage());
        QCOMPARE(changes, 3);
    }
};
VEBRIN_TEST(TestWaveOrigins)
#include "wave_engine_test.moc"
