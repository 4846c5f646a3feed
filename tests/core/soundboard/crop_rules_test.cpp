// The crop window's rules: drags of the window and its ends (10 ms steps, the sound's ends, the
// 100 and 5000 ms bounds), the handles' pointer areas, wheel and pinch, ticks and selected bars.
#include <QtTest>

#include "core/soundboard/crop_rules.h"
#include "test_registry.h"

using namespace soundboard;

Q_DECLARE_METATYPE(soundboard::CropGrip)

class TestCropRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drags_data()
    {
        QTest::addColumn<CropGrip>("grip");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("deltaMs");
        QTest::addColumn<qint64>("newStart");
        QTest::addColumn<qint64>("newEnd");
        QTest::newRow("end +4321: the 5000 ms cap") << CropGrip::end << qint64(10000) << qint64(1000) << qint64(2000)
                                                    << qint64(4321) << qint64(1000) << qint64(6000);
        QTest::newRow("end -950: the 100 ms floor") << CropGrip::end << qint64(10000) << qint64(1000) << qint64(2000)
                                                    << qint64(-950) << qint64(1000) << qint64(1100);
        QTest::newRow("end past the sound's end") << CropGrip::end << qint64(1500) << qint64(1000) << qint64(1500)
                                                  << qint64(800) << qint64(1000) << qint64(1500);
        QTest::newRow("start -3000: the sound's start") << CropGrip::start << qint64(10000) << qint64(1000)
                                                        << qint64(2000) << qint64(-3000) << qint64(0) << qint64(2000);
        QTest::newRow("move +5000 in 7000") << CropGrip::move << qint64(7000) << qint64(4000) << qint64(6000)
                                            << qint64(5000) << qint64(5000) << qint64(7000);
        QTest::newRow("move -10000") << CropGrip::move << qint64(7000) << qint64(4000) << qint64(6000) << qint64(-10000)
                                     << qint64(0) << qint64(2000);
        QTest::newRow("13 ms lands on 10") << CropGrip::start << qint64(10000) << qint64(1000) << qint64(2000)
                                           << qint64(13) << qint64(1010) << qint64(2000);
    }
    void drags()
    {
        QFETCH(CropGrip, grip);
        QFETCH(qint64, total);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, deltaMs);
        QFETCH(qint64, newStart);
        QFETCH(qint64, newEnd);
        // A strip as many px wide as the view is long in ms: a px is a ms.
        const CropSpan span{total, 0, total};
        const CropWindowMs got = dragWindow(grip, {start, end}, qreal(deltaMs), qreal(total), span);
        QCOMPARE(got, (CropWindowMs{newStart, newEnd}));
    }

    void handles()
    {
        // A wide window: 20 px around each handle.
        HandleArea a = handleArea(CropGrip::start, 100, 200, 400);
        QCOMPARE(a.left, 90.0);
        QCOMPARE(a.right, 110.0);
        // A window of no width: each handle keeps 10 px, the two meeting at the window.
        a = handleArea(CropGrip::start, 100, 100, 400);
        const HandleArea b = handleArea(CropGrip::end, 100, 100, 400);
        QCOMPARE(a.left, 90.0);
        QCOMPARE(a.right, 100.0);
        QCOMPARE(b.left, 100.0);
        QCOMPARE(b.right, 110.0);
        // At the strip's edge the area stays inside it.
        a = handleArea(CropGrip::start, 0, 0, 400);
        QCOMPARE(a.left, 0.0);
        QCOMPARE(a.right, 10.0);
        QVERIFY(handleShown(-20, 400));
        QVERIFY(!handleShown(-20.5, 400));
        QVERIFY(!handleShown(420.5, 400));
    }

    void wheelAndPinch()
    {
        const CropSpan span{60000, 10000, 50000};
        // Ctrl with the wheel towards the user zooms out around the pointer; away zooms in.
        CropSignal s = wheelSignal(100, 400, span, 0, 40, true, false, true);
        QCOMPARE(s.zoom, std::optional<qreal>(1.25));
        QCOMPARE(s.anchor, qint64(20000));
        QCOMPARE(wheelSignal(100, 400, span, 0, -40, true, false, true).zoom, std::optional<qreal>(0.8));
        // No zoom: a vertical wheel is left to the enclosing view, a horizontal one pans.
        s = wheelSignal(100, 400, span, 0, 40, true, false, false);
        QVERIFY(!s.zoom && !s.panMs);
        QCOMPARE(wheelSignal(100, 400, span, 40, 10, false, false, true).panMs, std::optional<qint64>(4000));
        QVERIFY(!wheelSignal(100, 400, span, 0, 40, false, false, true).panMs);
        // Shift makes the vertical wheel horizontal.
        QCOMPARE(wheelSignal(100, 400, span, 0, -40, false, true, true).panMs, std::optional<qint64>(-4000));
        QCOMPARE(pinchSignal(100, 400, span, 2, true).zoom, std::optional<qreal>(0.5));
        QVERIFY(!pinchSignal(100, 400, span, 2, false).zoom);
    }

    void ticksAndBars()
    {
        QCOMPARE(tickTimes({60000, 500, 20500}).size(), 20);
        QCOMPARE(tickTimes({60000, 500, 20500}).first(), qint64(1000));
        const QList<qint64> tens = tickTimes({200000, 5000, 95000});
        QCOMPARE(tens.first(), qint64(10000));
        QCOMPARE(tens.last(), qint64(90000));
        // A bar whose centre lies exactly on the window's start is selected.
        const qreal width = 116; // 100 bars of pitch 1: centres at 8.5 + i
        QVERIFY(barSelected(0, 100, width, 8.5 / width, 1));
        QVERIFY(!barSelected(0, 100, width, 8.6 / width, 1));
    }
};

VEBRIN_TEST(TestCropRules)
#include "crop_rules_test.moc"
