// The wave's geometry: the sample layout per width, the lead-in points from an outside avatar,
// the baseline, the shape's bend, the stem, the rings, the fill's gradient and the
// rectangle's tolerance; the followers and the member's stable numbers.
#include <cmath>

#include "core/voice_view/wave_geometry.h"
#include "test_registry.h"

using voice_wave::VoiceWaveMember;
using voice_wave::VoiceWaveRect;
using voice_wave::WaveGeometry;

// Checks the numbers behind the voice waves against values worked out by hand, with no widget and
// no running clock. Qt Test runs a slot once per row of the _data slot that shares its name, so
// the column names and types there must match the QFETCH calls. The geometry cases lay out a width
// first and then build points or a stem in the same object, whose buffers are kept between calls.
// The member cases pass explicit time steps to the followers, so decay and drift can be compared
// with closed formulas. Tests build their own objects and share no state.
class TestWaveGeometry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void widthScale_data()
    {
        // The scale is sqrt(width / 900) held between 0.7 and 1.2. The rows at 441 and 1296 sit
        // exactly where the limits begin, as sqrt(0.49) = 0.7 and sqrt(1.44) = 1.2; 625 lies
        // between them and gives about 0.833.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::newRow("900") << 900.0 << 1.0;
        QTest::newRow("100") << 100.0 << 0.7;
        QTest::newRow("441") << 441.0 << 0.7;
        QTest::newRow("2000") << 2000.0 << 1.2;
        QTest::newRow("1296") << 1296.0 << 1.2;
        QTest::newRow("1600") << 1600.0 << 1.2;
        QTest::newRow("625") << 625.0 << std::sqrt(625.0 / 900);
    }
    void widthScale()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QVERIFY(std::abs(voice_wave::widthScale(width) - scale) < 1e-9);
    }

    void layout()
    {
        WaveGeometry g;
        g.layout(1);
        // Even a width of 1 keeps a sample at both ends, and the envelope is 0 at each, so the
        // wave is pinned to its baseline there.
        QCOMPARE(g.sampleCount(), std::size_t(2));
        QCOMPARE(g.sampleEnvelope(0), 0.0);
        QCOMPARE(g.sampleEnvelope(1), 0.0);
        g.layout(101);
        QCOMPARE(g.sampleCount(), std::size_t(27)); // 0, 4, ..., 100, then 101
        // Positions are centred: u runs from -0.5 at the left edge to 0.5 at the right, whatever
        // the width.
        QCOMPARE(g.sampleU(26), 0.5);
        // Sample 12 lies at x = 48, which is 96/101 of the way to the centre. The envelope rises
        // from 0 at the edge to 1 at the centre.
        QVERIFY(std::abs(g.sampleEnvelope(12) - std::pow(1 - std::pow(1 - 96.0 / 101, 2), 2.4)) < 1e-12);
    }

    void points_data()
    {
        QTest::addColumn<double>("x0");
        QTest::addColumn<QList<double>>("firstXs");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        // Width 100 gives 26 samples, 0 to 100 in steps of 4. A start at -30 adds 30 / 4 rounded
        // up, so 8 points 3.75 apart. A start at 5 drops the samples 0 and 4 and adds the point 5
        // itself: 26 - 2 + 1 = 25.
        QTest::newRow("no origin") << 0.0 << QList<double>{0, 4, 8} << 0 << 26;
        QTest::newRow("x0 -30: 8 lead-in points") << -30.0 << QList<double>{-30, -26.25, -22.5} << 8 << 34;
        QTest::newRow("x0 -1: one lead-in point") << -1.0 << QList<double>{-1, 0, 4} << 1 << 27;
        QTest::newRow("x0 5: starts inside") << 5.0 << QList<double>{5, 8, 12} << 0 << 25;
    }
    void points()
    {
        QFETCH(double, x0);
        QFETCH(QList<double>, firstXs);
        QFETCH(int, start);
        QFETCH(int, count);
        WaveGeometry g;
        g.layout(100);
        VoiceWaveMember m(QStringLiteral("u1"));
        m.x0 = x0;
        // The knee must not lie right of the area's edge; here it falls on the start point itself,
        // or on 0 when the wave starts inside.
        m.x1 = std::min(x0, 0.0);
        m.y0 = m.y1 = 20;
        g.buildPoints(m, g.sampleCount(), 100, 50, 48);
        QCOMPARE(int(g.count()), count);
        QCOMPARE(int(g.startIndex()), start);
        for (int i = 0; i < firstXs.size(); ++i)
            QCOMPARE(g.x(std::size_t(i)), firstXs[i]);
        QVERIFY(g.x(g.startIndex()) >= 0);
        // Lead-in points carry no weight, so the wave's swing cannot move them and the line from
        // the avatar follows the bare baseline.
        for (std::size_t i = 0; i < g.startIndex(); ++i)
            QCOMPARE(g.weight(i), 0.0);
        if (x0 > 0)
            QCOMPARE(g.weight(0), 0.0); // the exact start point
    }

    void baseline_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // x0 -40, y0 10; x1 -10, y1 30; mid 50; ease 48.
        QTest::newRow("at the mid-line past the ease") << 48.0 << 50.0;
        QTest::newRow("far past it") << 90.0 << 50.0;
        QTest::newRow("at 0: the knee's height") << 0.0 << 30.0;
        // Half way through the ease, 24 of 48, the height is half way from the knee's 30 to the
        // mid-line's 50. A change to the easing curve has to keep this midpoint as well as both
        // ends.
        QTest::newRow("half way into the ease") << 24.0 << 40.0;
        QTest::newRow("at the start") << -40.0 << 10.0;
        QTest::newRow("half way to the knee") << -25.0 << 20.0;
        // From the knee at -10 up to the edge at 0 the baseline stays flat at 30; the climb to the
        // mid-line starts at 0.
        QTest::newRow("between knee and edge") << -5.0 << 30.0;
    }
    void baseline()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        WaveGeometry g;
        VoiceWaveMember m(QStringLiteral("u1"));
        m.x0 = -40;
        m.y0 = 10;
        m.x1 = -10;
        m.y1 = 30;
        QVERIFY(std::abs(g.baselineAt(m, x, 50, 48) - y) < 1e-9);
    }

    void startPoints()
    {
        VoiceWaveMember m(QStringLiteral("u1"));
        // An avatar 60 px left of the area, 20 high, centred 30 below the area's top.
        WaveGeometry::placeStart(m, 1, -60, 30, 10, 50);
        // Measured from the avatar's centre at (-60, 30), the start lies 7.2 right and 7 down, and
        // the knee 17 right and 14 down.
        QCOMPARE(m.x1, -43.0);
        QCOMPARE(m.x0, -52.8);
        QCOMPARE(m.y0, 37.0);
        QCOMPARE(m.y1, 44.0);
        // No origin: flat at the mid-line.
        WaveGeometry::placeStart(m, 0, -60, 30, 10, 50);
        QCOMPARE(m.x0, 0.0);
        QCOMPARE(m.y0, 50.0);
        QCOMPARE(m.y1, 50.0);
    }

    void shapeBends()
    {
        VoiceWaveMember m(QStringLiteral("u1"));
        // Stretch and phases normally come from the identity; fixed values leave the bend as the
        // one thing that changes. A pitch of 0 gives 1.5 cycles.
        m.stretch = 1;
        m.phases = {0, 0, 0};
        m.pitchFollower.value = 0;
        m.pitchFollower.velocity = 1; // bend 1.4 clamps to 0.7
        const double u = 0.3;
        // The bend adds 0.7 * u * u to the position: 0.3 becomes 0.363, which is 0.5445 of a turn
        // after the 1.5 cycles, against 0.45 without a bend.
        const double expected = std::sin(1.5 * 1 * 1 * 1 * voice_wave::kTwoPi * (u + 0.7 * u * u));
        QVERIFY(std::abs(WaveGeometry::shapeAt(m, 0, u, 1) - expected) < 1e-12);
        m.pitchFollower.velocity = 0;
        QVERIFY(std::abs(WaveGeometry::shapeAt(m, 0, u, 1) - std::sin(1.5 * voice_wave::kTwoPi * u)) < 1e-12);
    }

    void stem_data()
    {
        QTest::addColumn<double>("ax");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("points");
        QTest::newRow("silent: none") << 100.0 << 0.0 << 0;
        QTest::newRow("within 2 of the edge: none") << 498.5 << 0.5 << 0;
        // Points are at most 4 apart: 140 / 4 = 35 steps need 36 points. From 450 there are 50
        // left before the edge at 500, so 13 steps and 14 points.
        QTest::newRow("140 long: 36 points") << 100.0 << 0.5 << 36;
        QTest::newRow("cut at the edge") << 450.0 << 0.5 << 14;
    }
    void stem()
    {
        QFETCH(double, ax);
        QFETCH(double, level);
        QFETCH(int, points);
        WaveGeometry g;
        g.layout(500);
        VoiceWaveMember m(QStringLiteral("u1"));
        const std::size_t n = g.stem(m, ax, 180, 500, 100, 40, level);
        QCOMPARE(int(n), points);
        // The count is unsigned, so n - 1 would wrap round for an empty stem.
        if (n) {
            QCOMPARE(g.line()[0], QPointF(ax, 180)); // leaves the chip level
            QVERIFY(std::abs(g.line()[n - 1].x() - std::min(ax + 140, 500.0)) < 1e-9);
        }
    }

    void rings()
    {
        // Nothing is drawn when either the level or the radius is zero.
        QVERIFY(!voice_wave::ringsFor(10, 0, 0.3).drawn);
        QVERIFY(!voice_wave::ringsFor(0, 1, 0.3).drawn);
        const auto r = voice_wave::ringsFor(10, 1, 0.75);
        QVERIFY(r.drawn);
        QCOMPARE(r.travelling[0].radius, 10 + 2 + 6 * 0.75);
        // The second travelling ring runs half a cycle from the first: 0.75 + 0.5 wraps to 0.25,
        // giving radii of 16.5 and 13.5. Opacity falls with the square of the remaining phase,
        // 0.25 * 0.25 * 0.7 for the first.
        QCOMPARE(r.travelling[1].radius, 10 + 2 + 6 * 0.25);
        QCOMPARE(r.travelling[0].opacity, 0.25 * 0.25 * 0.7);
        QCOMPARE(r.halo.radius, 13.0);
        QCOMPARE(r.steady.opacity, 0.9);
    }

    void buffersGrowWithSlackOnly()
    {
        WaveGeometry g;
        VoiceWaveMember m(QStringLiteral("u1"));
        g.layout(1920);
        g.buildPoints(m, g.sampleCount(), 1920, 200, 640);
        const std::size_t capacity = g.capacity();
        // 1920 gives 481 samples; one more place is for an exact start point and the slack is for
        // lead-in points.
        QCOMPARE(capacity, g.sampleCount() + 1 + voice_wave::kPointSlack);
        g.layout(960);
        g.buildPoints(m, g.sampleCount(), 960, 200, 320);
        // A narrower layout fits the storage already held, so the capacity neither shrinks nor
        // grows and the count of growths stays at 1.
        QCOMPARE(g.capacity(), capacity);
        QCOMPARE(g.growths(), 1);
    }

    // The fill's vertical gradient: the colour at 8 % and 92 % of the panel and beyond, clear in
    // the middle, straight between.
    void fillProfile_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("alpha");
        QTest::newRow("top edge") << 0.0 << 1.0;
        QTest::newRow("8 %") << 0.08 << 1.0;
        // 0.29 is the midpoint of 0.08 and 0.5, and 0.71 mirrors it on the other side.
        QTest::newRow("halfway to the middle") << 0.29 << 0.5;
        QTest::newRow("middle") << 0.5 << 0.0;
        QTest::newRow("below the middle") << 0.71 << 0.5;
        QTest::newRow("92 %") << 0.92 << 1.0;
        QTest::newRow("bottom edge") << 1.0 << 1.0;
    }
    void fillProfile()
    {
        QFETCH(double, t);
        QFETCH(double, alpha);
        QVERIFY(std::abs(voice_wave::fillAlphaAt(t) - alpha) < 1e-9);
    }

    void rectSame_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<bool>("same");
        QTest::newRow("0.49") << 0.49 << true;
        // The tolerance is strict: a shift of exactly 0.5 already counts as a different rectangle.
        QTest::newRow("0.5") << 0.5 << false;
    }
    void rectSame()
    {
        QFETCH(double, delta);
        QFETCH(bool, same);
        VoiceWaveRect a, b;
        a.set(10, 20, 30, 40);
        for (int edge = 0; edge < 4; ++edge) {
            // Starting from a fresh copy each time keeps the shift to one edge; otherwise the
            // shifts would add up over the loop.
            b.copy(a);
            (&b.left)[edge] += delta;
            QCOMPARE(a.same(b), same);
        }
        QCOMPARE(a.text(), QStringLiteral("VoiceWaveRect(10, 20, 30, 40)"));
        // The third number is the right edge and not a width: (10 + 30) / 2 = 20.
        QCOMPARE(a.centerX(), 20.0);
    }
};
VEBRIN_TEST(TestWaveGeometry)

