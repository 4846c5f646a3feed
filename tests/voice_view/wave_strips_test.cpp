// A recorded wave pass drawn in strips of columns, on helper threads, is the pass one raster draws
// call by call, to the bit, with the same drawn pixels: lines, fills (crossing their baseline),
// rings and a half-size layer laid across the strips' edges (columns 128, 256 ...), a layer laid
// under calls recorded before it, left to right and mirrored, at one and two pixels a point, under
// a clip that does not start on a strip.
#include <QtTest>

#include <cmath>
#include <vector>

#include "core/voice_view/wave_draw_list.h"
#include "core/voice_view/wave_raster.h"
#include "core/voice_view/wave_strips.h"
#include "test_registry.h"

using voice_wave::WaveDrawList;
using voice_wave::WavePass;
using voice_wave::WaveRaster;
using voice_wave::WaveStrips;

namespace {

constexpr int kWidth = 300, kHeight = 60; // points

std::vector<QPointF> stripsWave(double from, double to, double mid, double amplitude, double step)
{
    std::vector<QPointF> points;
    for (double x = from; x <= to + 1e-9; x += step)
        points.emplace_back(x, mid - amplitude * std::sin(x / 9.0) * std::cos(x / 23.0));
    return points;
}

QImage stripsHalfLayer()
{
    QImage half((kWidth + 1) / 2, (kHeight + 1) / 2, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    WaveRaster art;
    art.begin(&half, half.rect(), 1, 1, 0, 0);
    art.strokeCircle(QPointF(36, 15), 9, 5, qPremultiply(qRgba(197, 140, 255, 150)));
    art.strokeGraph(stripsWave(2, 70, 15, 8, 3).data(), 23, 4, qPremultiply(qRgba(80, 200, 255, 120)));
    art.end();
    return half;
}

// Every kind of call, most across a strip's edge; `T` a raster or a list (same calls).
template<class T>
void stripsScene(T &t, const QImage &half, const std::vector<float> &rowAlpha, bool halfUnder)
{
    const std::vector<QPointF> wave = stripsWave(0, kWidth, 30, 18, 2);
    std::vector<double> base(wave.size(), 34);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = 30 + 4 * std::sin(double(i) / 5.0); // the wave crosses it
    const QRgb fill = qRgba(79, 195, 247, 255);
    if (!halfUnder)
        t.drawHalf(half, QRect(4, 2, 60, 26));
    t.fillBetween(wave.data(), base.data(), wave.size(), fill, 0.4, rowAlpha.data(), rowAlpha.size(), kHeight);
    t.strokeGraph(wave.data(), wave.size(), 2.6, qPremultiply(qRgba(255, 138, 101, 230)));
    // A short steep stem that starts and ends inside columns near an edge, at uneven xs.
    const std::vector<QPointF> stem = stripsWave(120.3, 135.7, 50, 30, 0.7);
    t.strokeGraph(stem.data(), stem.size(), 1.6, qPremultiply(qRgba(129, 199, 132, 200)));
    t.strokeCircle(QPointF(64, 20), 11, 3, qPremultiply(qRgba(255, 213, 79, 210)));
    t.strokeCircle(QPointF(128.5, 44), 6.5, 1.2, qPremultiply(qRgba(240, 98, 146, 255)));
    // Points whose xs fall back once: drawn as the raster draws them, whatever it makes of them.
    std::vector<QPointF> folded = stripsWave(20, 120, 12, 6, 5);
    std::swap(folded[8], folded[9]);
    t.strokeGraph(folded.data(), folded.size(), 1.2, qPremultiply(qRgba(186, 104, 200, 180)));
    // The same buffer filled again for another line: a list keeps its own copy of the first.
    const std::vector<QPointF> other = stripsWave(20, 120, 40, 9, 5);
    std::copy(other.begin(), other.end(), folded.begin());
    t.strokeGraph(folded.data(), folded.size(), 1.8, qPremultiply(qRgba(255, 183, 77, 200)));
}

} // namespace

class TestWaveStrips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stripsDrawTheFrameOneRasterDraws_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("clipLeft");
        QTest::addColumn<int>("helpers");
        QTest::addColumn<bool>("halfUnder");
        QTest::newRow("left to right") << 1.0 << false << 0 << 3 << false;
        QTest::newRow("mirrored") << 1.0 << true << 0 << 3 << false;
        QTest::newRow("twice the pixels") << 2.0 << false << 0 << 3 << false;
        QTest::newRow("twice the pixels, mirrored") << 2.0 << true << 0 << 3 << false;
        QTest::newRow("clip off a strip's edge") << 1.0 << false << 37 << 3 << false;
        QTest::newRow("layer laid under, mirrored, twice") << 2.0 << true << 5 << 3 << true;
        QTest::newRow("no helpers") << 2.0 << true << 5 << 0 << true;
    }
    void stripsDrawTheFrameOneRasterDraws()
    {
        QFETCH(double, dpr);
        QFETCH(bool, mirrored);
        QFETCH(int, clipLeft);
        QFETCH(int, helpers);
        QFETCH(bool, halfUnder);
        const QSize pixels(int(std::ceil(kWidth * dpr)) + 6, int(std::ceil(kHeight * dpr)));
        const QRect clip(clipLeft, 0, pixels.width() - clipLeft, pixels.height());
        const double mirror = mirrored ? -1 : 1, dx = mirrored ? kWidth * dpr + 3 : 3, dy = 0;
        const QImage half = stripsHalfLayer();
        std::vector<float> rowAlpha(std::size_t(kHeight * dpr) + 1);
        for (std::size_t i = 0; i < rowAlpha.size(); ++i)
            rowAlpha[i] = float(1.0 - double(i) / double(rowAlpha.size()));
        QImage ground(pixels, QImage::Format_ARGB32_Premultiplied);
        ground.fill(qRgba(20, 24, 30, 255));
        ground.setPixel(70, 10, qRgba(0, 0, 0, 0)); // a hole the calls lay over

        QImage whole = ground.copy();
        WaveRaster raster;
        raster.begin(&whole, clip, dpr, mirror, dx, dy);
        if (halfUnder)
            raster.drawHalf(half, QRect(4, 2, 60, 26));
        stripsScene(raster, half, rowAlpha, halfUnder);
        const QRect wholeTouched = raster.touched();
        raster.end();

        QImage strips = ground.copy();
        WaveDrawList list;
        list.begin(clip, dpr, mirror, dx, dy);
        stripsScene(list, half, rowAlpha, halfUnder);
        if (halfUnder)
            list.drawHalfUnder(half, QRect(4, 2, 60, 26));
        WaveStrips drawer(helpers);
        WavePass pass{&list, &strips, {}};
        for (int round = 0; round < 2; ++round) { // a second frame on the same rasters
            strips = ground.copy();
            drawer.draw(&pass, 1);
        }
        QVERIFY(whole != ground);
        QCOMPARE(pass.touched, wholeTouched);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (whole.pixel(x, y) != strips.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2: %3 drawn whole, %4 in strips")
                                         .arg(x)
                                         .arg(y)
                                         .arg(whole.pixel(x, y), 8, 16)
                                         .arg(strips.pixel(x, y), 8, 16)));
    }

    // Work beside the strips runs once per item, and passes into two pictures in one run each
    // get their own strips.
    void extrasAndTwoPasses()
    {
        const QImage half = stripsHalfLayer();
        std::vector<float> rowAlpha(kHeight + 1, 1.0f);
        QImage a(kWidth + 6, kHeight, QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        QImage expected = a.copy();
        WaveRaster raster;
        raster.begin(&expected, expected.rect(), 1, 1, 3, 0);
        stripsScene(raster, half, rowAlpha, false);
        raster.end();
        WaveDrawList first, second;
        first.begin(a.rect(), 1, 1, 3, 0);
        second.begin(b.rect(), 1, 1, 3, 0);
        stripsScene(first, half, rowAlpha, false);
        stripsScene(second, half, rowAlpha, false);
        WavePass passes[2] = {{&first, &a, {}}, {&second, &b, {}}};
        std::vector<int> runs(5, 0);
        WaveStrips drawer(3);
        drawer.draw(passes, 2, 5, [&](int, int item) { ++runs[std::size_t(item)]; });
        QCOMPARE(runs, std::vector<int>(5, 1));
        QCOMPARE(a, expected);
        QCOMPARE(b, expected);
    }
};

VEBRIN_TEST(TestWaveStrips)
#include "wave_strips_test.moc"
