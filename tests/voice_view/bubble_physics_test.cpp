// The bubble chart's physics on manual timers: the glide to the centre, the first split of two
// bubbles on one spot, speech energy, walls and their bounce, the radii of a layout, the freeze
// after a hit, members who leave, and the timers across pause and resume.
#include <QtTest>

#include <cmath>

#include "bubble_fixture.h"
#include "test_registry.h"

using namespace bubbletest;
using voice_view::BubbleChart;

// Each test builds its own ChartRig, seeds members under short ids and then drives the chart by
// direct calls, so no result depends on real time. Some tests run a whole tick, the slow layout
// step, while others call a single stage such as repelOnce or keepInside to see its effect alone.
// Energy tests read the outcome of one tick, and the freeze and pause tests also bring in attacks,
// which run on the separate motion timer. Expected values are worked out by hand from the 600 x
// 400 box, whose centre is (300, 200), except where a test passes its own size.
class TestBubblePhysics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with glidesToCentre by the _data suffix and runs the test once per row.
    // The column name and type must match the QFETCH there.
    void glidesToCentre_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::newRow("left") << QPointF(100, 200);
        QTest::newRow("corner") << QPointF(50, 30);
        // This start is 0.4 and 0.3 off the centre, a distance of 0.5, so it sits on the rest
        // limit and must not move in any of the 80 ticks.
        QTest::newRow("close") << QPointF(300.4, 200.3);
    }
    void glidesToCentre()
    {
        QFETCH(QPointF, start);
        ChartRig rig;
        rig.members({QStringLiteral("a")});
        rig.place(QStringLiteral("a"), start);
        const QPointF c(300, 200);
        QPointF before = start;
        // Each tick leaves 0.8 of the distance. The corner start is about 302 pixels out and needs
        // 29 ticks to come within 0.5, so 80 leaves ample room and also covers many ticks at rest.
        for (int i = 0; i < 80; ++i) {
            rig.chart.tick();
            const QPointF after = *rig.chart.positionOf(QStringLiteral("a"));
            // The distance is taken from the position before the tick, because that decides
            // whether the tick moves the bubble at all.
            const double left = std::hypot(c.x() - before.x(), c.y() - before.y());
            if (left <= 0.5) {
                QCOMPARE(after, before); // within half a pixel it stays
            } else {
                QVERIFY(std::abs(after.x() - (before.x() + 0.2 * (c.x() - before.x()))) < 1e-9);
                QVERIFY(std::abs(after.y() - (before.y() + 0.2 * (c.y() - before.y()))) < 1e-9);
            }
            before = after;
        }
        QVERIFY(std::hypot(c.x() - before.x(), c.y() - before.y()) <= 0.5);
    }

    void twoOnOneSpotSplitEvenly()
    {
        ChartRig rig;
        rig.members({QStringLiteral("a"), QStringLiteral("b")});
        rig.place(QStringLiteral("a"), {300, 200});
        rig.place(QStringLiteral("b"), {300, 200});
        QVERIFY(rig.chart.repelOnce());
        const QPointF a = *rig.chart.positionOf(QStringLiteral("a"));
        const QPointF b = *rig.chart.positionOf(QStringLiteral("b"));
        // The two centres must end up both reaches plus a gap of 3 apart. Neither bubble has a
        // label or energy of its own here, so twice a's reach stands for the sum.
        const double m = 2 * rig.chart.reachFor(QStringLiteral("a")) + 3;
        // Each moved half of (m - 0.1) away from the spot, in opposite directions.
        QVERIFY(std::abs(std::hypot(a.x() - 300, a.y() - 200) - (m - 0.1) / 2) < 1e-6);
        QVERIFY(std::abs(std::hypot(b.x() - 300, b.y() - 200) - (m - 0.1) / 2) < 1e-6);
        // Opposite shifts cancel in the sum, so the check holds whichever way the pair is split.
        QVERIFY(std::abs((a.x() - 300) + (b.x() - 300)) < 1e-6);
    }

    void energyFollowsSpeech_data()
    {
        QTest::addColumn<bool>("aSpeaks");
        QTest::addColumn<double>("aAfter");
        QTest::addColumn<double>("bAfter");
        QTest::newRow("nobody speaks: sizes stay") << false << 0.5 << 0.5;
        // The speaker gains 0.025 and the silent one loses 0.012 in one tick. The row above shows
        // that the loss needs somebody else to be speaking.
        QTest::newRow("a speaks, b shrinks") << true << 0.525 << 0.488;
    }
    void energyFollowsSpeech()
    {
        QFETCH(bool, aSpeaks);
        QFETCH(double, aAfter);
        QFETCH(double, bAfter);
        ChartRig rig;
        rig.members({QStringLiteral("a"), QStringLiteral("b")});
        rig.chart.setEnergy(QStringLiteral("a"), 0.5);
        rig.chart.setEnergy(QStringLiteral("b"), 0.5);
        rig.chart.setLocalSpeaking(aSpeaks);
        rig.chart.tick();
        QVERIFY(std::abs(rig.chart.energyOf(QStringLiteral("a")) - aAfter) < 1e-9);
        QVERIFY(std::abs(rig.chart.energyOf(QStringLiteral("b")) - bAfter) < 1e-9);
    }

    void roomLevelCountsAsSpeech()
    {
        ChartRig rig;
        QList<voice_view::BubbleParticipant> list{member(QStringLiteral("a"), true), member(QStringLiteral("b"))};
        // Nothing calls setLocalSpeaking here, so b's rise of 0.025 can only come from this level.
        list[1].audioLevel = 0.02;
        rig.chart.setParticipants(list);
        rig.chart.tick();
        QVERIFY(std::abs(rig.chart.energyOf(QStringLiteral("b")) - 0.025) < 1e-9);
        // The silent member would lose 0.012 while b speaks, but energy stops at zero instead of
        // going negative.
        QCOMPARE(rig.chart.energyOf(QStringLiteral("a")), 0.0);
    }

    void wallsBounce_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QPointF>("velocity");
        QTest::addColumn<QPointF>("expectedPos");
        QTest::addColumn<QPointF>("expectedVelocity");
        // Energy 0: radius 14 in a 600 x 400 box.
        QTest::newRow("left wall") << QPointF(5, 200) << QPointF(-2, 0) << QPointF(14, 200) << QPointF(1.5, 0);
        // The centre stops one radius from the wall, 600 - 14 = 586. Only the velocity across the
        // wall is reversed and cut to three quarters, 2 to -1.5, and the 1 along the wall is kept.
        QTest::newRow("right wall") << QPointF(595, 200) << QPointF(2, 1) << QPointF(586, 200) << QPointF(-1.5, 1);
        QTest::newRow("floor") << QPointF(300, 399) << QPointF(0.5, 3) << QPointF(300, 386) << QPointF(0.5, -2.25);
        // The bubble is still pushed back inside, but its velocity already points away from the
        // wall. Reversing it would send the bubble into the wall again.
        QTest::newRow("already leaving") << QPointF(5, 200) << QPointF(2, 0) << QPointF(14, 200) << QPointF(2, 0);
    }
    void wallsBounce()
    {
        QFETCH(QPointF, pos);
        QFETCH(QPointF, velocity);
        QFETCH(QPointF, expectedPos);
        QFETCH(QPointF, expectedVelocity);
        ChartRig rig;
        rig.members({QStringLiteral("a")});
        rig.place(QStringLiteral("a"), pos);
        rig.chart.setVelocity(QStringLiteral("a"), velocity);
        rig.chart.setSpin(QStringLiteral("a"), {0, 10});
        QVERIFY(rig.chart.keepInside());
        QCOMPARE(*rig.chart.positionOf(QStringLiteral("a")), expectedPos);
        QCOMPARE(*rig.chart.velocityOf(QStringLiteral("a")), expectedVelocity);
        // Touching a wall reverses the spin and keeps 0.8 of it, 10 to -8, even in the row where
        // the velocity is left alone.
        QCOMPARE(rig.chart.spins().value(QStringLiteral("a")).speed, -8.0);
    }

    void narrowBoxKeepsTheCentreLine()
    {
        // A box 20 wide cannot hold the bubble clear of both walls, so x settles at the middle, 20
        // / 2 = 10, while y has room and stays.
        ChartRig rig({20, 400});
        rig.members({QStringLiteral("a")});
        rig.place(QStringLiteral("a"), {3, 100});
        rig.chart.keepInside();
        QCOMPARE(rig.chart.positionOf(QStringLiteral("a"))->x(), 10.0);
        QCOMPARE(rig.chart.positionOf(QStringLiteral("a"))->y(), 100.0);
    }

    void radiiOfALayout_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("maxR");
        QTest::addColumn<double>("minR");
        QTest::newRow("12 in 600x400") << QSizeF(600, 400) << 12 << 80.0 << 14.4;
        QTest::newRow("8 in 600x400") << QSizeF(600, 400) << 8 << 120.0 << 21.6;
        // In the other rows the smallest radius is 0.18 of the largest, as in 80 * 0.18 = 14.4.
        // Here that would give 7.2, so the lower limit of 14 applies.
        QTest::newRow("small box") << QSizeF(100, 90) << 2 << 40.0 << 14.0;
        QTest::newRow("large box") << QSizeF(1600, 900) << 3 << 140.0 << 25.2;
    }
    void radiiOfALayout()
    {
        QFETCH(QSizeF, box);
        QFETCH(int, count);
        QFETCH(double, maxR);
        QFETCH(double, minR);
        const auto [mx, mn] = BubbleChart::radiiFor(box, count);
        QVERIFY2(std::abs(mx - maxR) < 1e-9, qPrintable(QString::number(mx)));
        QVERIFY2(std::abs(mn - minR) < 1e-9, qPrintable(QString::number(mn)));
    }

    void freezeHoldsEverythingButTheShake()
    {
        ChartRig rig;
        rig.members({QStringLiteral("a"), QStringLiteral("b")});
        rig.place(QStringLiteral("a"), {100, 200});
        rig.place(QStringLiteral("b"), {400, 200});
        // Without the freeze this velocity would carry b along, so its unchanged position below
        // means something.
        rig.chart.setVelocity(QStringLiteral("b"), {1, 0});
        rig.chart.shake(4);
        // A hit with a plain sword freezes for 0.075 s.
        rig.weapons.insert(QStringLiteral("a"), QStringLiteral("sword"));
        rig.chart.startAttack(QStringLiteral("a"), QStringLiteral("b"), {}, 1);
        QVERIFY(rig.stepUntil([&] { return rig.chart.hitStop() > 0; }) > 0);
        // The snapshots are taken only once the hit has landed, since the steps leading up to it
        // move the clock.
        const QPointF b = *rig.chart.positionOf(QStringLiteral("b"));
        const double clock = rig.chart.clock();
        const auto sparks = rig.chart.sparks().size();
        const double shake = rig.chart.shakeLeft();
        rig.chart.tick(); // no slow layout during a freeze
        rig.chart.motionStep();
        QCOMPARE(*rig.chart.positionOf(QStringLiteral("b")), b);
        QCOMPARE(rig.chart.clock(), clock);
        QCOMPARE(rig.chart.sparks().size(), sparks);
        // The shake runs down even while the chart's clock stands still.
        QVERIFY(rig.chart.shakeLeft() < shake);
    }

    void leaverIsForgotten()
    {
        ChartRig rig;
        rig.members({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        rig.chart.tick();
        // These calls give c an entry in each store that is checked after it leaves.
        rig.chart.setVelocity(QStringLiteral("c"), {1, 1});
        rig.chart.setSpin(QStringLiteral("c"), {0, 4});
        rig.chart.setLabelHalfWidth(QStringLiteral("c"), 30);
        rig.chart.setEnergy(QStringLiteral("c"), 0.4);
        // A message delivered from c starts its attack and makes it a sender the limiter keeps
        // count of.
        rig.link->deliver(QStringLiteral("c"), QStringLiteral(R"({"t":"s","to":"a","combo":1})"));
        QVERIFY(rig.chart.attackOf(QStringLiteral("c")));
        QCOMPARE(rig.chart.limiter().senders(), 1);
        rig.members({QStringLiteral("a"), QStringLiteral("b")});
        rig.chart.tick();
        QVERIFY(!rig.chart.positionOf(QStringLiteral("c")));
        QVERIFY(!rig.chart.velocityOf(QStringLiteral("c")));
        QVERIFY(!rig.chart.attackOf(QStringLiteral("c")));
        QVERIFY(!rig.chart.spins().contains(QStringLiteral("c")));
        QVERIFY(!rig.chart.hasComboCounter(QStringLiteral("c")));
        QCOMPARE(rig.chart.energyOf(QStringLiteral("c")), 0.0);
        // The label's half width of 30 could widen the reach, so equality with the plain radius
        // shows that the label was dropped too.
        QCOMPARE(rig.chart.reachFor(QStringLiteral("c")), rig.chart.radiusFor(QStringLiteral("c")));
        QCOMPARE(rig.chart.limiter().senders(), 0);
    }

    void pauseStopsBothTimersAndResumeRestarts()
    {
        ChartRig rig;
        rig.members({QStringLiteral("a"), QStringLiteral("b")});
        rig.chart.tick();
        QVERIFY(rig.chart.ticking());
        rig.chart.attackFromMe(QStringLiteral("b"));
        QVERIFY(rig.chart.moving());
        rig.chart.setPaused(true);
        QVERIFY(!rig.chart.ticking());
        QVERIFY(!rig.chart.moving());
        // Called without a name, activeCount covers all the rig's timers, so a paused chart leaves
        // none running.
        QCOMPARE(rig.timers.activeCount(), 0);
        rig.chart.setPaused(false);
        QVERIFY(rig.chart.ticking());
        QVERIFY(rig.chart.moving()); // the swing still runs
        // Once everything settled the motion timer ends by itself; the tick goes on.
        for (int i = 0; i < 2000 && rig.chart.moving(); ++i)
            QVERIFY(rig.timers.fire(BubbleChart::kMotion));
        // This tells a motion that really settled from a loop that merely ran out of its 2000
        // rounds.
        QVERIFY(!rig.chart.moving());
        QVERIFY(rig.chart.ticking());
        QCOMPARE(rig.timers.activeCount(BubbleChart::kMotion), 0);
    }
};

VEBRIN_TEST(TestBubblePhysics)
#include "bubble_physics_test.moc"
