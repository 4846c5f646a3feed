// The hat glyph's pop: its curve (0 to 1.28 and back to 1, turning to -12 degrees and back), a
// first pop when it appears, a new one for another hat or when animation is switched on, none
// for the same hat, and no controller at all without animation.
#include <QtTest>

#include "kit/cosmetics/hat_glyph.h"
#include "kit/cosmetics/svg_raster.h"
#include "test_registry.h"

using cosmetics::HatGlyph;

class TestHatGlyph : public QObject
{
    Q_OBJECT

private slots:
    void popCurve_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("scale");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("peak at 55 %") << 0.55 << 1.28;
        QTest::newRow("end") << 1.0 << 1.0;
    }
    void popCurve()
    {
        QFETCH(double, progress);
        QFETCH(double, scale);
        QVERIFY2(std::abs(HatGlyph::popScale(progress) - scale) < 1e-9,
                 qPrintable(QString::number(HatGlyph::popScale(progress))));
        QVERIFY(HatGlyph::popScale(0.3) > 0 && HatGlyph::popScale(0.3) < 1.28);
        QVERIFY(HatGlyph::popScale(0.8) < 1.28 && HatGlyph::popScale(0.8) > 1);
        QCOMPARE(HatGlyph::popRotation(0), 0.0);
        QVERIFY(std::abs(HatGlyph::popRotation(1)) < 1e-9);
        double least = 0;
        for (int i = 0; i <= 100; ++i)
            least = std::min(least, HatGlyph::popRotation(i / 100.0));
        QVERIFY2(least < -11.5 && least >= -12, qPrintable(QString::number(least)));
    }

    void popsWhenItShouldOnly()
    {
        HatGlyph glyph(QStringLiteral("fedora"), 48, true);
        QCOMPARE(glyph.popsPlayed(), 1);
        QVERIFY(glyph.popping());
        QCOMPARE(glyph.currentScale(), 0.0); // from nothing
        QTRY_VERIFY(!glyph.popping());
        QCOMPARE(glyph.currentScale(), 1.0);
        glyph.setHat(QStringLiteral("fedora"), true);
        QCOMPARE(glyph.popsPlayed(), 1); // the same hat: no pop
        glyph.setHat(QStringLiteral("crown"), true);
        QCOMPARE(glyph.popsPlayed(), 2);
        QCOMPARE(glyph.currentScale(), 0.0);
        glyph.setHat(QStringLiteral("crown"), false);
        glyph.setHat(QStringLiteral("crown"), true); // switched on again
        QCOMPARE(glyph.popsPlayed(), 3);
    }

    void stillWithoutAnimation()
    {
        HatGlyph glyph(QStringLiteral("fedora"), 48, false);
        glyph.setHat(QStringLiteral("crown"), false);
        QVERIFY(!glyph.hasController());
        QCOMPARE(glyph.currentScale(), 1.0);
        QCOMPARE(glyph.size(), QSize(48, 48));
        // Painted: the hat shows; an unknown id leaves the square empty.
        QImage drawn(48, 48, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        glyph.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        int opaque = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                opaque += qAlpha(drawn.pixel(x, y)) > 0;
        QVERIFY(opaque > 100);
        HatGlyph none(QStringLiteral("unicorn"), 48, false);
        drawn.fill(Qt::transparent);
        none.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                QCOMPARE(qAlpha(drawn.pixel(x, y)), 0);
    }
};

VEBRIN_TEST(TestHatGlyph)
#include "hat_glyph_test.moc"
