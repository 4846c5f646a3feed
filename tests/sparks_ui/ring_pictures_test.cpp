// The shock rings laid on from pictures made at radius steps: against the same ring drawn
// afresh (where it lies, how much ink, how far any pixel strays), on the window's grid and on the
// glow layer's, small, between steps, wider than the window and under a shake; and the pictures
// stay one per step.
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "features/sparks/ring_pictures.h"
#include "test_registry.h"

namespace {

using sparks::RingPictures;

constexpr QSize kWindow(960, 540);
constexpr double kReach = 40; // px the rings' area passes the window by
const QPointF kCentre(480, 0.72 * 540);
const QColor kInk = QColor::fromRgba(0xffe8c98a);

QRectF area()
{
    return QRectF(-kReach, -kReach, kWindow.width() + 2 * kReach, kWindow.height() + 2 * kReach);
}

// The painter of a picture of the window at `scale` of its px, a window point p lying at
// (p + shift) x scale, moved by `shake` window px.
struct Canvas
{
    QImage image;
    Canvas(double scale, double shift)
        : image(int(std::ceil((kWindow.width() + 2 * shift) * scale)),
                int(std::ceil((kWindow.height() + 2 * shift) * scale)), QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::transparent);
    }
    void begin(QPainter &p, double scale, double shift, QPointF shake)
    {
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(shift, shift);
        p.translate(shake);
    }
};

// The ring as drawn afresh: outlines side by side, or one pen three times as wide.
void drawn(QPainter &p, RingPictures::Pen pen, double g, double width, QColor ink)
{
    const QRectF box = sparks::ringBox(kCentre, g);
    if (pen == RingPictures::Pen::Outlines) {
        sparks::stackedRing(p, box, width, 1, ink);
        return;
    }
    p.setPen(QPen(ink, 3 * width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
}

double inkOf(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(line[x]);
    }
    return sum;
}

// Pixels of `laid` lit with nothing of `expected` within `near` px.
int strays(const QImage &laid, const QImage &expected, int near)
{
    int n = 0;
    for (int y = 0; y < laid.height(); ++y) {
        for (int x = 0; x < laid.width(); ++x) {
            if (qAlpha(laid.pixel(x, y)) <= 8)
                continue;
            bool found = false;
            for (int dy = -near; dy <= near && !found; ++dy) {
                for (int dx = -near; dx <= near && !found; ++dx) {
                    const QPoint q(x + dx, y + dy);
                    found = laid.rect().contains(q) && qAlpha(expected.pixel(q)) > 0;
                }
            }
            n += found ? 0 : 1;
        }
    }
    return n;
}

int maxDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                             std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// The lit row nearest the ellipse's top at the centre column, window px.
double topAt(const QImage &image, double scale, double shift)
{
    const int x = int((kCentre.x() + shift) * scale);
    double weighted = 0;
    double sum = 0;
    const int below = int((kCentre.y() + shift) * scale);
    for (int y = 0; y < below; ++y) {
        const double a = qAlpha(image.pixel(x, y));
        weighted += a * y;
        sum += a;
    }
    return sum > 0 ? (weighted / sum + 0.5) / scale - shift : -1;
}

} // namespace

