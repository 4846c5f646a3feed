// The numbers behind a waved banner: strips, bleed, face keys and scale, the storm's flash, the
// seeded draws, the enumerations' names and the least white veil.
#include <QtTest>

#include <array>
#include <cmath>
#include <limits>

#include "core/cosmetics/banner_cloth.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "test_registry.h"

using namespace cosmetics;

// Checks the arithmetic behind a waving banner against fixed numbers, tolerances and ranges. Qt
// Test runs the private slots one after another; a slot ending in _data fills a table, and its
// namesake then runs once per row and reads the columns with QFETCH. The other slots carry their
// inputs in the code. No slot leaves state for the next, so one can be changed or run alone. A
// failed check leaves its slot at once, so later checks may rely on earlier ones.
class TestBannerCloth : public QObject
{
    Q_OBJECT

private slots:
    void bleed_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("expected");
        QTest::newRow("100") << 100.0 << 5.5851528384;
        // Zero, negative and non-finite heights must give exactly no bleed, so that a bad layout
        // size cannot spread into the drawing as NaN or infinity.
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("negative") << -3.0 << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void bleed()
    {
        QFETCH(double, height);
        QFETCH(double, expected);
        QVERIFY2(std::abs(clothBleed(height) - expected) < 1e-6, qPrintable(QString::number(clothBleed(height))));
    }

    void stripsAndEmbers()
    {
        // The samples fit a quarter of the length, held between 12 and 80: 100 gives 25 and 88
        // gives 22, while 10 would give 2.5 and is raised to 12, and 1000 would give 250 and is
        // cut to 80.
        QCOMPARE(clothStrips(10), 12);
        QCOMPARE(clothStrips(100), 25);
        QCOMPARE(clothStrips(88), 22);
        QCOMPARE(clothStrips(1000), 80);
        // These fit a tenth of the length, held between 10 and 60: 300 gives 30, 50 is raised from
        // 5 to 10, and 1000 is cut from 100 to 60.
        QCOMPARE(emberCount(50), 10);
        QCOMPARE(emberCount(300), 30);
        QCOMPARE(emberCount(1000), 60);
    }

    // The pole edge moves a quarter as far as the free edge; the shading vanishes without wave.
    void waveShape()
    {
        const double phase = 3.2 * 0.9;
        const double a = 10;
        // With phase 2.88 and amplitude 10 the pole edge sits at about -0.65 and the free edge at
        // about -6.29. The factor 0.25 belongs to the pole edge alone.
        QVERIFY(std::abs(clothOffset(0, phase, a) - std::sin(-phase) * a * 0.25) < 1e-12);
        QVERIFY(std::abs(clothOffset(1, phase, a) - std::sin(2.7 * M_PI - phase) * a) < 1e-12);
        QCOMPARE(clothOffset(0.4, phase, 0), 0.0);
        QCOMPARE(clothShadeColour(clothShade(0.3, phase, 0)).alpha(), 0);
        QVERIFY(clothShadeColour(0.5).alpha() > 0);
        // The sign of the shade picks the colour: positive lightens with white, negative darkens
        // with black.
        QCOMPARE(clothShadeColour(0.5).lightness(), 255);
        QCOMPARE(clothShadeColour(-0.5).lightness(), 0);
    }

    void faceKeyAndScale()
    {
        // Sizes are rounded to whole pixels in the key, so 100.4 and 100.2 share one face. A side
        // that would round to 0 counts as 1.
        QCOMPARE(bannerFaceKey("storm", 100.4, 60), QStringLiteral("storm:100x60"));
        QCOMPARE(bannerFaceKey("storm", 100.2, 60), QStringLiteral("storm:100x60"));
        QCOMPARE(bannerFaceKey("red", 0.2, 0.4), QStringLiteral("red:1x1"));
        // The samples fit 1024 divided by the longer side, with 2 as the upper limit: 300 would
        // allow 3.41 but gets 2, 512 gives exactly 2, and 2048 gives 0.5. The last row has the
        // height as the longer side.
        QCOMPARE(bannerFaceScale(300, 60), 2.0);
        QCOMPARE(bannerFaceScale(512, 40), 2.0);
        QCOMPARE(bannerFaceScale(1024, 40), 1.0);
        QCOMPARE(bannerFaceScale(40, 2048), 0.5);
    }

