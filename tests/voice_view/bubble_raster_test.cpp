// The bubble chart's own pixels: each shape's ink is its area (a disc's, an outline's length times
// its width, a round line's, an oval's), nothing lands outside its reach, a glow leaves its hole
// clear, a picture laid on whole pixels is copied exactly and one laid between pixels keeps its
// ink, and the bands report what was drawn.
#include <QtTest>

#include <cmath>
#include <numbers>

#include "core/voice_view/bubble_raster.h"
#include "test_registry.h"

using voice_view::BubbleRaster;

namespace {

QImage rasterFrame(int w = 120, int h = 100)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The alpha summed over the picture, in pixels of full ink.
double inkOf(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(line[x]) / 255.0;
    }
    return sum;
}

// Whether any pixel outside `box` has ink.
bool inkOutside(const QImage &image, const QRect &box)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!box.contains(x, y) && qAlpha(image.pixel(x, y)))
                return true;
    return false;
}

constexpr double kPi = std::numbers::pi;

} // namespace

class TestBubbleRaster : public QObject
{
    Q_OBJECT
private slots:
    void shapesInkTheirArea_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("area");
        QTest::addColumn<QRect>("reach"); // pixels
        QTest::newRow("disc") << 0 << 1.0 << kPi * 20 * 20 << QRect(39, 29, 42, 42);
        QTest::newRow("disc at scale 2") << 0 << 2.0 << kPi * 40 * 40 << QRect(19, 9, 82, 82);
        QTest::newRow("outline") << 1 << 1.0 << 2 * kPi * 20 * 3 << QRect(37, 27, 46, 46);
        QTest::newRow("thin outline") << 2 << 1.0 << 2 * kPi * 20 * 0.5 << QRect(38, 28, 44, 44);
        QTest::newRow("round line") << 3 << 1.0 << 40 * 6 + kPi * 9 << QRect(27, 46, 66, 8);
        QTest::newRow("turned oval") << 4 << 1.0 << kPi * 25 * 10 << QRect(33, 23, 54, 54);
        QTest::newRow("slanted round line") << 5 << 1.0 << 30 * std::sqrt(2.0) * 6 + kPi * 9 << QRect(41, 31, 39, 39);
    }
    void shapesInkTheirArea()
    {
        QFETCH(int, shape);
        QFETCH(double, scale);
        QFETCH(double, area);
        QFETCH(QRect, reach);
        QImage image = rasterFrame();
        BubbleRaster r;
        // Centred on pixel 60, 50 whatever the scale.
        r.begin(&image, scale, 60 - 60 * scale, 50 - 50 * scale);
        const QRgb ink = voice_view::bubbleInk(0xFF00FF00, 1);
        switch (shape) {
        case 0:
            r.disc(QPointF(60, 50), 20, ink);
            break;
        case 1:
            r.ring(QPointF(60, 50), 20, 3, ink);
            break;
        case 2:
            r.ring(QPointF(60, 50), 20, 0.5, ink);
            break;
        case 3:
            r.roundLine(QPointF(40, 50), QPointF(80, 50), 6, ink);
            break;
        case 4:
            r.oval(QPointF(60, 50), 25, 10, kPi / 5, ink);
            break;
        case 5:
            r.roundLine(QPointF(45, 35), QPointF(75, 65), 6, ink);
            break;
        }
        r.end();
        QVERIFY2(std::abs(inkOf(image) - area) < 0.02 * area,
                 qPrintable(QStringLiteral("ink %1 against %2").arg(inkOf(image)).arg(area)));
        QVERIFY(!inkOutside(image, reach));
        QVERIFY(r.touched().contains(QRect(reach.center(), QSize(1, 1))));
    }

    // A glow is full inside its flat part, fades out by its radius and leaves its hole clear.
    void glowProfileAndHole()
    {
        QImage image = rasterFrame();
        BubbleRaster r;
        r.begin(&image, 1, 0, 0);
        r.glow(QTransform::fromTranslate(60, 50), 40, 0.5, voice_view::bubbleInk(0xFFFFFFFF, 1), 0.25);
        r.end();
        QCOMPARE(qAlpha(image.pixel(60, 50)), 0);          // in the hole
        QCOMPARE(qAlpha(image.pixel(60 + 15, 50)), 255);   // flat
        const int half = qAlpha(image.pixel(60 + 30, 50)); // three quarters out: half way down
        QVERIFY2(std::abs(half - 128) < 12, qPrintable(QString::number(half)));
        QCOMPARE(qAlpha(image.pixel(60 + 41, 50)), 0);
        QVERIFY(!inkOutside(image, QRect(19, 9, 82, 82)));
    }

    // A picture on whole pixels lands as it is, over what lies there; between pixels its ink holds.
    void picturesAreCopiedOrSpread()
    {
        QImage sprite(8, 6, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                sprite.setPixel(x, y, (x + y) % 3 ? 0xFF336699 : 0x80402010);
        QImage image = rasterFrame(40, 30);
        image.fill(0xFF000000);
        BubbleRaster r;
        r.begin(&image, 1, 0, 0);
        r.picture(sprite, QTransform::fromTranslate(10, 7), 1);
        r.end();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const QRgb want = (x + y) % 3 ? 0xFF336699 : voice_wave::waveOver(0xFF000000, 0x80402010);
                QCOMPARE(image.pixel(10 + x, 7 + y), want);
            }
        QCOMPARE(image.pixel(9, 7), 0xFF000000u);
        QCOMPARE(r.band(0), QRect(10, 0, 8, 30)); // the drawn columns, over the band's rows

        QImage clear = rasterFrame(40, 30);
        r.begin(&clear, 1, 0, 0);
        r.picture(sprite, QTransform::fromTranslate(10.5, 7.25), 0.5);
        r.end();
        const double want = 0.5 * inkOf(sprite);
        QVERIFY2(std::abs(inkOf(clear) - want) < 0.03 * want, qPrintable(QString::number(inkOf(clear))));
        QVERIFY(!inkOutside(clear, QRect(10, 7, 9, 7)));
        // Turned a quarter about its centre, it covers the turned box.
        QImage turned = rasterFrame(40, 30);
        QTransform quarter;
        quarter.translate(20, 15);
        quarter.rotate(90);
        quarter.translate(-4, -3);
        r.begin(&turned, 1, 0, 0);
        r.picture(sprite, quarter, 1);
        r.end();
        QVERIFY(std::abs(inkOf(turned) - inkOf(sprite)) < 0.05 * inkOf(sprite));
        QVERIFY(!inkOutside(turned, QRect(16, 10, 8, 10)));
    }

    // A scaled or turned picture is sampled bilinearly, clear beyond its border: every pixel, at
    // the border and inside, matches the sampling worked out here.
    void placedPictureSamplesBilinearly_data()
    {
        QTest::addColumn<double>("angle"); // degrees
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::newRow("scaled") << 0.0 << 3.0 << 1.0;
        QTest::newRow("turned") << 30.0 << 2.5 << 1.0;
        QTest::newRow("turned, half strong") << 200.0 << 2.0 << 0.5;
    }
    void placedPictureSamplesBilinearly()
    {
        QFETCH(double, angle);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        // Opaque, each pixel its own red and green, so that a texel taken from the wrong row or
        // column shows.
        QImage sprite(6, 5, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < sprite.height(); ++y)
            for (int x = 0; x < sprite.width(); ++x)
                sprite.setPixel(x, y, qRgba(30 + 40 * x, 20 + 50 * y, 90, 255));
        QTransform place;
        place.translate(30.3, 25.6);
        place.rotate(angle);
        place.scale(scale, scale);
        place.translate(-3, -2.5);
        QImage image = rasterFrame(60, 50);
        BubbleRaster r;
        r.begin(&image, 1, 0, 0);
        r.picture(sprite, place, opacity);
        r.end();
        const QTransform back = place.inverted();
        const auto texel = [&](int i, int j, int channel) -> double {
            if (i < 0 || j < 0 || i >= sprite.width() || j >= sprite.height())
                return 0;
            const QRgb t = sprite.pixel(i, j);
            return channel == 0 ? qRed(t) : channel == 1 ? qGreen(t) : qAlpha(t);
        };
        int worst = 0;
        QPoint at;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QPointF s = back.map(QPointF(x + 0.5, y + 0.5)) - QPointF(0.5, 0.5);
                const int i = int(std::floor(s.x())), j = int(std::floor(s.y()));
                const double fu = s.x() - i, fv = s.y() - j;
                const QRgb got = image.pixel(x, y);
                const int have[3] = {qRed(got), qGreen(got), qAlpha(got)};
                for (int c = 0; c < 3; ++c) {
                    const double want = opacity * ((1 - fv) * ((1 - fu) * texel(i, j, c) + fu * texel(i + 1, j, c)) +
                                                   fv * ((1 - fu) * texel(i, j + 1, c) + fu * texel(i + 1, j + 1, c)));
                    const int off = int(std::abs(want - have[c]));
                    if (off > worst) {
                        worst = off;
                        at = QPoint(x, y);
                    }
                }
            }
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("off by %1 at %2, %3").arg(worst).arg(at.x()).arg(at.y())));
    }

    // A kept picture laid by its measured runs lands exactly as the whole picture does, also where
    // the clip cuts it; nothing is drawn outside the clip.
    void runsAndClipKeepThePicture()
    {
        QImage ring(30, 24, QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        {
            BubbleRaster art;
            art.begin(&ring, 1, 0, 0);
            art.ring(QPointF(15, 12), 9, 4, voice_view::bubbleInk(0xFF40C080, 0.7));
            art.disc(QPointF(3, 3), 1.5, voice_view::bubbleInk(0xFFFFFFFF, 1));
            art.end();
        }
        voice_view::PictureRuns runs;
        runs.measure(ring);
        QVERIFY(runs.rows[12].holeTo > runs.rows[12].holeFrom); // the middle row's hole is found
        const QRect clip(20, 10, 20, 14);
        for (const bool clipped : {false, true}) {
            QImage whole = rasterFrame(60, 40), byRuns = rasterFrame(60, 40);
            whole.fill(0xFF203040);
            byRuns.fill(0xFF203040);
            BubbleRaster r;
            r.begin(&whole, 1, 0, 0, clipped ? clip : QRect());
            r.pictureAt(ring, QPoint(14, 7), 0.8);
            r.end();
            r.begin(&byRuns, 1, 0, 0, clipped ? clip : QRect());
            r.pictureAt(ring, runs, QPoint(14, 7), 0.8);
            r.end();
            QCOMPARE(byRuns, whole);
            if (clipped) {
                for (int y = 0; y < whole.height(); ++y)
                    for (int x = 0; x < whole.width(); ++x)
                        if (!clip.contains(x, y))
                            QCOMPARE(whole.pixel(x, y), 0xFF203040u);
                QVERIFY(whole.pixel(21, 19) != 0xFF203040u); // the ring's left side, inside the clip
            }
        }
        // Turned a little (its rows cross few of the picture's) or squashed, the runs keep each row
        // to its ink and the samples stay as they were.
        for (const double angle : {8.0, -5.0, 60.0}) {
            QTransform place;
            place.translate(30.4, 20.2);
            place.rotate(angle);
            place.scale(1.3, 0.8);
            place.translate(-15, -12);
            QImage whole = rasterFrame(60, 40), byRuns = rasterFrame(60, 40);
            BubbleRaster r;
            r.begin(&whole, 1, 0, 0);
            r.picture(ring, place, 1);
            r.end();
            r.begin(&byRuns, 1, 0, 0);
            r.picture(ring, place, 1, &runs);
            r.end();
            QCOMPARE(byRuns, whole);
            QVERIFY(inkOf(whole) > 0.5 * inkOf(ring));
        }
    }

    // A half-size layer is laid at twice its size: each of its pixels over the 2 x 2 pixels (at
    // scale 1) under it, only inside its band, at the raster's scale and offset.
    void halfLaysTheLayerAtTwiceItsSize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("scale 1") << 1.0 << QPointF();
        QTest::newRow("scale 2, moved") << 2.0 << QPointF(-30, -24);
    }
    void halfLaysTheLayerAtTwiceItsSize()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        QImage layer(30, 25, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                layer.setPixel(x, y, qRgba(x * 8, y * 10, 40, 255));
        const QRect band(4, 3, 20, 15); // layer pixels
        QImage image = rasterFrame();
        BubbleRaster r;
        r.begin(&image, scale, offset.x(), offset.y());
        r.half(layer, band);
        const QRect drawn = r.band(0).united(r.band(1));
        r.end();
        const double k = 2 * scale; // pixels per layer pixel
        const QRect expected = QRectF(QPointF(k * band.left() + offset.x(), k * band.top() + offset.y()),
                                      QSizeF(k * band.width(), k * band.height()))
                                   .toAlignedRect()
                                   .intersected(image.rect());
        // Bands hold whole rows: their columns are the layer's.
        QCOMPARE(drawn.left(), expected.left());
        QCOMPARE(drawn.right(), expected.right());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb got = image.pixel(x, y);
                if (!expected.contains(x, y)) {
                    QCOMPARE(got, 0u);
                    continue;
                }
                const int lx = int(std::floor((x + 0.5 - offset.x()) / k)), ly = int(std::floor((y + 0.5 - offset.y()) / k));
                QCOMPARE(got, layer.pixel(lx, ly));
            }
    }

    // A ramped quad is bright at its start line and clear at its far end.
    void rampQuadFades()
    {
        QImage image = rasterFrame();
        BubbleRaster r;
        r.begin(&image, 1, 0, 0);
        const QPointF quad[4] = {QPointF(20, 20), QPointF(20, 80), QPointF(100, 80), QPointF(100, 20)};
        r.rampQuad(quad, QPointF(20, 50), QPointF(80, 0), voice_view::bubbleInk(0xFFFFFFFF, 1));
        r.end();
        QVERIFY(qAlpha(image.pixel(21, 50)) > 245);
        const int middle = qAlpha(image.pixel(60, 50));
        QVERIFY2(std::abs(middle - 128) < 6, qPrintable(QString::number(middle)));
        QVERIFY(qAlpha(image.pixel(99, 50)) < 6);
        QCOMPARE(qAlpha(image.pixel(60, 18)), 0);
        QVERIFY(std::abs(inkOf(image) - 80 * 60 / 2.0) < 0.03 * 80 * 60 / 2.0);
    }
};

VEBRIN_TEST(TestBubbleRaster)
#include "bubble_raster_test.moc"