class TestRingPictures : public QObject
{
    Q_OBJECT

private slots:
    void laidLikeDrawn_data()
    {
        QTest::addColumn<int>("pen");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("shake");
        // The channel difference allowed: none from a picture laid as it was made; where it is
        // scaled and moved by a fraction of a pixel, an edge pixel is resampled from two.
        QTest::addColumn<int>("most");
        const int outlines = int(RingPictures::Pen::Outlines);
        const int halo = int(RingPictures::Pen::Halo);
        const double first = kWindow.width() / 6.0;
        QTest::newRow("under the first step") << outlines << first - 1 << 6.0 << QPointF(0, 0) << 0;
        QTest::newRow("on a step") << outlines << first * std::pow(RingPictures::kStep, 3) << 4.5 << QPointF(0, 0) << 2;
        QTest::newRow("between steps, shaken")
            << outlines << first * std::pow(RingPictures::kStep, 3) * 1.06 << 6.0 << QPointF(2.5, -1.25) << 170;
        QTest::newRow("wider than the window") << outlines << 760.0 << 3.0 << QPointF(-7.5, 3) << 170;
        QTest::newRow("halo between steps")
            << halo << first * std::pow(RingPictures::kStep, 2) * 1.07 << 6.0 << QPointF(3, 2) << 170;
        QTest::newRow("halo wider than the window") << halo << 700.0 << 4.5 << QPointF(0, 0) << 170;
    }
    void laidLikeDrawn()
    {
        QFETCH(int, pen);
        QFETCH(double, g);
        QFETCH(double, width);
        QFETCH(QPointF, shake);
        QFETCH(int, most);
        const auto kind = RingPictures::Pen(pen);
        // The halo goes on the glow layer: a quarter of the window's resolution, 40 px past it.
        const double scale = kind == RingPictures::Pen::Halo ? 0.25 : 1;
        const double shift = kind == RingPictures::Pen::Halo ? kReach : 0;
        RingPictures rings(kind, scale, shift);
        rings.reset(kCentre, area(), kWindow.width() / 6.0);

        Canvas laid(scale, shift);
        QPainter p;
        laid.begin(p, scale, shift, shake);
        // Whatever the painter was left with, a ring is smooth and not filled.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::red);
        rings.lay(p, g, width, kInk, 1);
        p.end();
        Canvas expected(scale, shift);
        expected.begin(p, scale, shift, shake);
        drawn(p, kind, g, width, kInk);
        p.end();

        QVERIFY(inkOf(expected.image) > 0);
        const double ratio = inkOf(laid.image) / inkOf(expected.image);
        // Up to a step's growth of the width, no strip lost or laid twice.
        QVERIFY2(ratio > 0.97 && ratio < 1.0 + (RingPictures::kStep - 1) * 1.2, qPrintable(QString::number(ratio)));
        QCOMPARE(strays(laid.image, expected.image, 1), 0);
        const int difference = maxDifference(laid.image, expected.image);
        QVERIFY2(difference <= most, qPrintable(QString::number(difference)));
        // The ring's top stands where the drawn one's does.
        const double top = topAt(laid.image, scale, shift);
        QVERIFY2(std::abs(top - topAt(expected.image, scale, shift)) <= 0.5 / scale, qPrintable(QString::number(top)));
    }

    // A ring's whole growth makes one picture per step it reaches, each the first time, and one
    // faded in or out makes none of its own; smaller rings need none.
    void onePicturePerStep()
    {
        RingPictures rings(RingPictures::Pen::Outlines);
        QCOMPARE(rings.stepOf(500), -1); // nothing to step from before a reset
        const double first = kWindow.width() / 6.0;
        rings.reset(kCentre, area(), first);
        QCOMPARE(rings.stepOf(first - 0.01), -1);
        QCOMPARE(rings.stepOf(first), 0);
        QCOMPARE(rings.stepOf(rings.radiusOf(1) - 0.01), 0);
        QCOMPARE(rings.stepOf(rings.radiusOf(1)), 1);
        QCOMPARE(rings.stepOf(rings.radiusOf(7)), 7);
        QVERIFY(std::abs(rings.radiusOf(2) - first * RingPictures::kStep * RingPictures::kStep) < 1e-9);

        const double widest = 0.8 * kWindow.width() + 8;
        const int steps = rings.stepOf(widest) + 1;
        QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
        for (int pass = 0; pass < 2; ++pass) {
            for (double g = 8; g <= widest; g += 9) {
                image.fill(Qt::transparent);
                QPainter p(&image);
                p.setOpacity(0.9);
                rings.lay(p, g, 6, kInk, 1 - g / widest / 2);
                QCOMPARE(p.opacity(), 0.9); // the painter's own, for what it paints next
            }
            QCOMPARE(rings.pictures(), steps);
        }
        // Another width has pictures of its own; made ahead, smallest first, a few at a time.
        QCOMPARE(rings.make(widest, 3, kInk, 2), 2);
        QCOMPARE(rings.pictures(), steps + 2);
        QCOMPARE(rings.make(widest, 3, kInk, 100), steps - 2);
        QCOMPARE(rings.make(widest, 3, kInk, 100), 0);
        QCOMPARE(rings.make(widest, 6, kInk, 100), 0);
        // Another centre, area or first step starts over.
        rings.reset(kCentre + QPointF(1, 0), area(), first);
        QCOMPARE(rings.pictures(), 0);
    }
};

VEBRIN_TEST(TestRingPictures)
#include "ring_pictures_test.moc"
