// Swings in the chart: own swings (the nearest bubble, alone in the room, queued taps), combos and
// the finisher, a knock that cancels the target's swing, a new swing landing the old one's hits,
// the slam's shockwave, reduced motion, the lunge's bounds, and the whirl's order of hits.
#include <QtTest>

#include <cmath>

#include "bubble_fixture.h"
#include "core/base/json.h"
#include "test_registry.h"

using namespace bubbletest;
using namespace voice_view;

namespace {
// Counts over the whole list, whichever hit or trail a spark came from, so it suits checks that a
// kind is absent or that one hit's set is complete. To look at the latest hit alone, use
// bubbleHitSparksAfterImpact.
int bubbleCountKind(const std::vector<HitSpark> &sparks, HitSparkKind kind)
{
    return int(std::count_if(sparks.begin(), sparks.end(), [kind](const HitSpark &s) { return s.kind == kind; }));
}
// The sparks of the latest hit's weapon burst: all after the last ring and its eight stars.
int bubbleHitSparksAfterImpact(const std::vector<HitSpark> &sparks, HitSparkKind kind)
{
    // Starts one past the end: with no ring in the list it stays there, and the length check below
    // then returns -1.
    std::size_t ring = sparks.size();
    for (std::size_t i = 0; i < sparks.size(); ++i)
        if (sparks[i].kind == HitSparkKind::ring)
            ring = i;
    // The ring and its eight stars take nine places. A ring at index 10 needs at least 19 sparks,
    // and the burst starts at index 19.
    if (ring + 9 > sparks.size())
        return -1;
    int n = 0;
    for (std::size_t i = ring + 9; i < sparks.size(); ++i)
        n += sparks[i].kind == kind ? 1 : 0;
    // The rest of the list must be of this one kind. With 53 sparks and the ring at 0, 44 embers
    // give 44, but 43 embers and one other spark give -1. An empty rest gives 0.
    return n == int(sparks.size() - ring - 9) ? n : -1;
}
// Text that doesn't parse becomes a default Json, so the test fails at its comparison with the
// expected message.
Json bubbleSentJson(const FakeLink &link, int i)
{
    return json::parse(link.sent.at(i).toUtf8()).value_or(Json());
}
} // namespace

