// The rows' small boxes (the pet's chips and cards) laid on from pictures stand where, and look as,
// the same boxes painted directly: at fractions of a pixel, under a list's scroll offset and a
// device pixel ratio of 2, and under a rotation, where the box is painted directly.
#include <QPainter>
#include <QtTest>

#include "kit/theme/decoration_painter.h"
#include "test_registry.h"

namespace {

// The largest difference of any channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

QImage painted(const QTransform &world, qreal dpr, const QRectF &box, bool picture)
{
    QImage image((QSizeF(160, 90) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setTransform(world);
    const QColor fill(0x58, 0x65, 0xf2, 56);
    const BorderSide border{QColor(0x58, 0x65, 0xf2), 1};
    if (picture)
        decoration::paintBoxPicture(&p, box, 15, fill, border);
    else
        decoration::paintBox(&p, box, 15, fill, border);
    return image;
}

} // namespace

class TestBoxPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laidWhereItIsPainted_data()
    {
        QTest::addColumn<QTransform>("world");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRectF>("box");
        // Of 255: blending the picture and then it rounds twice; placing to an eighth of a pixel.
        QTest::addColumn<int>("most");
        QTest::newRow("whole pixels") << QTransform() << 1.0 << QRectF(10, 12, 90, 32) << 2;
        QTest::newRow("a fraction") << QTransform() << 1.0 << QRectF(10.3, 12.6, 90.25, 32) << 24;
        QTest::newRow("scrolled") << QTransform::fromTranslate(3, -17.4) << 1.0 << QRectF(20, 40.2, 64, 30) << 24;
        QTest::newRow("twice the pixels") << QTransform::fromTranslate(0.5, 0.25) << 2.0 << QRectF(8, 9, 70, 30) << 24;
        QTest::newRow("turned: painted directly") << QTransform().rotate(7) << 1.0 << QRectF(20, 10, 80, 30) << 0;
    }
    void laidWhereItIsPainted()
    {
        QFETCH(QTransform, world);
        QFETCH(qreal, dpr);
        QFETCH(QRectF, box);
        QFETCH(int, most);
        const QImage direct = painted(world, dpr, box, false);
        const int first = largestDifference(direct, painted(world, dpr, box, true));
        QVERIFY2(first <= most, qPrintable(QString::number(first)));
        // Again from the kept picture, and a box a pixel over is not that picture.
        QVERIFY(largestDifference(direct, painted(world, dpr, box, true)) <= most);
        QVERIFY(largestDifference(direct, painted(world, dpr, box.translated(1, 0), true)) > 100);
    }
};

VEBRIN_TEST(TestBoxPictures)
#include "box_pictures_test.moc"
