// The crop window, offscreen: dragging its end handle and its box reports the new window, Ctrl
// with the wheel asks to zoom, Shift with the wheel to pan, a plain wheel is left to the page;
// pictures with bars and with the time scale.
#include <QtTest>

#include <QMouseEvent>
#include <QWheelEvent>

#include "features/soundboard/crop_window.h"
#include "screens.h"
#include "test_registry.h"

namespace {

void dragBy(QWidget *w, QPointF from, qreal dx)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    const QPointF to = from + QPointF(dx, 0);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

bool wheel(QWidget *w, QPointF at, QPoint angle, Qt::KeyboardModifiers mods)
{
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

QList<qreal> someBars()
{
    QList<qreal> bars;
    for (int i = 0; i < 120; ++i)
        bars << 0.2 + 0.8 * std::abs(std::sin(i / 7.0));
    return bars;
}

} // namespace

class TestCropWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragsZoomsAndPans()
    {
        QList<QPair<qint64, qint64>> changes;
        QList<QPair<qreal, qint64>> zooms;
        QList<qint64> pans;
        CropWindow crop({[&](qint64 s, qint64 e) { changes << qMakePair(s, e); },
                         [&](qreal f, qint64 a) { zooms << qMakePair(f, a); }, [&](qint64 d) { pans << d; }});
        crop.resize(500, 92);
        crop.setTimes(10000, 1000, 2000, 0, 10000); // 20 ms a px
        crop.show();
        const std::optional<QRectF> end = crop.handleRect(soundboard::CropGrip::end);
        QVERIFY(end);
        // +4321 ms of pointer: capped at 5000 ms of window.
        dragBy(&crop, end->center(), 4321 / 20.0);
        QCOMPARE(changes.value(0), qMakePair(qint64(1000), qint64(6000)));
        // The box moves the whole window, keeping its length.
        dragBy(&crop, crop.windowBox().center(), 50);
        QCOMPARE(changes.value(1), qMakePair(qint64(2000), qint64(3000)));
        QVERIFY(wheel(&crop, QPointF(250, 40), QPoint(0, -120), Qt::ControlModifier));
        QCOMPARE(zooms.value(0), qMakePair(qreal(1.25), qint64(5000)));
        QVERIFY(wheel(&crop, QPointF(250, 40), QPoint(0, 120), Qt::ShiftModifier));
        QCOMPARE(pans.size(), 1);
        QVERIFY(!wheel(&crop, QPointF(250, 40), QPoint(0, 120), Qt::NoModifier));
        QCOMPARE(pans.size(), 1);
    }

    void pictures()
    {
        testsupport::saveScreens(
            QStringLiteral("soundboard-crop-bars"),
            [] {
                auto *crop = new CropWindow({});
                crop->setTimes(12000, 3000, 6500, 0, 12000);
                crop->setBars(someBars());
                return crop;
            },
            QSize(520, 92));
        testsupport::saveScreens(
            QStringLiteral("soundboard-crop-scale"),
            [] {
                auto *crop = new CropWindow({});
                crop->setTimes(90000, 27000, 30000, 20000, 40000);
                return crop;
            },
            QSize(520, 92));
    }
};

VEBRIN_TEST(TestCropWindow)
#include "crop_window_test.moc"
