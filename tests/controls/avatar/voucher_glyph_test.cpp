// The banner voucher's picture: red leaning left, blue on top leaning right, nothing outside its
// square, at any size.
#include <QPainter>
#include <QtTest>

#include "kit/cosmetics/voucher_glyph.h"
#include "screens.h"
#include "test_registry.h"

using cosmetics::VoucherGlyph;

class TestVoucherGlyph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::screensHost(); }

    void fan_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("34, the trophy") << 34;
        QTest::newRow("100") << 100;
    }
    void fan()
    {
        QFETCH(int, size);
        VoucherGlyph glyph(size);
        QCOMPARE(glyph.size(), QSize(size, size));
        QVERIFY(glyph.testAttribute(Qt::WA_TransparentForMouseEvents));
        // The extra 20 pixels leave a 10 pixel margin on each side, where paint outside the square
        // would show.
        QImage drawn(size + 20, size + 20, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            cosmetics::paintVoucher(p, QRectF(10, 10, size, size));
        }
        // Takes fractions of the square and adds the margin: at size 34, (0.14, 0.42) gives 14.76
        // and 24.28, so pixel (14, 24). The same spots are thus probed at either size.
        const auto at = [&](double x, double y) { return drawn.pixelColor(int(10 + x * size), int(10 + y * size)); };
        const QColor left = at(0.14, 0.42);
        const QColor right = at(0.86, 0.42);
        const QColor middle = at(0.5, 0.5);
        // Red has to beat both other channels by more than 60, so a white or grey spot fails while
        // shading is tolerated.
        QVERIFY2(left.red() > left.green() + 60 && left.red() > left.blue() + 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > right.red() + 60, qPrintable(right.name()));
        QVERIFY2(middle.blue() > middle.red() + 60, qPrintable(middle.name())); // blue on top
        // The corners of the square stay bare, and nothing spills beyond it.
        QCOMPARE(at(0.02, 0.02).alpha(), 0);
        // One pixel around the square is left unchecked for blended edges. At size 34 the square
        // fills 10 to 43, so 9 and 44 are skipped, and 0 to 8 and 45 to 53 must be empty.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (x < 9 || y < 9 || x > size + 10 || y > size + 10)
                    QCOMPARE(qAlpha(drawn.pixel(x, y)), 0);
    }

    void screens()
    {
        testsupport::saveScreens(
            QStringLiteral("voucher-glyph"),
            [] {
                auto *box = new QWidget;
                box->setAutoFillBackground(true);
                // The box is the parent of both glyphs and deletes them with itself.
                auto *glyph = new VoucherGlyph(96, box);
                glyph->move(12, 12);
                auto *small = new VoucherGlyph(34, box);
                // No layout is used, so positions are set by hand: the large glyph ends at 12 + 96
                // = 108 and the small one at 74 + 34 = 108, which lines up their lower edges.
                small->move(120, 74);
                return box;
            },
            QSize(170, 120));
    }
};

VEBRIN_TEST(TestVoucherGlyph)
#include "voucher_glyph_test.moc"
