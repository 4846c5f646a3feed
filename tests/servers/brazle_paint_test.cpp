// The Brazle drawings in pixels: the border's white highlight sits a fifth of a turn clockwise
// from the start at turn 0 and has moved on by 0.62 of a turn at rest; the glow is stronger
// hovered, made once per size and kept; the badge is gold on dark.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "features/servers/brazle_paint.h"
#include "test_registry.h"

namespace {

constexpr int kSide = 200;

QImage borderAt(double turn)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    brazle::paintBorder(p, QRectF(0, 0, kSide, kSide), turn, QColor(0xFF5865F2));
    return image;
}

// The brightest pixel of the ring's middle line, found by walking clockwise: its turn (0..1) from
// the 3 o'clock start, clockwise on screen.
double brightestTurn(const QImage &image)
{
    const QPointF c(kSide / 2.0, kSide / 2.0);
    double best = -1;
    double bestTurn = 0;
    for (int i = 0; i < 720; ++i) {
        const double a = i / 720.0 * 2 * M_PI;
        // Walk out from the centre to the ring's middle (1.5 px inside the edge) along the angle.
        const double dx = std::cos(a);
        const double dy = std::sin(a); // y grows downwards: clockwise on screen
        const double reach = (kSide / 2.0 - 1.5) / std::max(std::abs(dx), std::abs(dy));
        const QPoint at(int(c.x() + dx * reach), int(c.y() + dy * reach));
        if (!image.rect().contains(at))
            continue;
        const QColor px = image.pixelColor(at);
        const double light = px.redF() + px.greenF() + px.blueF();
        if (light > best) {
            best = light;
            bestTurn = i / 720.0;
        }
    }
    return bestTurn;
}

double turnDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 1.0);
    return std::min(d, 1.0 - d);
}

} // namespace

class TestBrazlePaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void highlightGoesRound_data()
    {
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("white");
        QTest::newRow("at 0") << 0.0 << 0.20;
        QTest::newRow("at rest, 0.62") << brazle::kRestingTurn << 0.82;
        QTest::newRow("a quarter") << 0.25 << 0.45;
    }
    void highlightGoesRound()
    {
        QFETCH(double, turn);
        QFETCH(double, white);
        const QImage image = borderAt(turn);
        // The square's corners bend the walk; a tolerance of 0.04 of a turn covers them.
        QVERIFY2(turnDistance(brightestTurn(image), white) < 0.04, qPrintable(QString::number(brightestTurn(image))));
        // Half a turn away from the highlight only the quiet base colour shows.
        const double away = white + 0.5;
        const QPointF c(kSide / 2.0, kSide / 2.0);
        const double dx = std::cos(away * 2 * M_PI);
        const double dy = std::sin(away * 2 * M_PI);
        const double reach = (kSide / 2.0 - 1.5) / std::max(std::abs(dx), std::abs(dy));
        const QColor quiet = image.pixelColor(QPoint(int(c.x() + dx * reach), int(c.y() + dy * reach)));
        QVERIFY2(quiet.redF() + quiet.greenF() + quiet.blueF() < 1.6, qPrintable(quiet.name()));
    }

    // The grid's ring lookup draws what paintBorder draws, at any turn, in the ring's pixels only.
    void ringRasterMatchesTheBorder_data()
    {
        QTest::addColumn<double>("turn");
        QTest::newRow("at 0") << 0.0;
        QTest::newRow("at rest, 0.62") << brazle::kRestingTurn;
        QTest::newRow("a third") << 0.33;
    }
    void ringRasterMatchesTheBorder()
    {
        QFETCH(double, turn);
        const QSize card(300, 218);
        const QColor primary(0xFF5865F2);
        QImage painted(card, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter p(&painted);
            brazle::paintBorder(p, QRectF(QPointF(0, 0), card), turn, primary);
        }
        QImage raster(card, QImage::Format_ARGB32_Premultiplied);
        raster.fill(Qt::transparent);
        brazle::RingRaster ring;
        {
            QPainter p(&raster);
            ring.paint(p, QRectF(QPointF(0, 0), card), 0.9, primary, 1.0); // an earlier turn first
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(raster.rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            ring.paint(p, QRectF(QPointF(0, 0), card), turn, primary, 1.0);
        }
        int worst = 0;
        int lit = 0;
        for (int y = 0; y < card.height(); ++y)
            for (int x = 0; x < card.width(); ++x) {
                const QRgb a = painted.pixel(x, y);
                const QRgb b = raster.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                lit += qAlpha(b) > 0;
            }
        QVERIFY2(worst <= 48, qPrintable(QString::number(worst)));
        // Nothing but the ring: a few thousand pixels of the card's 65,400.
        QVERIFY2(lit > 1500 && lit < 5000, qPrintable(QString::number(lit)));
    }

    void glowIsStrongerHoveredAndKept()
    {
        brazle::GlowCache cache;
        const QImage quiet = cache.image(QSize(250, 218), 18, false, QColor(0xFF5865F2), 1.0);
        const QImage hovered = cache.image(QSize(250, 218), 18, true, QColor(0xFF5865F2), 1.0);
        QVERIFY(!quiet.isNull() && !hovered.isNull());
        const auto alphaBeside = [](const QImage &img, int margin) {
            return qAlpha(img.pixel(margin - 4, img.height() / 2));
        };
        QVERIFY(alphaBeside(hovered, brazle::glowMargin(true)) > alphaBeside(quiet, brazle::glowMargin(false)));
        // Asked again, the same picture comes back without drawing.
        QCOMPARE(cache.image(QSize(250, 218), 18, false, QColor(0xFF5865F2), 1.0).cacheKey(), quiet.cacheKey());
        QCOMPARE(cache.size(), 2);
        const auto shadows = brazle::glow(true, QColor(0xFF5865F2));
        QCOMPARE(shadows[0].blur, 24.0);
        QCOMPARE(shadows[0].spread, 1.5);
        QCOMPARE(qRound(shadows[0].color.alphaF() * 100), 42);
        QCOMPARE(qRound(brazle::glow(false, Qt::red)[1].color.alphaF() * 100), 20);
    }
};

VEBRIN_TEST(TestBrazlePaint)
#include "brazle_paint_test.moc"
