// The wave view's own pixels: a line's ink per pixel column is its width across the line's
// direction (so as thick on a slope as flat), nothing lands outside its reach, the mirror puts it
// at the other side, a fill covers exactly the rows between its two edges at the gradient's
// strength, a ring's ink is its length times its width, and a half-size layer lands on the 2 x 2
// pixels under each of its pixels. Lines and fills match their coverage sampled at 16 sub-columns
// a pixel; a transposed picture holds the same pixels, and eight columns drawn at a time the same
// as four; the glow's blur is three box passes.
#include <QtTest>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/voice_view/wave_raster.h"
#include "features/voice/voice_wave_blur.h"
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

// A wave as the view draws one: a sum of sines under an envelope, a point every 2 px.
std::vector<QPointF> rasterWave(double width, double mid, double amplitude, double cycles)
{
    std::vector<QPointF> points;
    for (double x = 0; x <= width; x += 2) {
        const double d = 2 * x / width - 1;
        const double envelope = std::pow(std::max(0.0, 1 - d * d), 2.4);
        const double u = x / width;
        points.emplace_back(x, mid - amplitude * envelope *
                                         (std::sin(cycles * 2 * std::numbers::pi * u) +
                                          0.4 * std::sin(cycles * 3.1 * 2 * std::numbers::pi * u + 1.3)));
    }
    return points;
}

// The line's y at x along the points (2 px apart from x = 0).
double rasterYAt(const std::vector<QPointF> &points, double x)
{
    const std::size_t j = std::min(points.size() - 2, std::size_t(std::max(0.0, x / 2)));
    const double t = (x - points[j].x()) / (points[j + 1].x() - points[j].x());
    return points[j].y() + t * (points[j + 1].y() - points[j].y());
}

// A row's coverage by the spans (top, bottom) of a column's sub-columns.
double rasterSampled(const std::vector<std::pair<double, double>> &spans, int row)
{
    double cover = 0;
    for (const auto &[top, bottom] : spans)
        cover += std::max(0.0, std::min(bottom, row + 1.0) - std::max(top, double(row)));
    return std::min(1.0, cover / double(spans.size()));
}

