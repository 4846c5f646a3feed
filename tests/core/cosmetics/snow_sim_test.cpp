// The snow model: how many flakes an area holds, the drift's columns and when it is kept, the
// bounded steps, typing and sending, landing, and the pointer's push.
#include <QtTest>

#include <cmath>

#include "core/cosmetics/snow_sim.h"
#include "test_registry.h"

using namespace cosmetics;

namespace {

bool nearly(double a, double b, double eps = 1e-9)
{
    return std::abs(a - b) < eps;
}

// A sim over 600 × 300 with a text box `width` wide whose top edge is at y 200.
SnowSim withBox(double width)
{
    SnowSim sim;
    sim.resize(QSizeF(600, 300), QRectF(40, 200, width, 44));
    return sim;
}

} // namespace

class TestSnowSim : public QObject
{
    Q_OBJECT

private slots:
    void flakeCounts_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<int>("flakes");
        QTest::newRow("600x120 raised to the least") << QSizeF(600, 120) << 20;
        QTest::newRow("1200x900") << QSizeF(1200, 900) << 90;
        QTest::newRow("4000x3000 capped") << QSizeF(4000, 3000) << 700;
    }
    void flakeCounts()
    {
        QFETCH(QSizeF, area);
        QFETCH(int, flakes);
        SnowSim sim;
        sim.resize(area, std::nullopt);
        QCOMPARE(int(sim.flakes().size()), flakes);
        for (const SnowSim::Flake &f : sim.flakes()) {
            QVERIFY(f.y >= 0 && f.y <= area.height()); // spawned anywhere in the area at first
            QVERIFY(f.x >= -0.15 * area.width() && f.x <= 1.15 * area.width());
        }
        // Shrinking drops flakes from the end; the rest stay where they are.
        const SnowSim::Flake first = sim.flakes().front();
        sim.resize(QSizeF(600, 120), std::nullopt);
        QCOMPARE(int(sim.flakes().size()), 20);
        QCOMPARE(sim.flakes().front().x, first.x);
    }

    void driftColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("42 wide, the least") << 42.0 << 10;
        QTest::newRow("600 wide") << 600.0 << 120;
        QTest::newRow("25 wide") << 25.0 << 10;
        QTest::newRow("24 wide: no drift") << 24.0 << 0;
        QTest::newRow("8 wide: no drift") << 8.0 << 0;
    }
    void driftColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        SnowSim sim = withBox(width);
        QCOMPARE(int(sim.pile().size()), columns);
        QCOMPARE(sim.field().has_value(), columns > 0);
        if (columns == 0) {
            // Nothing to knock or blow away, and steps go on.
            sim.knock(3, std::nullopt);
            sim.burst();
            sim.advance(0.25);
            QVERIFY(sim.puffs().empty());
            return;
        }
        QCOMPARE(int(sim.glintColumns().size()), SnowSim::kGlints);
        QVERIFY(nearly(sim.cap().front(), 0) && nearly(sim.cap().back(), 0, 1e-4));
        const int mid = columns / 2;
        QVERIFY(sim.cap()[size_t(mid)] > 20 && sim.cap()[size_t(mid)] <= 22);
        for (int i = 0; i < columns; ++i) {
            QVERIFY(sim.pile()[size_t(i)] <= sim.cap()[size_t(i)]);
            QCOMPARE(sim.column(sim.columnX(i)), i);
        }
        QVERIFY(nearly(sim.columnX(0), 50) && nearly(sim.columnX(columns - 1), 40 + width - 10));
    }

    // A taller or moved box keeps its snow; a box 1 px wider starts a new drift.
    void driftKeptOrRebuilt_data()
    {
        QTest::addColumn<QRectF>("next");
        QTest::addColumn<bool>("kept");
        QTest::newRow("taller") << QRectF(40, 180, 300, 64) << true;
        QTest::newRow("moved, 0.4 px wider") << QRectF(60, 200, 300.4, 44) << true;
        QTest::newRow("1 px wider") << QRectF(40, 200, 301, 44) << false;
    }
    void driftKeptOrRebuilt()
    {
        QFETCH(QRectF, next);
        QFETCH(bool, kept);
        SnowSim sim = withBox(300);
        sim.pile()[30] = 1.5;
        sim.resize(QSizeF(600, 300), next);
        QCOMPARE(sim.field(), std::optional<QRectF>(next));
        QCOMPARE(nearly(sim.pile()[30], 1.5), kept);
    }

    void boundedSteps_data()
    {
        QTest::addColumn<double>("dt");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("time");
        QTest::newRow("a second: five steps of 0.05") << 1.0 << 5 << 0.25;
        QTest::newRow("one tick") << 0.042 << 1 << 0.042;
        QTest::newRow("0.12: three steps") << 0.12 << 3 << 0.12;
        QTest::newRow("zero") << 0.0 << 0 << 0.0;
        QTest::newRow("not a number") << std::nan("") << 0 << 0.0;
    }
    void boundedSteps()
    {
        QFETCH(double, dt);
        QFETCH(int, steps);
        QFETCH(double, time);
        SnowSim sim = withBox(300);
        sim.advance(dt);
        QCOMPARE(sim.steps(), steps);
        QVERIFY(nearly(sim.time(), time));
    }

    void noAreaNoSteps()
    {
        SnowSim sim;
        sim.advance(0.1);
        QCOMPARE(sim.steps(), 0);
        QVERIFY(sim.flakes().empty());
    }

    // Typing lowers five columns to max(h − 0.6, 0.6), above an end column's cap of 0 too, and
    // throws two puffs; without a text box it does nothing.
    void knocks_data()
    {
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<bool>("caretAtStart");
        QTest::addColumn<int>("puffs");
        QTest::newRow("caret at the start") << 300.0 << true << 2;
        QTest::newRow("estimated from the length") << 300.0 << false << 2;
        QTest::newRow("no text box") << 0.0 << false << 0;
    }
    void knocks()
    {
        QFETCH(double, boxWidth);
        QFETCH(bool, caretAtStart);
        QFETCH(int, puffs);
        SnowSim sim;
        sim.resize(QSizeF(600, 300),
                   boxWidth > 0 ? std::optional<QRectF>(QRectF(40, 200, boxWidth, 44)) : std::nullopt);
        const std::vector<double> before = sim.pile();
        const std::optional<QPointF> caret =
            caretAtStart ? std::optional<QPointF>(QPointF(0, 210)) : std::optional<QPointF>();
        sim.knock(5, caret);
        QCOMPARE(int(sim.puffs().size()), puffs);
        if (!puffs)
            return;
        // Without a caret: x = 40 + 44 + 7.6 × 5 = 122.
        const int c = caretAtStart ? 0 : sim.column(122);
        QCOMPARE(c, caretAtStart ? 0 : 15);
        for (int i = 0; i < int(before.size()); ++i) {
            const bool hit = std::abs(i - c) <= 2;
            const double want = hit ? std::max(before[size_t(i)] - 0.6, 0.6) : before[size_t(i)];
            QVERIFY2(nearly(sim.pile()[size_t(i)], want), qPrintable(QString::number(i)));
        }
        if (caretAtStart)
            QVERIFY(nearly(sim.pile()[0], 0.6) && sim.pile()[0] > sim.cap()[0]);
        for (const SnowSim::Puff &p : sim.puffs()) {
            QVERIFY(p.vy < -0.8 && p.vy >= -2.0);
            QVERIFY(nearly(p.life, 0.6));
            QCOMPARE(p.variant, -1);
        }
    }

    void sendThrowsTheDrift()
    {
        SnowSim sim = withBox(600);
        for (double &h : sim.pile())
            h = 20;
        sim.burst();
        QVERIFY(!sim.puffs().empty());
        for (size_t i = 0; i < sim.pile().size(); ++i)
            QVERIFY(nearly(sim.pile()[i], std::min(sim.cap()[i], 4.2)));
        for (const SnowSim::Puff &p : sim.puffs()) {
            QVERIFY(p.vy < -1.6 && p.y <= 200);
            QVERIFY(p.variant == -1 || (p.variant >= 0 && p.variant < 16));
        }
        // The puffs rise, fall and die away.
        for (int i = 0; i < 40 && !sim.puffs().empty(); ++i)
            sim.advance(0.25);
        QVERIFY(sim.puffs().empty());
    }

    // Dots and crystals settle on the box; a bokeh disc passes through it.
    void landing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("lands");
        QTest::addColumn<double>("added");
        QTest::newRow("dot") << int(SnowSim::Kind::dot) << true << 1.26;
        QTest::newRow("crystal") << int(SnowSim::Kind::crystal) << true << 3.6;
        QTest::newRow("bokeh") << int(SnowSim::Kind::bokeh) << false << 0.0;
    }
    void landing()
    {
        QFETCH(int, kind);
        QFETCH(bool, lands);
        QFETCH(double, added);
        SnowSim sim = withBox(300);
        for (double &h : sim.pile())
            h = 2;
        for (SnowSim::Flake &other : sim.flakes())
            other.y = -50; // out of the way
        const int c = sim.column(188);
        SnowSim::Flake &f = sim.flakes().front();
        f.kind = SnowSim::Kind(kind);
        f.depth = 0.6;
        f.x = 188;
        f.y = 199;
        f.vx = f.vy = 0;
        sim.step(1.0 / 60);
        QCOMPARE(sim.flakes().front().y < 0, lands); // landed flakes start again above the area
        // Settling moves heights a little; the landing column gains what the flake brought.
        QVERIFY2(std::abs(sim.pile()[size_t(c)] - 2 - added) < 0.05,
                 qPrintable(QString::number(sim.pile()[size_t(c)])));
    }

    // A resting pointer's movement fades by 0.8 a frame; flakes near it are still pushed away.
    void pointerPush()
    {
        SnowSim sim = withBox(300);
        sim.pointer(QPointF(300, 100));
        sim.pointer(QPointF(310, 100));
        QCOMPARE(sim.pointerVelocity(), QPointF(5, 0));
        sim.advance(0.05); // 50 ms: still fresh
        QCOMPARE(sim.pointerVelocity(), QPointF(5, 0));
        SnowSim::Flake &f = sim.flakes().front();
        f.kind = SnowSim::Kind::bokeh;
        f.x = 250; // left of the pointer, within 120 px
        f.y = 100;
        f.vx = f.vy = 0;
        sim.step(1.0 / 60); // 66 ms since the last event
        QVERIFY(nearly(sim.pointerVelocity().x(), 4.0));
        // Pushed along the pointer's movement (right) and away from it (left): f = 1 − 60/120.
        const double expected = (0.09 * 4.0 - 0.5) * 0.5 * 1.5 * 0.95;
        QVERIFY2(nearly(sim.flakes().front().vx, expected, 1e-9), qPrintable(QString::number(sim.flakes().front().vx)));
        sim.pointerGone();
        sim.flakes().front().vx = 0;
        sim.step(1.0 / 60);
        QCOMPARE(sim.flakes().front().vx, 0.0);
    }

    // The same seed draws the same snow.
    void seeded()
    {
        SnowSim a = withBox(300);
        SnowSim b = withBox(300);
        a.advance(0.2);
        b.advance(0.2);
        QCOMPARE(a.flakes().size(), b.flakes().size());
        for (size_t i = 0; i < a.flakes().size(); ++i)
            QVERIFY(a.flakes()[i].x == b.flakes()[i].x && a.flakes()[i].y == b.flakes()[i].y);
        QCOMPARE(a.glintColumns(), b.glintColumns());
    }
};

VEBRIN_TEST(TestSnowSim)
#include "snow_sim_test.moc"
