// The swing effects' emitters and physics: which weapons burst and with what, the impact's ring
// and stars, an ember's rise, the trail's spark count by step length, and a ribbon's pruning.
#include <QtTest>

#include <cmath>

#include "core/voice_view/bubble_effects.h"
#include "test_registry.h"

using namespace voice_view;

// Checks seeded runs of the spark emitters and single physics steps against fixed counts, sizes
// and speeds. Qt Test runs each method ending in _data first and then its namesake once per row.
// The emitters append to a vector that starts empty for the row, so its size is the number of
// sparks made, and a fixed random seed makes each run repeatable.
class TestBubbleSparks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void weaponBursts_data()
    {
        QTest::addColumn<QString>("weapon");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("made");
        QTest::newRow("a plain sword makes none") << QStringLiteral("sword") << 30 << 0;
        QTest::newRow("bare hands make none") << QString() << 30 << 0;
        QTest::newRow("a flail's last hit") << QStringLiteral("flail") << 30 << 30;
        QTest::newRow("a flail's finisher") << QStringLiteral("flail") << 44 << 44;
        QTest::newRow("a katana's cut") << QStringLiteral("katana") << 14 << 14;
    }
    void weaponBursts()
    {
        QFETCH(QString, weapon);
        QFETCH(int, count);
        QFETCH(int, made);
        BubbleRandom random(3);
        std::vector<HitSpark> out;
        hitBurst(out, weapon.isEmpty() ? std::nullopt : std::optional<QString>(weapon), {10, 10}, {1, 0}, count,
                 random, 1);
        QCOMPARE(int(out.size()), made);
        // For the rows that expect no sparks the loop below never runs, so set is not dereferenced
        // where a weapon may have no spark set.
        const auto set = hitSparksFor(weapon);
        for (std::size_t i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i].kind, set->kind);
            // Colours go round the palette in order of emission, so a burst longer than the
            // palette starts again at its first colour.
            QCOMPARE(out[i].color, set->colors[i % set->colors.size()]);
            // A fan of +-1.3 rad around the blow.
            QVERIFY(std::abs(std::atan2(out[i].vel.y(), out[i].vel.x())) <= 1.3 + 1e-9);
        }
    }

    void impactRingGrowsWithStrength_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("ringSize");
        // The factor is 0.8 + 0.45 x 0.25 = 0.9125, which gives a ring of 38.325; strength 1.15
        // gives 1.3175 and 55.335.
        QTest::newRow("bare hands") << 0.25 << 42 * 0.9125;
        QTest::newRow("a sword") << 1.15 << 42 * (0.8 + 0.45 * 1.15);
    }
    void impactRingGrowsWithStrength()
    {
        QFETCH(double, strength);
        QFETCH(double, ringSize);
        BubbleRandom random(5);
        std::vector<HitSpark> out;
        impactBurst(out, {50, 60}, {0, 1}, random, strength);
        // One ring and eight stars, with the ring first; the checks below index by that order.
        QCOMPARE(out.size(), std::size_t(9));
        QCOMPARE(out[0].kind, HitSparkKind::ring);
        QVERIFY(std::abs(out[0].size - ringSize) < 1e-9);
        QCOMPARE(out[0].life, 0.34);
        for (std::size_t i = 1; i < 9; ++i)
            QCOMPARE(out[i].kind, HitSparkKind::star);
        // A ring never moves.
        for (int i = 0; i < 10; ++i)
            out[0].step();
        QCOMPARE(out[0].pos, QPointF(50, 60));
    }

    void emberRises()
    {
        HitSpark ember;
        ember.kind = HitSparkKind::ember;
        ember.life = 1;
        ember.step();
        // From rest, one step adds the upward pull of 60 x 0.016 = 0.96 and then damps the sum, to
        // about -0.927. Damping before the pull would leave -0.96. Negative y is up.
        QVERIFY(std::abs(ember.vel.y() - (-60 * 0.016 * std::exp(-2.2 * 0.016))) < 1e-12);
        QVERIFY(ember.pos.y() < 0);
        QCOMPARE(ember.age, 0.016);
    }

    void trailCountByStep_data()
    {
        QTest::addColumn<QString>("weapon");
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("made");
        QTest::newRow("shorter than half a pixel") << QStringLiteral("flail") << 0.4 << 0;
        // 10 / 7 is about 1.43 and two sparks are expected, so a begun 7 px counts as well.
        QTest::newRow("one spark per 7 px") << QStringLiteral("flail") << 10.0 << 2;
        QTest::newRow("30 px") << QStringLiteral("trident") << 30.0 << 4;
        QTest::newRow("capped at 4") << QStringLiteral("katana") << 300.0 << 4;
        QTest::newRow("no spark weapon") << QStringLiteral("sword") << 30.0 << 0;
    }
    void trailCountByStep()
    {
        QFETCH(QString, weapon);
        QFETCH(double, length);
        QFETCH(int, made);
        BubbleRandom random(9);
        std::vector<HitSpark> out;
        trailSparks(out, weapon, {0, 0}, {length, 0}, random, 0.004);
        QCOMPARE(int(out.size()), made);
    }

    void ribbonPrune()
    {
        SwooshRibbon ribbon(0.16, 0.55);
        ribbon.points.push_back({1.0, {}, {}});
        ribbon.points.push_back({1.04, {}, {}});
        QVERIFY(ribbon.prune(1.16)); // exactly life old: kept
        QCOMPARE(ribbon.points.size(), std::size_t(2));
        // At 1.17 the first point is 0.17 old and goes, while the second is 0.13 old and stays.
        // The result tells whether points remain, hence false once the last has expired.
        QVERIFY(ribbon.prune(1.17));
        QCOMPARE(ribbon.points.size(), std::size_t(1));
        QCOMPARE(ribbon.points.front().at, 1.04);
        QVERIFY(!ribbon.prune(2));
    }

    void compactKeepsOrderAndRoom()
    {
        std::vector<int> list{1, 2, 3, 4, 5, 6};
        // Reserve before taking the pointer, since reserving may move the buffer. The same pointer
        // afterwards shows that compacting did not reallocate.
        list.reserve(64);
        const auto *data = list.data();
        // The predicate picks what is removed, not what is kept.
        compactInPlace(list, [](int v) { return v % 2 == 0; });
        QCOMPARE(list, (std::vector<int>{1, 3, 5}));
        QCOMPARE(list.data(), data);
    }
};

VEBRIN_TEST(TestBubbleSparks)
#include "bubble_sparks_test.moc"
