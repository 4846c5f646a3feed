// The banner strip: its height for a width, how far a picture overflows it, and the position a
// drag or a step gives.
#include <QtTest>

#include "core/server_settings/banner_strip.h"
#include "test_registry.h"

using namespace server_settings::banner_strip;

// The functions under test work on plain numbers and sizes, so no window, picture or server is set
// up.
class TestBannerStrip : public QObject
{
    Q_OBJECT
private slots:
    void height_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // The rows fit a quarter of the width, held between 96 and 160: 500 gives 125, while 300
        // would give 75 and 800 would give 200.
        QTest::newRow("300") << 300.0 << 96.0;
        QTest::newRow("500") << 500.0 << 125.0;
        QTest::newRow("800") << 800.0 << 160.0;
    }
    void height()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QCOMPARE(heightFor(width), height);
    }

    void drag_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("canDrag");
        QTest::addColumn<double>("position"); // from 0.5
        // A 1000 x 500 picture drawn 600 wide is 300 high, 150 more than the strip. Dragging down
        // shows more of the top, so 75 of 150 px takes 0.5 off the position.
        QTest::newRow("75 px down over 150 px") << QSizeF(1000, 500) << 75.0 << true << 0.0;
        QTest::newRow("30 px up") << QSizeF(1000, 500) << -30.0 << true << 0.7;
        // Unclamped, 500 px over 150 would go far beyond 1.0.
        QTest::newRow("past the bottom") << QSizeF(1000, 500) << -500.0 << true << 1.0;
        // At 600 wide this picture is exactly 150 high. With nothing to move, the position stays
        // put instead of being divided by zero.
        QTest::newRow("no overflow") << QSizeF(1600, 400) << 75.0 << false << 0.5;
        QTest::newRow("size unknown") << QSizeF() << 75.0 << false << 0.5;
    }
    void drag()
    {
        QFETCH(QSizeF, picture);
        QFETCH(double, dy);
        QFETCH(bool, canDrag);
        QFETCH(double, position);
        const double over = overflow(picture, QSizeF(600, 150));
        QCOMPARE(draggable(true, over), canDrag);
        // Without the first argument nothing can be dragged, however large the overflow.
        QVERIFY(!draggable(false, over));
        QCOMPARE(dragged(0.5, dy, over), position);
    }

    void steps()
    {
        QCOMPARE(percentText(0.95), QStringLiteral("95%"));
        QCOMPARE(percentText(stepped(0.95, -kStep)), QStringLiteral("85%"));
        // One step is 0.1, so this would reach 1.05 and the next -0.05; both stop at the ends of
        // the range.
        QCOMPARE(stepped(0.95, kStep), 1.0);
        QCOMPARE(stepped(0.05, -kStep), 0.0);
    }

    void source_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QRectF>("rect");
        // 1000 x 500 into 600 x 150: the full width, 250 px of height.
        QTest::newRow("top") << 0.0 << QRectF(0, 0, 1000, 250);
        // The picture has 500 - 250 = 250 px to spare, and the position picks a share of it: half
        // gives a top edge at 125.
        QTest::newRow("middle") << 0.5 << QRectF(0, 125, 1000, 250);
        QTest::newRow("bottom") << 1.0 << QRectF(0, 250, 1000, 250);
    }
    void source()
    {
        QFETCH(double, position);
        QFETCH(QRectF, rect);
        QCOMPARE(sourceRect(QSizeF(1000, 500), QSizeF(600, 150), position), rect);
    }
};

VEBRIN_TEST(TestBannerStrip)
#include "banner_strip_test.moc"
