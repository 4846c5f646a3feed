// The wave view's own pixels: a line's ink per pixel column is its width across the line's
// direction (so as thick on a slope as flat), nothing lands outside its reach, the mirror puts it
// at the other side, a fill covers exactly the rows between its two edges at the gradient's
// strength, a ring's ink is its length times its width, and a half-size layer lands on the 2 x 2
// pixels under each of its pixels.
#include <QtTest>

#include <cmath>
#include <numbers>

#include "core/voice_view/wave_raster.h"
#include "test_registry.h"

using voice_wave::WaveRaster;

namespace {

QImage rasterCanvas(int w = 80, int h = 60)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A pixel as stored (premultiplied).
QRgb rasterPixel(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

// The alpha of column x summed, in pixels of full ink.
double columnInk(const QImage &image, int x)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += qAlpha(rasterPixel(image, x, y)) / 255.0;
    return sum;
}

double totalInk(const QImage &image)
{
    double sum = 0;
    for (int x = 0; x < image.width(); ++x)
        sum += columnInk(image, x);
    return sum;
}

// The rows of column x with any ink.
std::pair<int, int> inkedRows(const QImage &image, int x)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(rasterPixel(image, x, y))) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    return {top, bottom};
}

} // namespace

class TestWaveRaster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineInkFollowsItsWidth_data()
    {
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("width");
        QTest::newRow("flat, 2.4 wide") << 0.0 << 2.4;
        QTest::newRow("flat, hairline") << 0.0 << 0.6;
        QTest::newRow("45 degrees") << 1.0 << 2.4;
        QTest::newRow("steep, falling") << -2.5 << 1.6;
    }
    void lineInkFollowsItsWidth()
    {
        QFETCH(double, slope);
        QFETCH(double, width);
        QImage image = rasterCanvas(80, 200);
        WaveRaster raster;
        raster.begin(&image, image.rect(), 1, 1, 0, 0);
        const QPointF line[3] = {QPointF(10, 100 - 30 * slope), QPointF(40, 100), QPointF(70, 100 + 30 * slope)};
        raster.strokeGraph(line, 3, width, qRgba(255, 255, 255, 255));
        const double across = width * std::sqrt(1 + slope * slope);
        for (int x : {15, 39, 40, 55}) {
            QVERIFY2(std::abs(columnInk(image, x) - across) < 0.03, qPrintable(QString::number(columnInk(image, x))));
            const double y = 100 + (x + 0.5 - 40) * slope;
            const double reach = std::abs(slope) / 2 + across / 2;
            const auto [top, bottom] = inkedRows(image, x);
            QVERIFY(top >= std::floor(y - reach));
            QVERIFY(bottom <= std::ceil(y + reach));
        }
        // Nothing before the first point or after the last.
        QCOMPARE(columnInk(image, 9), 0.0);
        QCOMPARE(columnInk(image, 70), 0.0);
        QCOMPARE(raster.touched().left(), 10);
        QCOMPARE(raster.touched().right(), 69);
    }

    void mirroredLineLandsOnTheOtherSide()
    {
        QImage plain = rasterCanvas(), mirrored = rasterCanvas();
        const QPointF line[2] = {QPointF(5, 20), QPointF(30, 35)};
        WaveRaster raster;
        raster.begin(&plain, plain.rect(), 1, 1, 0, 0);
        raster.strokeGraph(line, 2, 2, qRgba(255, 255, 255, 255));
        raster.begin(&mirrored, mirrored.rect(), 1, -1, 80, 0);
        raster.strokeGraph(line, 2, 2, qRgba(255, 255, 255, 255));
        QCOMPARE(mirrored, plain.mirrored(true, false));
    }

    void fillCoversTheRowsBetweenItsEdges()
    {
        QImage image = rasterCanvas();
        WaveRaster raster;
        raster.begin(&image, image.rect(), 1, 1, 0, 0);
        const QPointF edge[2] = {QPointF(0, 10.5), QPointF(40, 10.5)};
        const double base[2] = {30, 30};
        // Full strength above the panel's middle (y 30 of 60), half below.
        const float rows[2] = {1, 0.5};
        raster.fillBetween(edge, base, 2, qRgba(255, 255, 255, 255), 0.8, rows, 2, 60);
        QVERIFY(std::abs(columnInk(image, 20) - 19.5 * 0.8) < 0.02);
        QCOMPARE(qAlpha(rasterPixel(image, 20, 10)), 102); // half of its row at 0.8
        QCOMPARE(qAlpha(rasterPixel(image, 20, 29)), 204);
        QCOMPARE(qAlpha(rasterPixel(image, 20, 30)), 0);
        QCOMPARE(columnInk(image, 40), 0.0);
        // Over a panel 20 high the gradient's second value starts at y 10.
        QImage low = rasterCanvas();
        raster.begin(&low, low.rect(), 1, 1, 0, 0);
        raster.fillBetween(edge, base, 2, qRgba(255, 255, 255, 255), 1, rows, 2, 20);
        QCOMPARE(qAlpha(rasterPixel(low, 20, 11)), 128);
        QCOMPARE(qAlpha(rasterPixel(low, 20, 10)), 64); // half of that row's area
    }

    void ringInkIsItsLengthTimesItsWidth_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("width");
        QTest::newRow("steady ring") << 18.0 << 1.6;
        QTest::newRow("halo") << 21.0 << 4.0;
        QTest::newRow("thin travelling ring") << 24.0 << 0.8;
    }
    void ringInkIsItsLengthTimesItsWidth()
    {
        QFETCH(double, radius);
        QFETCH(double, width);
        QImage image = rasterCanvas();
        WaveRaster raster;
        raster.begin(&image, image.rect(), 1, 1, 0, 0);
        raster.strokeCircle(QPointF(40, 30), radius, width, qRgba(255, 255, 255, 255));
        const double ink = 2 * std::numbers::pi * radius * width;
        QVERIFY2(std::abs(totalInk(image) - ink) < 0.03 * ink, qPrintable(QString::number(totalInk(image))));
        QCOMPARE(qAlpha(rasterPixel(image, 40, 30)), 0); // the middle stays clear
        QVERIFY(qAlpha(rasterPixel(image, int(40 + radius), 30)) > 0);
    }

    void halfLayerLandsOnItsPixels()
    {
        QImage half(20, 20, QImage::Format_ARGB32_Premultiplied);
        half.fill(Qt::transparent);
        reinterpret_cast<QRgb *>(half.scanLine(4))[3] = qRgba(0, 0, 128, 128);
        QImage image = rasterCanvas();
        WaveRaster raster;
        raster.begin(&image, image.rect(), 1, 1, 0, 0);
        raster.drawHalf(half, half.rect());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(rasterPixel(image, x, y), (x / 2 == 3 && y / 2 == 4) ? qRgba(0, 0, 128, 128) : 0u);
        QCOMPARE(raster.touched(), QRect(0, 0, 40, 40));
    }
};

VEBRIN_TEST(TestWaveRaster)
#include "wave_raster_test.moc"
