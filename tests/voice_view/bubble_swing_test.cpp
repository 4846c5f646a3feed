// The swing library's geometry: where the searched impacts fall, the poses at their phase edges,
// the area swings' timing and targets, the knock of a weapon and the size ratio, and the easing
// curves the poses and the bump transform read.
#include <QtTest>

#include <cmath>
#include <numbers>

#include "core/voice_view/bubble_curves.h"
#include "core/voice_view/bubble_swing.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/voice_view/bubble_weapons.h"
#include "test_registry.h"

using namespace voice_view;

// Compares the swing functions with fixed numbers over a swing's phase x, on which poses, impacts
// and area hits share one scale. The tables depend on each other: the slam's impact at 0.56 is
// also its area hit at the rim, and the whirl, which has no common impact, gets a time per target
// from bubbleAreaHitAt. A change to a phase edge therefore has to be carried through several
// tables. The metatype declaration lets the style enum travel through the test tables' columns.
Q_DECLARE_METATYPE(voice_view::BubbleSwingStyle)

namespace {
constexpr double kBubbleTwoPi = 2 * std::numbers::pi;
}

class TestBubbleSwing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected impacts are phases of the swing in ascending order. The quick style has three in
    // one swing, so callers can't count on a single impact, and the whirl's empty list is a valid
    // answer.
    void impactsWhereTheBladePassesAhead_data()
    {
        QTest::addColumn<BubbleSwingStyle>("style");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("slash") << BubbleSwingStyle::slash << QList<double>{0.3824};
        QTest::newRow("quick") << BubbleSwingStyle::quick << QList<double>{0.2250, 0.4159, 0.6059};
        QTest::newRow("chop") << BubbleSwingStyle::chop << QList<double>{0.5575};
        QTest::newRow("thrust") << BubbleSwingStyle::thrust << QList<double>{0.36};
        QTest::newRow("slam") << BubbleSwingStyle::slam << QList<double>{0.56};
        QTest::newRow("bump") << BubbleSwingStyle::bump << QList<double>{0.5};
        QTest::newRow("whirl: every target timed alone") << BubbleSwingStyle::whirl << QList<double>{};
    }
    void impactsWhereTheBladePassesAhead()
    {
        QFETCH(BubbleSwingStyle, style);
        QFETCH(QList<double>, expected);
        const std::vector<double> impacts = bubbleSwingImpacts(style);
        // A failed QCOMPARE leaves the method, so the loop below can't index past the end of a
        // shorter result.
        QCOMPARE(qsizetype(impacts.size()), expected.size());
        // The tolerance of 0.002 of a swing leaves room for the step of a numeric search.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(impacts[std::size_t(i)] - expected[i]) <= 0.002,
                     qPrintable(QStringLiteral("%1 at %2").arg(impacts[std::size_t(i)]).arg(i)));
    }

    // Side 1 is the base direction and -1 mirrors it: the angle changes sign and the scale stays,
    // as in the slash at 0.9 with 1.85 and -1.85.
    void poses_data()
    {
        QTest::addColumn<BubbleSwingStyle>("style");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("finisher");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("scale");
        QTest::newRow("slash at 0.30") << BubbleSwingStyle::slash << 0.30 << 1 << false << -2.0 << 1.15;
        QTest::newRow("slash at 0.46") << BubbleSwingStyle::slash << 0.46 << 1 << false << 1.6 << 1.15;
        QTest::newRow("slash from 0.8 on") << BubbleSwingStyle::slash << 0.9 << 1 << false << 1.85 << 1.0;
        QTest::newRow("slash mirrored") << BubbleSwingStyle::slash << 0.9 << -1 << false << -1.85 << 1.0;
        // The whirl starts two full turns before its end angle of 0.5, at about -12.07, and
        // reaches 0.5 at phase 0.86. The angle is not wrapped, so the number of turns can be read
        // from it.
        QTest::newRow("whirl at 0.1") << BubbleSwingStyle::whirl << 0.1 << 1 << false << 0.5 - 2 * kBubbleTwoPi << 1.4;
        QTest::newRow("whirl at 0.86") << BubbleSwingStyle::whirl << 0.86 << 1 << false << 0.5 << 1.4;
        QTest::newRow("whirl mirrored") << BubbleSwingStyle::whirl << 0.1 << -1 << false << -(0.5 - 2 * kBubbleTwoPi) << 1.4;
        // The sine of 4 pi / 3 is about -0.866, so the bracket is about 1.515 and the finisher's
        // scale about 1.818.
        QTest::newRow("finisher slam at 0.4") << BubbleSwingStyle::slam << 0.4 << 1 << true << 0.0
                                              << 1.2 * (1.55 + 0.04 * std::sin(4 * std::numbers::pi / 3));
        QTest::newRow("bump ignores side and finisher") << BubbleSwingStyle::bump << 0.5 << -1 << true << 0.0 << 1.0;
    }
    void poses()
    {
        QFETCH(BubbleSwingStyle, style);
        QFETCH(double, x);
        QFETCH(int, side);
        QFETCH(bool, finisher);
        QFETCH(double, angle);
        QFETCH(double, scale);
        const BubbleSwingPose pose = bubbleSwingPose(style, x, side, finisher);
        QVERIFY2(std::abs(pose.angle - angle) < 1e-6, qPrintable(QString::number(pose.angle)));
        QVERIFY2(std::abs(pose.scale - scale) < 1e-6, qPrintable(QString::number(pose.scale)));
    }

    // A slam's wave travels outwards from phase 0.56, and the delay grows linearly with the gap up
    // to the radius. With the radius of 100 used below, a gap of 50 adds 0.21 / 0.95, about 0.221,
    // for a hit at 0.781.
    void areaTiming_data()
    {
        QTest::addColumn<BubbleSwingStyle>("style");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("expected");
        QTest::newRow("slam at the rim") << BubbleSwingStyle::slam << 0.0 << 0.0 << 0.56;
        QTest::newRow("slam at its radius") << BubbleSwingStyle::slam << 0.0 << 100.0 << 0.56 + 0.42 / 0.95;
        // A gap of 250 is held at the radius, so the time equals the row above; the different
        // angle has no effect on a slam.
        QTest::newRow("slam beyond it") << BubbleSwingStyle::slam << 1.0 << 250.0 << 0.56 + 0.42 / 0.95;
        QTest::newRow("slam halfway") << BubbleSwingStyle::slam << 0.0 << 50.0 << 0.56 + 0.21 / 0.95;
        // The blade comes to rest at 0.5 when the phase is 0.86, so a target in just that
        // direction is hit at the very end.
        QTest::newRow("whirl ending angle") << BubbleSwingStyle::whirl << 0.5 << 0.0 << 0.86;
    }
    void areaTiming()
    {
        QFETCH(BubbleSwingStyle, style);
        QFETCH(double, angle);
        QFETCH(double, gap);
        QFETCH(double, expected);
        QVERIFY(std::abs(bubbleAreaHitAt(style, 1, angle, gap, 100) - expected) < 0.002);
    }

    // Two turns pass each direction twice, and the hit belongs to the second pass. Target angles
    // may lie a whole turn away or be mirrored, so the rows cover both.
    void whirlHitsInItsSecondTurn_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("side");
        QTest::newRow("ahead") << 0.0 << 1;
        QTest::newRow("behind") << 3.0 << 1;
        QTest::newRow("left, a turn away") << -1.2 - kBubbleTwoPi << 1;
        QTest::newRow("mirrored") << 1.0 << -1;
    }
    void whirlHitsInItsSecondTurn()
    {
        QFETCH(double, angle);
        QFETCH(int, side);
        const double at = bubbleAreaHitAt(BubbleSwingStyle::whirl, side, angle, 10, 100);
        // Both bounds are strict: none of these directions coincides with the blade's start or end
        // angle of 0.5.
        QVERIFY(at > 0.1 && at < 0.86);
        // The blade is on the target's direction then, within its last turn.
        const double blade = bubbleWhirlAngle(at);
        // The last turn runs from 0.5 - 2 pi, about -5.78, up to 0.5; a smaller angle would mean
        // the first pass.
        QVERIFY(blade > 0.5 - kBubbleTwoPi);
        // bubbleWhirlAngle takes no side, so the target's angle is mirrored instead. The remainder
        // drops whole turns: for a target at 3.0 the blade stands near -3.28, and the difference
        // of one turn comes out near 0.
        const double want = std::remainder(angle * side - blade, kBubbleTwoPi);
        QVERIFY2(std::abs(want) < 0.1, qPrintable(QString::number(want)));
    }

    // Covers the order, the reach, the exclusion of the swinger and the limit on targets in one
    // call.
    void areaTargetsNearestCentreFirst()
    {
        std::vector<std::pair<QString, QPointF>> positions;
        std::vector<std::pair<QString, double>> radii;
        positions.emplace_back(QStringLiteral("me"), QPointF(0, 0));
        // "big" lies farther but its rim is nearer than "near"'s: centres decide the order.
        positions.emplace_back(QStringLiteral("big"), QPointF(50, 0));
        // Rims are at 50 - 40 = 10 for "big" and 30 - 5 = 25 for "near".
        radii.emplace_back(QStringLiteral("big"), 40.0);
        positions.emplace_back(QStringLiteral("near"), QPointF(0, 30));
        radii.emplace_back(QStringLiteral("near"), 5.0);
        positions.emplace_back(QStringLiteral("far"), QPointF(500, 0));
        // These have no entry in radii and still count as targets. With "near" and "big" they make
        // eleven candidates within 80, more than the limit.
        for (int i = 0; i < 9; ++i)
            positions.emplace_back(QStringLiteral("m%1").arg(i), QPointF(60 + i, 0));
        const QStringList hit =
            bubbleAreaTargets(QPointF(0, 0), positions, radii, QStringLiteral("me"), 80);
        // Eight of the eleven remain, so six of the entries without a radius must be among them.
        QCOMPARE(hit.size(), 8);
        QCOMPARE(hit.first(), QStringLiteral("near"));
        QCOMPARE(hit.at(1), QStringLiteral("big"));
        // "me" lies at distance 0 and would head the list if it were not left out by its id.
        QVERIFY(!hit.contains(QStringLiteral("me")));
        QVERIFY(!hit.contains(QStringLiteral("far")));
    }

    void knock_data()
    {
        QTest::addColumn<QString>("weapon");
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("speed");
        QTest::newRow("empty hand") << QString() << 0.25 << 0.475;
        // An id the catalogue does not know gets the bare hand's values, not zero and not an
        // error.
        QTest::newRow("not a catalogue weapon") << QStringLiteral("banana") << 0.25 << 0.475;
        QTest::newRow("sword: damage 10.5, reach 5, weight 2") << QStringLiteral("sword") << 1.15 << 1.465;
    }
    void knock()
    {
        QFETCH(QString, weapon);
        QFETCH(double, strength);
        QFETCH(double, speed);
        const std::optional<QString> id = weapon.isEmpty() ? std::nullopt : std::optional<QString>(weapon);
        QVERIFY(std::abs(bubbleKnockStrength(id) - strength) < 1e-9);
        QVERIFY(std::abs(bubbleKnockSpeed(id) - speed) < 1e-9);
    }

    // The factor is attacker size over target size, held between 0.5 and 2. 48 / 14 is about 3.43
    // and becomes 2, 14 / 48 is about 0.29 and becomes 0.5, and 30 / 20 passes as 1.5.
    void sizeKnock_data()
    {
        QTest::addColumn<double>("attacker");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("expected");
        QTest::newRow("big on small") << 48.0 << 14.0 << 2.0;
        QTest::newRow("small on big") << 14.0 << 48.0 << 0.5;
        // A size of 0 means a neutral factor of 1, not the lower limit of 0.5.
        QTest::newRow("no size") << 0.0 << 14.0 << 1.0;
        QTest::newRow("between") << 30.0 << 20.0 << 1.5;
    }
    void sizeKnock()
    {
        QFETCH(double, attacker);
        QFETCH(double, target);
        QFETCH(double, expected);
        QCOMPARE(bubbleSizeKnock(attacker, target), expected);
    }

    // No weapon and an unknown id both fall back to the bump, so a style exists for any of these
    // inputs.
    void stylesOfWeapons_data()
    {
        QTest::addColumn<QString>("weapon");
        QTest::addColumn<BubbleSwingStyle>("style");
        QTest::newRow("none") << QString() << BubbleSwingStyle::bump;
        QTest::newRow("unknown") << QStringLiteral("laser") << BubbleSwingStyle::bump;
        QTest::newRow("sword") << QStringLiteral("sword") << BubbleSwingStyle::slash;
        QTest::newRow("katana") << QStringLiteral("katana") << BubbleSwingStyle::quick;
        QTest::newRow("war hammer") << QStringLiteral("war_hammer") << BubbleSwingStyle::chop;
        QTest::newRow("trident") << QStringLiteral("trident") << BubbleSwingStyle::thrust;
        QTest::newRow("flail") << QStringLiteral("flail") << BubbleSwingStyle::whirl;
        QTest::newRow("crystal staff") << QStringLiteral("crystal_staff") << BubbleSwingStyle::slam;
    }
    void stylesOfWeapons()
    {
        QFETCH(QString, weapon);
        QFETCH(BubbleSwingStyle, style);
        QCOMPARE(bubbleSwingStyle(weapon.isEmpty() ? std::nullopt : std::optional<QString>(weapon)), style);
    }

    void weaponScales()
    {
        // The scale depends on the variant too: "regal" brings this sword to exactly 1, while the
        // same sword without a variant has another scale.
        QCOMPARE(heldScale(QStringLiteral("kings_sword"), QStringLiteral("regal")), 1.0);
        QVERIFY(heldScale(QStringLiteral("kings_sword")) != 1.0);
        QCOMPARE(heldScale(std::nullopt), 1.0);
        QCOMPARE(variantScale(QStringLiteral("kings_sword"), QStringLiteral("big")), 5.0);
        // A variant counts only for a weapon that has it: "big" is 5 on the king's sword and
        // leaves the plain sword at 1.
        QCOMPARE(variantScale(QStringLiteral("sword"), QStringLiteral("big")), 1.0);
        QCOMPARE(heldScale(QStringLiteral("dagger")), 0.85);
        QCOMPARE(heldScale(QStringLiteral("spear")), 1.12);
    }

    // The bubbles swing with the catalogue's own numbers: the spear's weight 2, not a copy's 2.5.
    void statsAreTheCatalogues()
    {
        for (const cosmetics::Weapon &w : cosmetics::weaponCatalog()) {
            const std::optional<Weapon> bubble = weaponById(w.id);
            // This check has to precede the comparisons, since it leaves the method before an
            // empty optional is dereferenced.
            QVERIFY2(bubble, qPrintable(w.id));
            QCOMPARE(bubble->stats.damage, w.stats.damage);
            QCOMPARE(bubble->stats.reach, w.stats.reach);
            QCOMPARE(bubble->stats.weight, w.stats.weight);
        }
        QVERIFY(!weaponById(QStringLiteral("laser")));
        // Ties the catalogue's stats to the knock computed from them, so a change to the spear's
        // numbers may show up here.
        QVERIFY(std::abs(bubbleKnockStrength(QStringLiteral("spear")) - 1.185) < 1e-9);
    }

    // The two curves mirror each other, so their values at 0.5 add up to 1. Input past 1 stays at
    // 1 and does not overshoot.
    void curves_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("easeIn");
        QTest::addColumn<double>("easeOut");
        QTest::newRow("ends") << 0.0 << 0.0 << 0.0;
        QTest::newRow("middle") << 0.5 << 0.31536 << 0.68464;
        QTest::newRow("end") << 1.0 << 1.0 << 1.0;
        QTest::newRow("past the end") << 1.5 << 1.0 << 1.0;
    }
    void curves()
    {
        QFETCH(double, x);
        QFETCH(double, easeIn);
        QFETCH(double, easeOut);
        QVERIFY(std::abs(curves::easeIn(x) - easeIn) < 1e-4);
        QVERIFY(std::abs(curves::easeOut(x) - easeOut) < 1e-4);
    }

    void lerpAngleTakesTheShortWay()
    {
        // From 3.0 to -3.0 the short way crosses pi and is 2 pi - 6, about 0.283, long. Half of it
        // leads to about 3.142, where a plain average would give 0, the opposite direction.
        QVERIFY(std::abs(bubbleLerpAngle(3.0, -3.0, 0.5) - (3.0 + (kBubbleTwoPi - 6.0) / 2)) < 1e-9);
        QVERIFY(std::abs(bubbleLerpAngle(0.0, 1.0, 0.25) - 0.25) < 1e-9);
    }
};

VEBRIN_TEST(TestBubbleSwing)
#include "bubble_swing_test.moc"
