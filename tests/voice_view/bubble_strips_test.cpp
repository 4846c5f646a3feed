// A recorded frame drawn in strips of rows, on helper threads or not, is the frame one raster
// draws call by call, to the bit, with the same drawn bands: each kind of call laid across the
// strips' edges, under a clip that does not start on a strip, at two scales.
#include <QtTest>

#include "core/voice_view/bubble_draw_list.h"
#include "core/voice_view/bubble_raster.h"
#include "core/voice_view/bubble_strips.h"
#include "test_registry.h"

using voice_view::BubbleDrawList;
using voice_view::BubbleRaster;
using voice_view::BubbleStrips;
using voice_view::bubbleInk;
using voice_view::PictureRuns;

namespace {

constexpr QSize kFrame(200, 192); // three bands of 64 rows, twelve strips

struct Pictures
{
    QImage ring, layer;
    PictureRuns ringRuns;
    QRect layerBand;
};

Pictures makePictures()
{
    Pictures p;
    p.ring = QImage(40, 36, QImage::Format_ARGB32_Premultiplied);
    p.ring.fill(Qt::transparent);
    BubbleRaster art;
    art.begin(&p.ring, 1, 0, 0);
    art.ring(QPointF(20, 18), 12, 5, bubbleInk(0xFF40C080, 0.8));
    art.disc(QPointF(20, 18), 4, bubbleInk(0xFFFF8040, 1));
    art.end();
    p.ringRuns.measure(p.ring);
    // A half-size layer with a soft blob in its band.
    p.layer = QImage(kFrame / 2, QImage::Format_ARGB32_Premultiplied);
    p.layer.fill(Qt::transparent);
    art.begin(&p.layer, 1, 0, 0);
    art.glow(QTransform::fromTranslate(50, 40), 18, 0.3, bubbleInk(0xFFC58CFF, 0.6));
    art.end();
    p.layerBand = QRect(30, 20, 41, 41);
    return p;
}

// Every kind of call, most of them across a strip's edge (rows 16, 32, 48 ...): on a raster
// straight away or recorded into a list.
template<class Target>
void drawScene(Target &t, const Pictures &p)
{
    t.disc(QPointF(40, 32), 14.3, bubbleInk(0xFF3080FF, 0.9));
    t.ring(QPointF(120, 47.5), 20, 3, bubbleInk(0xFF7FE3FF, 0.95));
    t.softRing(QPointF(90, 80), 30, 6, 7, bubbleInk(0xFFC58CFF, 0.55));
    t.oval(QPointF(150, 100), 18, 7, 0.7, bubbleInk(0xFFFFE066, 0.9));
    t.roundLine(QPointF(10, 120), QPointF(70, 95), 5, bubbleInk(0xFFFFFFFF, 0.8));
    QTransform squash;
    squash.translate(60, 64);
    squash.rotate(20);
    squash.scale(1.2, 0.8);
    t.glow(squash, 30, 0.62, bubbleInk(0xFF3BA55C, 0.7), 0.5);
    const QPointF quad[4] = {QPointF(110, 130), QPointF(180, 118), QPointF(175, 150), QPointF(120, 155)};
    t.rampQuad(quad, QPointF(145, 124), QPointF(0, 28), bubbleInk(0xFFFFFFFF, 0.9));
    QTransform turned;
    turned.translate(160, 40);
    turned.rotate(33);
    turned.scale(1.1, 0.9);
    turned.translate(-20, -18);
    t.picture(p.ring, turned, 0.9, &p.ringRuns);
    t.picture(p.ring, QTransform::fromTranslate(20.4, 60.7), 1);
    t.pictureAt(p.ring, p.ringRuns, QPoint(100, 14), 0.7);
    t.half(p.layer, p.layerBand);
}

QImage ground()
{
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF1E1F22));
    return image;
}

} // namespace

class TestBubbleStrips : public QObject
{
    Q_OBJECT
private slots:
    void stripsDrawWhatOneRasterDraws_data()
    {
        QTest::addColumn<int>("helpers");
        QTest::addColumn<QRect>("clip");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        const QRect all(QPoint(0, 0), kFrame);
        QTest::newRow("this thread alone") << 0 << all << 1.0 << QPointF();
        QTest::newRow("one helper") << 1 << all << 1.0 << QPointF();
        QTest::newRow("three helpers, a clip off the strips") << 3 << QRect(5, 7, 181, 139) << 1.0 << QPointF(3, -2);
        QTest::newRow("three helpers, scale 2, moved") << 3 << all << 2.0 << QPointF(-61.5, -40.25);
        QTest::newRow("a clip of two strips: drawn here") << 3 << QRect(0, 50, 200, 20) << 1.0 << QPointF();
    }
    void stripsDrawWhatOneRasterDraws()
    {
        QFETCH(int, helpers);
        QFETCH(QRect, clip);
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        const Pictures pictures = makePictures();
        QImage direct = ground();
        BubbleRaster raster;
        raster.begin(&direct, scale, offset.x(), offset.y(), clip);
        drawScene(raster, pictures);
        QImage stripped = ground();
        BubbleDrawList list;
        list.begin(scale, offset.x(), offset.y());
        drawScene(list, pictures);
        BubbleStrips strips(helpers);
        strips.draw(list, stripped, clip);
        QVERIFY(direct != ground()); // the scene drew
        QCOMPARE(stripped, direct);
        QCOMPARE(strips.bands(), raster.bands());
        for (int i = 0; i < raster.bands(); ++i)
            QCOMPARE(strips.band(i), raster.band(i));
        raster.end();

        // The next frame's bands are its own: one disc in the first band, nothing below it.
        list.begin(scale, offset.x(), offset.y());
        list.disc(QPointF(30, 8) / scale - offset / scale, 6 / scale, bubbleInk(0xFFFFFFFF, 1));
        QImage next = ground();
        strips.draw(list, next, clip);
        QVERIFY(!strips.band(0).isEmpty() || !clip.intersects(QRect(0, 0, 200, 16)));
        for (int i = 1; i < strips.bands(); ++i)
            QVERIFY2(strips.band(i).isEmpty(), qPrintable(QString::number(i)));
    }
};

VEBRIN_TEST(TestBubbleStrips)
#include "bubble_strips_test.moc"
