// The settled snow cap: its outline from the seed (the same seed, the same cap; another seed, a
// different one) inside its 13 px box, and the view that takes room only while the snow shows.
#include <QPainter>
#include <QtTest>

#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "kit/cosmetics/winter_cap.h"
#include "test_registry.h"

using namespace cosmetics;

class TestWinterCap : public QObject
{
    Q_OBJECT

private slots:
    void outline_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<double>("width");
        QTest::newRow("seed 1 on 30") << 1 << 30.0;
        QTest::newRow("seed 7 on 30") << 7 << 30.0;
        QTest::newRow("a large seed on 44") << 2147483000 << 44.0;
        QTest::newRow("seed 0") << 0 << 30.0;
    }
    // From 12 % to 88 % of the width, its top near 1.2 px, its lower edge at 8 and a drip to 12.5.
    void outline()
    {
        QFETCH(int, seed);
        QFETCH(double, width);
        const QPainterPath cap = snowCapPath(width, seed);
        const QRectF bounds = cap.boundingRect();
        QVERIFY2(std::abs(bounds.left() - 0.12 * width) < 0.6, qPrintable(QString::number(bounds.left())));
        QVERIFY(std::abs(bounds.right() - 0.88 * width) < 0.6);
        QVERIFY2(bounds.top() > 1.0 && bounds.top() < 1.5, qPrintable(QString::number(bounds.top())));
        QVERIFY(std::abs(bounds.bottom() - 12.5) < 0.01);
        QVERIFY(bounds.bottom() <= kSnowCapHeight);
        QCOMPARE(snowCapPath(width, seed), cap); // the same on every paint
        QVERIFY(snowCapPath(width, seed + 1) != cap);
    }

    // Painted: the cap's colour inside, nothing above its box.
    void painted()
    {
        for (const bool light : {false, true}) {
            QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                paintSnowCap(p, QRectF(5, 3, 30, 13), 7, light);
            }
            QCOMPARE(image.pixelColor(20, 9), WinterSnow::capColor(light));
            QCOMPARE(image.pixelColor(20, 1).alpha(), 0);
            QCOMPARE(image.pixelColor(2, 9).alpha(), 0);
        }
    }

    void viewTakesRoomInSeason_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("height");
        QTest::newRow("26 November, on") << QDateTime(QDate(2026, 11, 26), QTime(0, 0)) << true << 13;
        QTest::newRow("25 November, on") << QDateTime(QDate(2026, 11, 25), QTime(23, 59)) << true << 0;
        QTest::newRow("December, off") << QDateTime(QDate(2026, 12, 10), QTime(12, 0)) << false << 0;
        QTest::newRow("1 January, on") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << true << 0;
    }
    void viewTakesRoomInSeason()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, on);
        QFETCH(int, height);
        const Clock clock([now] { return now.toMSecsSinceEpoch(); });
        WinterSnow snow(clock);
        snow.enabled().set(on);
        WinterCap cap(snow, 30, 7);
        QCOMPARE(cap.showing(), height > 0);
        QCOMPARE(cap.sizeHint(), QSize(30, height));
        QCOMPARE(cap.size().height(), height);
        QVERIFY(cap.testAttribute(Qt::WA_TransparentForMouseEvents));
        // The switch turned: the cap follows at once.
        snow.enabled().set(!on);
        QCOMPARE(cap.showing(), !on && WinterSnow::inSeasonAt(now));
    }
};

VEBRIN_TEST(TestWinterCap)
#include "winter_cap_test.moc"