    void paintableSizes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("paintable");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("row") << 300.0 << 60.0 << true;
        QTest::newRow("no width") << 0.0 << 60.0 << false;
        QTest::newRow("negative height") << 300.0 << -1.0 << false;
        QTest::newRow("infinite") << inf << 60.0 << false;
        // NaN compares false with everything, so a size check written only as "reject if too small
        // or too large" would let this row through.
        QTest::newRow("not a number") << 300.0 << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("huge") << 1e9 << 60.0 << false;
        QTest::newRow("widest drawn") << 32768.0 << 60.0 << true;
        QTest::newRow("past the widest") << 40000.0 << 60.0 << false;
    }
    void paintableSizes()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, paintable);
        QCOMPARE(paintableBannerSize(width, height), paintable);
    }

    // A flash at 0.12 of each 3.1 s cycle, at about 0.657; none at 0.9.
    void stormFlashes()
    {
        // The value fits a straight fade from 1 to 0 over 0.35 s: 1 - 0.12 / 0.35 = 0.657. The
        // checks at 0 and 0.35 below pin both ends.
        QVERIFY(std::abs(stormFlash(0.12) - 0.657142857) < 1e-6);
        QVERIFY(std::abs(stormFlash(3.1 + 0.12) - 0.657142857) < 1e-6);
        QCOMPARE(stormFlash(0.9), 0.0);
        QCOMPARE(stormFlash(0), 1.0);
        QCOMPARE(stormFlash(0.35), 0.0);
        // A plain fmod keeps the sign of a negative input, so the phase has to be wrapped upwards:
        // -0.12 becomes 0.88.
        QVERIFY(auroraPhase(-0.12, 1, 0) >= 0);
        QVERIFY(std::abs(auroraPhase(-0.12, 1, 0) - 0.88) < 1e-12);
    }

    void seededDraws()
    {
        // Two generators with seed 7 must agree draw for draw, and seed 8 must part from them at
        // least once in 50 draws.
        BannerDraws a(7), b(7), c(8);
        bool differs = false;
        for (int i = 0; i < 50; ++i) {
            const double x = a.next();
            QCOMPARE(x, b.next());
            QVERIFY(x >= 0 && x < 1);
            differs = differs || x != c.next();
        }
        QVERIFY(differs);
    }

    void enumNames()
    {
        QCOMPARE(textOf(BannerTier::plain), QStringLiteral("BannerTier.plain"));
        QCOMPARE(textOf(BannerTier::animated), QStringLiteral("BannerTier.animated"));
        QCOMPARE(textOf(BannerPattern::vice), QStringLiteral("BannerPattern.vice"));
        QCOMPARE(textOf(BannerPattern::none), QStringLiteral("BannerPattern.none"));
        QCOMPARE(textOf(BannerEffect::storm), QStringLiteral("BannerEffect.storm"));
        QCOMPARE(textOf(BannerEffect::aurora), QStringLiteral("BannerEffect.aurora"));
    }

    void lightBanners()
    {
        QVERIFY(bannerById(QStringLiteral("white"))->isLight());
        QVERIFY(bannerById(QStringLiteral("yellow"))->isLight());
        QVERIFY(!bannerById(QStringLiteral("black"))->isLight());
        QVERIFY(!bannerById(QStringLiteral("storm"))->isLight());
        // Every banner with a moving effect carries its second colour.
        for (const BannerItem &b : bannerCatalog())
            if (b.effect != BannerEffect::none)
                QVERIFY2(b.colour2.has_value(), qPrintable(b.id));
    }

    // The least veil: none where text already reads, the first step that reaches 4.5 otherwise,
    // and 0.6 when no step does.
    void leastVeil()
    {
        const std::array<QColor, 3> light{QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF3, 0xF5), QColor(0xFA, 0xFA, 0xFA)};
        const std::array<QColor, 2> darkTexts{QColor(0x1E, 0x1F, 0x22), QColor::fromRgbF(0, 0, 0, 0.7f)};
        QCOMPARE(leastLightVeil(QColor(Qt::white), light, darkTexts), 0.0);
        const double black = leastLightVeil(QColor(Qt::black), light, darkTexts);
        QVERIFY(black > 0 && black < 0.6);
        const double step = black / 0.05;
        // 0.05 has no exact binary form, so the quotient is compared with the nearest whole number
        // within a tolerance instead of for equality.
        QVERIFY(std::abs(step - std::round(step)) < 1e-9);
        // A lighter base needs no more veil than black does.
        QVERIFY(leastLightVeil(QColor(0x80, 0x80, 0x80), light, darkTexts) <= black);
        // Pale text on pale backgrounds never reads, however strong the veil.
        const std::array<QColor, 1> paleText{QColor(0xF0, 0xF0, 0xF0)};
        QCOMPARE(leastLightVeil(QColor(Qt::black), light, paleText), 0.6);
    }
};

VEBRIN_TEST(TestBannerCloth)
#include "banner_cloth_test.moc"