class TestBubbleAttack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A tap on the local member's own bubble names no opponent, so the chart picks one by
    // distance: "near" is about 117 px away (100 across, 60 down) and "far" is 400 px away. "far"
    // comes first in the member list, so list order can't give the right answer by chance.
    void tapOnOwnBubbleSwingsAtTheNearest()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("far"), QStringLiteral("near")});
        rig.place(QStringLiteral("me"), {100, 200});
        rig.place(QStringLiteral("far"), {500, 200});
        rig.place(QStringLiteral("near"), {200, 260});
        rig.chart.attackFromMe(QStringLiteral("me"));
        QCOMPARE(rig.link->sent.size(), 1);
        QCOMPARE(rig.link->reliableSends, 1);
        // The message carries the chosen target, not the tapped bubble, and counts the first swing
        // as combo 1.
        QCOMPARE(json::dumpText(bubbleSentJson(*rig.link, 0)), QStringLiteral(R"({"t":"s","to":"near","combo":1})"));
        QCOMPARE(rig.chart.attackOf(QStringLiteral("me"))->target, std::optional<QString>(QStringLiteral("near")));
    }

    // With nobody to hit, the swing still starts and is still sent, with an empty "to" in the
    // message and no target in the attack itself.
    void aloneTheSwingCutsTheAir()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me")});
        rig.chart.tick();
        rig.chart.attackFromMe(QStringLiteral("me"));
        QCOMPARE(json::dumpText(bubbleSentJson(*rig.link, 0)), QStringLiteral(R"({"t":"s","to":"","combo":1})"));
        const BubbleAttack *a = rig.chart.attackOf(QStringLiteral("me"));
        QVERIFY(a && a->hits.empty() && !a->target);
        // A swing without hits is replaced at once by the next tap.
        rig.chart.motionStep();
        // Nothing is pending from the first swing, so this one goes out after a single step and
        // leaves the queue empty. Compare tapsWhileHitsPendQueueTheLastOne, where a pending hit
        // holds the next tap back.
        rig.chart.attackFromMe(std::nullopt);
        QCOMPARE(rig.link->sent.size(), 2);
        QVERIFY(!rig.chart.queuedTarget());
    }

    // Swings from taps belong to the local member. Without one, a tap on "b" sends nothing and
    // starts no attack for the other member either.
    void withoutALocalMemberNothingSwings()
    {
        ChartRig rig;
        rig.chart.setParticipants({member(QStringLiteral("a")), member(QStringLiteral("b"))});
        rig.chart.tick();
        rig.chart.attackFromMe(QStringLiteral("b"));
        QVERIFY(rig.link->sent.isEmpty());
        QVERIFY(!rig.chart.attackOf(QStringLiteral("a")));
    }

    // The queue has one place. The first tap swings and is sent; the second puts "c" in the queue
    // and the third replaces it with "b", so two swings go out in all, not three.
    void tapsWhileHitsPendQueueTheLastOne()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b"), QStringLiteral("c")});
        rig.place(QStringLiteral("me"), {100, 200});
        rig.place(QStringLiteral("b"), {300, 200});
        rig.place(QStringLiteral("c"), {300, 350});
        rig.chart.attackFromMe(QStringLiteral("b"));
        rig.chart.attackFromMe(QStringLiteral("c"));
        rig.chart.attackFromMe(QStringLiteral("b"));
        QCOMPARE(rig.link->sent.size(), 1);
        QCOMPARE(rig.chart.queuedTarget(), std::optional<QString>(QStringLiteral("b")));
        // The queued swing starts in the step in which the last pending hit lands.
        const int steps = rig.stepUntil([&] { return rig.link->sent.size() == 2; });
        QVERIFY(steps > 0);
        QVERIFY(!rig.chart.queuedTarget());
        // The queued swing carries the combo on from the first, though it was tapped before that
        // one had landed.
        QCOMPARE(rig.chart.attackOf(QStringLiteral("me"))->combo, 2);
        QCOMPARE(rig.chart.attackOf(QStringLiteral("me"))->side, -1); // the second swing is mirrored
    }

    // The combo is passed to startAttack directly, so the finisher's effects are tested without
    // two swings before it.
    void theThirdSwingIsAFinisher()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.weapons.insert(QStringLiteral("me"), QStringLiteral("flail"));
        rig.place(QStringLiteral("me"), {250, 200});
        rig.place(QStringLiteral("b"), {330, 200});
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("b"), {}, 3);
        // Stops at the step in which the daze appears, so the hit stop below is read before any
        // later step can run it down.
        rig.stepUntil([&] { return rig.chart.dazes().contains(QStringLiteral("b")); });
        QCOMPARE(rig.chart.dazes().value(QStringLiteral("b")).total, 2.2);
        // Compared within a tolerance because the value is a floating-point number of seconds.
        QVERIFY(std::abs(rig.chart.hitStop() - 0.14) < 1e-9);
        // The hit's sparks come last, after its ring and eight stars (the trail's came before).
        QCOMPARE(bubbleHitSparksAfterImpact(rig.chart.sparks(), HitSparkKind::ember), 44);
        QCOMPARE(rig.chart.comboPops().size(), std::size_t(1));
        QCOMPARE(rig.chart.comboPops().front().text, QStringLiteral("x3!"));
        QVERIFY(rig.chart.comboPops().front().big);
    }

    // The factor multiplies the knock's speed. An empty pop means that no combo text is expected,
    // as for the first swing.
    void knockScalesWithCombo_data()
    {
        QTest::addColumn<int>("combo");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("pop");
        QTest::newRow("first") << 1 << 1.0 << QString();
        QTest::newRow("second") << 2 << 1.3 << QStringLiteral("x2");
        QTest::newRow("finisher") << 3 << 2.0 << QStringLiteral("x3!");
    }
    void knockScalesWithCombo()
    {
        QFETCH(int, combo);
        QFETCH(double, factor);
        QFETCH(QString, pop);
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.place(QStringLiteral("me"), {250, 200});
        rig.place(QStringLiteral("b"), {280, 200}); // within reach: no lunge
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("b"), {}, combo);
        QCOMPARE(rig.chart.attackOf(QStringLiteral("me"))->lungeTime, 0.0);
        // The target has no velocity until the knock lands, so its first appearance marks the step
        // of the hit.
        rig.stepUntil([&] { return rig.chart.velocityOf(QStringLiteral("b")).has_value(); });
        // Bare hands (bump, strength 0.25) between equal bubbles: speed 0.475 along +x, already
        // slowed by one step (12 % a second are kept).
        const double kept = std::pow(0.12, 0.016);
        // One step keeps 0.12^0.016, about 0.967 of the speed. The rows therefore expect about
        // 0.459, 0.597 and 0.918.
        QVERIFY(std::abs(rig.chart.velocityOf(QStringLiteral("b"))->x() - 0.475 * factor * kept) < 1e-9);
        QCOMPARE(rig.chart.comboPops().empty(), pop.isEmpty());
        if (!pop.isEmpty())
            QCOMPARE(rig.chart.comboPops().front().text, pop);
    }

    // Shows that a knocked member loses the swing it was in the middle of, and so its hits still
    // to come.
    void aKnockCancelsTheTargetsSwing()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b"), QStringLiteral("c")});
        rig.place(QStringLiteral("me"), {250, 200});
        rig.place(QStringLiteral("b"), {290, 200});
        rig.place(QStringLiteral("c"), {290, 350});
        rig.weapons.insert(QStringLiteral("b"), QStringLiteral("crystal_staff"));
        // The target's swing has to start first and still be running when the knock arrives. The
        // staff suits this: its slam comes late, at 0.56 of the swing, while a bare-handed bump
        // within reach lands after 0.225 s.
        rig.chart.startAttack(QStringLiteral("b"), QStringLiteral("c"), {}, 1);
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("b"), {}, 1);
        rig.stepUntil([&] { return rig.chart.velocityOf(QStringLiteral("b")).has_value(); });
        QVERIFY(!rig.chart.attackOf(QStringLiteral("b")));
    }

    // Replacing a swing must not lose its pending hits: startAttack lands them at once on the old
    // target, before the new swing takes over.
    void aNewSwingLandsTheOldHitsFirst()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b"), QStringLiteral("c")});
        rig.place(QStringLiteral("me"), {250, 200});
        rig.place(QStringLiteral("b"), {290, 200});
        rig.place(QStringLiteral("c"), {250, 330});
        rig.weapons.insert(QStringLiteral("me"), QStringLiteral("katana")); // three hits
        // The spy is connected before the swing starts, so it sees the first cut as well as the
        // two that land later.
        QSignalSpy landed(&rig.chart, &BubbleChart::hitLanded);
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("b"), {}, 1);
        rig.stepUntil([&] { return rig.chart.hitStop() > 0; }); // the first cut landed
        QCOMPARE(landed.size(), 1);
        QVERIFY(!rig.chart.velocityOf(QStringLiteral("b")) ||
                rig.chart.velocityOf(QStringLiteral("b"))->x() < 0.5); // a nudge, not the knock
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("c"), {}, 2);
        // The two cuts still pending land with it, each once, on the old target.
        QCOMPARE(landed.size(), 3);
        for (const QList<QVariant> &hit : std::as_const(landed))
            QCOMPARE(hit, (QList<QVariant>{QStringLiteral("me"), QStringLiteral("b")}));
        // Hits landed early this way leave no hit stop behind, so the new swing starts without a
        // pause.
        QCOMPARE(rig.chart.hitStop(), 0.0);
        QVERIFY(rig.chart.dazes().contains(QStringLiteral("b"))); // the last cut knocked
        QCOMPARE(*rig.chart.attackOf(QStringLiteral("me"))->target, QStringLiteral("c"));
    }

    void slamShockwaveOnce_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("full motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    // Without a target, the slam still sends out a shockwave. Reduced motion keeps that wave but
    // drops its sparkles and the shake.
    void slamShockwaveOnce()
    {
        QFETCH(bool, reduced);
        ChartRig rig;
        rig.chart.setReducedMotion(reduced);
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.weapons.insert(QStringLiteral("me"), QStringLiteral("crystal_staff"));
        rig.place(QStringLiteral("me"), {250, 200});
        rig.place(QStringLiteral("b"), {450, 300});
        rig.chart.startAttack(QStringLiteral("me"), std::nullopt, {}, 1);
        rig.stepUntil([&] { return !rig.chart.shockwaves().empty(); });
        const BubbleAttack *slam = rig.chart.attackOf(QStringLiteral("me"));
        // The wave appears in the first step at or past 0.56 of the swing. A step of 0.016 s in a
        // swing of 0.95 s adds about 0.017, so progress lies between 0.56 and about 0.577.
        QVERIFY(slam && slam->progress() >= 0.56 && slam->progress() < 0.56 + 0.016 / 0.95 + 1e-9);
        const std::vector<HitSpark> &sparks = rig.chart.sparks();
        if (reduced) {
            QCOMPARE(bubbleCountKind(sparks, HitSparkKind::sparkle), 0);
        } else {
            // The ring of 36 came last, coloured in turn.
            QVERIFY(sparks.size() >= 36);
            const QRgb colours[] = {0xFFC58CFF, 0xFF7FE3FF, 0xFFFFFFFF};
            for (std::size_t i = 0; i < 36; ++i) {
                // Counts back from the end, since older sparks may come before the ring. With 50
                // in the list the ring takes 14 to 49, twelve of each colour.
                const HitSpark &s = sparks[sparks.size() - 36 + i];
                QCOMPARE(s.kind, HitSparkKind::sparkle);
                QCOMPARE(s.color, colours[i % 3]);
            }
        }
        QCOMPARE(rig.chart.shakeLeft() > 0, !reduced);
        // Steps on to the end of the swing and keeps the largest number of waves alive at once,
        // which has to stay at one.
        int waves = 1;
        rig.stepUntil([&] {
            waves = std::max(waves, int(rig.chart.shockwaves().size()));
            return !rig.chart.attackOf(QStringLiteral("me"));
        });
        QCOMPARE(waves, 1);
    }

    // Uses the strongest case, a flail finisher from 300 px away, so that each effect left out
    // would otherwise have had cause to show. The ring and its eight stars remain as the sign of
    // the hit.
    void reducedMotionStillLandsHits()
    {
        ChartRig rig;
        rig.chart.setReducedMotion(true);
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.weapons.insert(QStringLiteral("me"), QStringLiteral("flail"));
        rig.place(QStringLiteral("me"), {100, 200});
        rig.place(QStringLiteral("b"), {400, 200});
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("b"), {}, 3);
        // The distance would call for a lunge in full motion; here the attacker stays in place.
        QCOMPARE(rig.chart.attackOf(QStringLiteral("me"))->lungeTime, 0.0);
        rig.stepUntil([&] { return bubbleCountKind(rig.chart.sparks(), HitSparkKind::ring) > 0; });
        QCOMPARE(bubbleCountKind(rig.chart.sparks(), HitSparkKind::star), 8);
        QCOMPARE(bubbleCountKind(rig.chart.sparks(), HitSparkKind::ember), 0);
        QVERIFY(!rig.chart.velocityOf(QStringLiteral("b")));
        QVERIFY(rig.chart.dazes().isEmpty());
        QVERIFY(rig.chart.flinches().isEmpty());
        QVERIFY(rig.chart.spins().isEmpty());
        QCOMPARE(rig.chart.hitStop(), 0.0);
        QCOMPARE(rig.chart.shakeLeft(), 0.0);
        QVERIFY(rig.chart.comboPops().empty());
        QVERIFY(rig.chart.ribbons().empty());
    }

    void lungeBounds_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("lunge");
        QTest::newRow("within reach") << 30.0 << 0.0;
        QTest::newRow("a short way") << 40.0 << 0.16;
        QTest::newRow("across the box") << 560.0 << 0.34;
    }
    // The rows cover no lunge, the shortest and the longest. At 260 px a second, 40 px would take
    // at most 0.154 s, which is raised to 0.16; 560 px would take about 2.15 s and is held at
    // 0.34.
    void lungeBounds()
    {
        QFETCH(double, distance);
        QFETCH(double, lunge);
        ChartRig rig({600, 100}); // shorter side 100: a lunge of d px takes d / 260 s
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.place(QStringLiteral("me"), {20, 50});
        rig.place(QStringLiteral("b"), {20 + distance, 50});
        rig.chart.startAttack(QStringLiteral("me"), QStringLiteral("b"), {}, 1);
        QCOMPARE(rig.chart.attackOf(QStringLiteral("me"))->lungeTime, lunge);
        const BubbleAttack *a = rig.chart.attackOf(QStringLiteral("me"));
        // The first impact lands 0.02 s after the lunge arrives, or halfway through the bump.
        QVERIFY(std::abs(a->hits.front().at - std::max(lunge + 0.02, 0.5 * 0.45)) < 1e-9);
    }
};

VEBRIN_TEST(TestBubbleAttack)
#include "bubble_attack_test.moc"