// Three box passes of `radius` over rows, then columns, each window's mean rounded, clear beyond
// the edges of `band`: the blur as plainly as it can be written.
void rasterBoxBlur(QImage &image, const QRect &band, int radius)
{
    const int span = 2 * radius + 1;
    const unsigned scale = (65536 + span / 2) / span;
    const auto channel = [](QRgb p, int c) { return int((p >> (8 * c)) & 0xFF); };
    for (int pass = 0; pass < 3; ++pass)
        for (const bool rows : {true, false}) {
            const QImage in = image.copy();
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x) {
                    QRgb out = 0;
                    for (int c = 0; c < 4; ++c) {
                        unsigned sum = 0;
                        for (int d = -radius; d <= radius; ++d) {
                            const int xx = rows ? x + d : x, yy = rows ? y : y + d;
                            if (band.contains(xx, yy))
                                sum += unsigned(channel(rasterPixel(in, xx, yy), c));
                        }
                        out |= std::min(255u, (sum * scale + 32768) >> 16) << (8 * c);
                    }
                    reinterpret_cast<QRgb *>(image.scanLine(y))[x] = out;
                }
        }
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

    // Each column's line drawn straight from edge to edge, its rows' ink in closed form: within a
    // hair of the line's coverage sampled finely, and the same ink in every column.
    void linesAndFillsMatchTheirSampledCoverage_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("cycles");
        QTest::addColumn<bool>("fill");
        QTest::newRow("main line") << 2.8 << 60.0 << 3.0 << false;
        QTest::newRow("thin secondary line") << 1.1 << 90.0 << 6.0 << false;
        QTest::newRow("glow, wide") << 10.0 << 40.0 << 2.0 << false;
        QTest::newRow("fill") << 0.0 << 70.0 << 5.0 << true;
    }
    void linesAndFillsMatchTheirSampledCoverage()
    {
        QFETCH(double, width);
        QFETCH(double, amplitude);
        QFETCH(double, cycles);
        QFETCH(bool, fill);
        const std::vector<QPointF> wave = rasterWave(300, 100, amplitude, cycles);
        QImage image = rasterCanvas(300, 200);
        WaveRaster raster;
        raster.begin(&image, image.rect(), 1, 1, 0, 0);
        const std::vector<double> base(wave.size(), 100.0);
        if (fill)
            raster.fillBetween(wave.data(), base.data(), wave.size(), qRgba(255, 255, 255, 255), 1, nullptr, 0, 0);
        else
            raster.strokeGraph(wave.data(), wave.size(), width, qRgba(255, 255, 255, 255));
        const auto spanAt = [&](double x) {
            const double y = rasterYAt(wave, x);
            if (fill)
                return std::pair(std::min(y, 100.0), std::max(y, 100.0));
            // The line's height across its direction, from the slope of the segment under x.
            const double slope = (rasterYAt(wave, x + 0.01) - rasterYAt(wave, x - 0.01)) / 0.02;
            const double h = 0.5 * width * std::min(std::sqrt(1 + slope * slope), 16.0);
            return std::pair(y - h, y + h);
        };
        double worst = 0, worstInk = 0;
        std::vector<std::pair<double, double>> spans(16);
        for (int x = 1; x < 299; ++x) {
            for (int k = 0; k < 16; ++k)
                spans[std::size_t(k)] = spanAt(x + (k + 0.5) / 16);
            double ink = 0, expected = 0;
            for (int y = 0; y < 200; ++y) {
                const double want = rasterSampled(spans, y);
                const double got = qAlpha(rasterPixel(image, x, y)) / 255.0;
                worst = std::max(worst, std::abs(got - want));
                ink += got;
                expected += want;
            }
            worstInk = std::max(worstInk, std::abs(ink - expected));
        }
        QVERIFY2(worst < 0.05, qPrintable(QStringLiteral("a pixel %1 off").arg(worst)));
        QVERIFY2(worstInk < 0.06 * std::max(1.0, width), qPrintable(QStringLiteral("a column's ink %1 off").arg(worstInk)));
    }

    // The same drawing into a transposed picture holds the same pixels, and is copied back
    // whole, leaving it clear.
    void aTransposedPictureHoldsTheSamePixels()
    {
        const std::vector<QPointF> wave = rasterWave(120, 40, 25, 3);
        const std::vector<double> base(wave.size(), 40.0);
        QImage half(60, 40, QImage::Format_ARGB32_Premultiplied);
        half.fill(Qt::transparent);
        for (int y = 10; y < 30; ++y)
            for (int x = 5; x < 55; x += 3)
                reinterpret_cast<QRgb *>(half.scanLine(y))[x] = qRgba(0, 40, 80, 80);
        const auto draw = [&](QImage &target, bool transposed, double mirror) {
            WaveRaster raster;
            raster.begin(&target, QRect(0, 0, 130, 80), 1, mirror, mirror < 0 ? 130 : 0, 0, transposed);
            raster.fillBetween(wave.data(), base.data(), wave.size(), qRgba(40, 80, 120, 255), 0.5, nullptr, 0, 0);
            raster.drawHalf(half, half.rect());
            raster.strokeGraph(wave.data(), wave.size(), 2.4, qRgba(200, 100, 50, 255));
            raster.strokeCircle(QPointF(30, 40), 12, 1.6, qRgba(255, 255, 255, 255));
            return raster.touched();
        };
        for (const double mirror : {1.0, -1.0}) {
            QImage plain = rasterCanvas(130, 80), columns = rasterCanvas(80, 130), back = rasterCanvas(130, 80);
            const QRect drawn = draw(plain, false, mirror);
            QCOMPARE(draw(columns, true, mirror), drawn);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 130; ++x)
                    QCOMPARE(rasterPixel(columns, y, x), rasterPixel(plain, x, y));
            voice_wave::transposeAndClear(columns, drawn, back);
            QCOMPARE(back, plain);
            QCOMPARE(columns, rasterCanvas(80, 130));
        }
    }

    // The glow's blur, its running sums kept a row at a time, is three plain box passes.
    // Eight columns at a time (AVX2) draw the very pixels four (SSE2) do: lines level, sloped and
    // steep, thin and wide, fills, mirrored, a clip that cuts the last group short.
    void fourAndEightLanesTakeTheSamePixels()
    {
        if (voice_wave::waveLanes() != 8)
            QSKIP("this processor draws four columns at a time only");
        const std::vector<QPointF> wave = rasterWave(200, 45, 30, 3.5);
        const std::vector<double> base(wave.size(), 45.0);
        const QPointF level[2] = {QPointF(3, 20.25), QPointF(197, 20.25)};
        const float rows[3] = {1, 0.3f, 0.8f};
        const auto draw = [&](int lanes, double mirror) {
            voice_wave::setWaveLanes(lanes);
            QImage image = rasterCanvas(203, 90);
            image.fill(qRgba(10, 20, 30, 255));
            WaveRaster raster;
            raster.begin(&image, QRect(1, 2, 198, 85), 1, mirror, mirror < 0 ? 201 : 0, 0);
            raster.fillBetween(wave.data(), base.data(), wave.size(), qRgba(40, 160, 120, 255), 0.4, rows, 3, 90);
            for (const double width : {1.1, 2.6, 7.0})
                raster.strokeGraph(wave.data(), wave.size(), width, qRgba(90, 40, 20, 140));
            raster.strokeGraph(level, 2, 1.4, qRgba(0, 0, 100, 100));
            voice_wave::setWaveLanes(0);
            return image;
        };
        for (const double mirror : {1.0, -1.0})
            QCOMPARE(draw(8, mirror), draw(4, mirror));
    }

    void theGlowBlurIsThreeBoxPasses_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("lanes"); // 0: as the processor allows
        QTest::addColumn<int>("dots");  // inked pixels: few leave most rows clear, each row's ink short
        QTest::newRow("glow, sigma 7") << 7.0 << 0 << 300;
        QTest::newRow("halo, sigma 3.5") << 3.5 << 0 << 300;
        QTest::newRow("glow, four lanes") << 7.0 << 4 << 300;
        QTest::newRow("glow, a few dots") << 7.0 << 0 << 5;
        QTest::newRow("halo, a few dots, four lanes") << 3.5 << 4 << 5;
    }
    void theGlowBlurIsThreeBoxPasses()
    {
        QFETCH(double, sigma);
        QFETCH(int, lanes);
        QFETCH(int, dots);
        voice_wave::setWaveLanes(lanes);
        const auto restore = qScopeGuard([] { voice_wave::setWaveLanes(0); });
        WaveBlurLayer layer(sigma);
        for (int frame = 0; frame < 2; ++frame) { // the second frame starts from the first's band
            QImage *image = layer.begin(QSize(150, 90)); // a layer of 75 x 45
            quint32 seed = 12345 + frame;
            for (int i = 0; i < dots; ++i) {
                seed = seed * 1664525 + 1013904223;
                const int x = 10 + int(seed % 53), y = 8 + int((seed >> 8) % 27);
                const unsigned a = (seed >> 16) & 0xFF;
                reinterpret_cast<QRgb *>(image->scanLine(y))[x] = qRgba(int(a / 3), int(a / 2), int(a), int(a));
            }
            QImage expected = *image;
            layer.finish(QRect(10, 8, 53, 27));
            const int radius = std::max(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / 12 + 1) - 1) / 2)));
            rasterBoxBlur(expected, layer.band(), radius);
            QCOMPARE(layer.image(), expected);
        }
    }
};

VEBRIN_TEST(TestWaveRaster)
#include "wave_raster_test.moc"