class TestWaveMember : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void levelFollower_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("target");
        QTest::addColumn<bool>("silenced");
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("after");
        // One time constant covers 1 - 1/e of the distance, about 0.632. Rising and falling have
        // their own constants, so the wave opens quickly and settles slowly.
        QTest::newRow("rises with 0.03 s") << 0.0 << 1.0 << false << 0.03 << 1 - std::exp(-1.0);
        QTest::newRow("falls with 0.14 s") << 1.0 << 0.0 << false << 0.14 << std::exp(-1.0);
        QTest::newRow("silenced: 0 at once") << 0.9 << 1.0 << true << 0.016 << 0.0;
        QTest::newRow("dt 0 holds") << 0.5 << 1.0 << false << 0.0 << 0.5;
        // 0.0025 * exp(-0.05 / 0.14) is about 0.00175, under the limit, so the result is exactly 0
        // and not an endless tail.
        QTest::newRow("snaps below 0.002") << 0.0025 << 0.0 << false << 0.05 << 0.0;
        QTest::newRow("target clamped to 1") << 0.0 << 3.0 << false << 0.03 << 1 - std::exp(-1.0);
    }
    void levelFollower()
    {
        QFETCH(double, from);
        QFETCH(double, target);
        QFETCH(bool, silenced);
        QFETCH(double, dt);
        QFETCH(double, after);
        voice_wave::WaveLevelFollower f;
        f.value = from;
        QVERIFY(std::abs(f.step(silenced, target, dt) - after) < 1e-12);
    }

    void pitchFollower()
    {
        voice_wave::WavePitchFollower f;
        // The follower starts at 0.4 and has a time constant of 0.09 s, so this step brings it to
        // about 0.779.
        f.step(1.0, 0.09);
        QVERIFY(std::abs(f.value - (0.4 + 0.6 * (1 - std::exp(-1.0)))) < 1e-12);
        QVERIFY(f.velocity > 0);
        const double voiced = f.value;
        // Without a pitch the value holds for 0.4 s, then drifts back to 0.4.
        for (int i = 0; i < 7; ++i)
            f.step(std::nullopt, 0.05);
        // Seven steps make 0.35 s, still inside the hold; the next 0.1 s brings the silence to
        // 0.45 s and the drift begins.
        QCOMPARE(f.value, voiced);
        f.step(std::nullopt, 0.1);
        QVERIFY(f.value < voiced && f.value > 0.4);
        QCOMPARE(f.step(0.9, 0), f.value);
    }

    void stableNumbers()
    {
        const double a1 = voice_wave::stableUnit(QStringLiteral("user-1"), 1);
        QCOMPARE(voice_wave::stableUnit(QStringLiteral("user-1"), 1), a1);
        QVERIFY(a1 != voice_wave::stableUnit(QStringLiteral("user-1"), 2));
        QVERIFY(a1 >= 0 && a1 < 1);
        // FNV-1a over "1:a", modulo 100000.
        quint32 h = 0x811C9DC5u;
        // A QByteArray made from a literal leaves out the closing null, which a loop over the bare
        // literal would hash too. The product wraps at 32 bits, as the hash requires.
        for (char c : QByteArray("1:a"))
            h = (h ^ quint32(uchar(c))) * 16777619u;
        QCOMPARE(voice_wave::stableUnit(QStringLiteral("a"), 1), double(h % 100000u) / 100000.0);
        const VoiceWaveMember m(QStringLiteral("a"));
        // The unit number stays below 1, so the stretch lies from 0.92 up to but not including
        // 1.08.
        QCOMPARE(m.stretch, 0.92 + 0.16 * voice_wave::stableUnit(QStringLiteral("a"), 1));
        QVERIFY(m.phases[1] >= 0 && m.phases[1] < voice_wave::kTwoPi);
    }

    void advance()
    {
        VoiceWaveMember m(QStringLiteral("a"));
        // Copied before the step, because advance changes the phases in place.
        const auto phases = m.phases;
        m.advance(std::nullopt, false, 1.0, 0.02);
        QVERIFY(m.level() > 0);
        // With no pitch given, a new member's follower stays at its starting 0.4, and that sets
        // the flow.
        const double flow = voice_wave::waveFlowForPitch(0.4);
        for (std::size_t i = 0; i < 3; ++i) {
            double expected = std::fmod(phases[i] + flow * 0.02 * voice_wave::kComponents[i].speed, voice_wave::kTwoPi);
            // fmod keeps the sign of its first argument, so a component moving backwards can come
            // out negative; one turn is added to keep phases from 0 up to a full turn.
            if (expected < 0)
                expected += voice_wave::kTwoPi;
            QVERIFY(std::abs(m.phases[i] - expected) < 1e-12);
        }
        // The ring's speed uses the level after this step: 1 - exp(-0.02 / 0.03) is about 0.487,
        // so the phase moves by about 0.0228.
        QVERIFY(std::abs(m.ringPhase - (0.9 * m.level() + 0.7) * 0.02) < 1e-12);
        // Pitches outside the range are clamped, so the cycles stay between 1.5 and 6.
        QCOMPARE(voice_wave::waveCyclesForPitch(-1), 1.5);
        QCOMPARE(voice_wave::waveCyclesForPitch(2), 6.0);
    }
};
VEBRIN_TEST(TestWaveMember)
#include "wave_geometry_test.moc"
