/*
 * Sends synthetic mouse, wheel, hover and context menu events to the gesture widgets and checks
 * which of them reacts. Delays run on manual timers: a test reads the duration last asked for and
 * fires the timer itself instead of waiting. Most widgets wrap a content widget, so events go to
 * the inner widget and must reach the wrapper from there. The swipe cases also watch a static
 * count of claimed presses, which has to be back at zero after each test.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "kit/controls/gestures/drag_safe_tooltip.h"
#include "kit/controls/gestures/drawer_swipe.h"
#include "kit/controls/gestures/eager_recognizers.h"
#include "kit/controls/gestures/keyboard_recovery.h"
#include "kit/controls/gestures/long_press_menu_draggable.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// The parent owns the new widget, so callers never delete it.
QWidget *box(QWidget *parent, const QRect &geometry)
{
    auto *w = new QWidget(parent);
    w->setGeometry(geometry);
    return w;
}

// The same delta serves as pixel and angle delta. The time is set by hand so that a speed worked
// out from event times is exact; sendEvent delivers at once, so results can be checked on return.
void wheel(QWidget *target, QPoint pos, QPoint pixels, Qt::ScrollPhase phase, ulong time)
{
    QWheelEvent e(pos, target->mapToGlobal(pos), pixels, pixels, Qt::NoButton, Qt::NoModifier, phase, false);
    e.setTimestamp(time);
    QApplication::sendEvent(target, &e);
}

} // namespace

class TestGestures : public QObject
{
    Q_OBJECT

private:
    // Widgets take this by reference, so it has to outlive them. They are locals of the test
    // function or their children, and cleanup() runs after that function has returned.
    std::unique_ptr<testsupport::ManualTimers> m_timers;

private slots:
    void init() { m_timers = std::make_unique<testsupport::ManualTimers>(); }
    void cleanup()
    {
        m_timers.reset();
        // The count is static: a claim left behind here would carry over into the next test.
        QCOMPARE(DrawerSwipeExclusion::claimedCount(), 0);
    }

    void longPress_data()
    {
        QTest::addColumn<bool>("hold");
        QTest::addColumn<int>("move");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("dragEnded");
        // A hold that never moves still ends a drag, because the drag begins when the timer fires
        // and not with the first movement.
        QTest::newRow("hold and release") << true << 0 << true << true;
        // The limit lies at 18 px: 17 still counts as a hold and opens the menu, 19 gives the menu
        // up and leaves just the drag.
        QTest::newRow("17 px wobble") << true << 17 << true << true;
        QTest::newRow("19 px is a drag") << true << 19 << false << true;
        QTest::newRow("tap before 500 ms") << false << 0 << false << false;
    }
    void longPress()
    {
        QFETCH(bool, hold);
        QFETCH(int, move);
        QWidget window;
        window.resize(400, 300);
        auto *icon = new QLabel("icon");
        auto *draggable = new LongPressMenuDraggable(*m_timers, icon, QVariant("server-1"), &window);
        draggable->setGeometry(100, 100, 60, 60);
        draggable->setPreviewBuilder([] { return new QLabel("preview"); });
        draggable->setFeedbackBuilder([] { return new QLabel("feedback"); });
        int started = 0, menus = 0;
        std::optional<DragEndDetails> ended;
        draggable->setOnDragStarted([&] { ++started; });
        draggable->setOnHoldRelease([&] { ++menus; });
        draggable->setOnDragEnd([&](const DragEndDetails &d) { ended = d; });
        window.show();

        const QPoint at(20, 20);
        QTest::mousePress(icon, Qt::LeftButton, {}, at);
        // The press alone starts the hold timer; nothing else has happened yet.
        QCOMPARE(m_timers->started().back(), 500ms);
        if (hold) {
            // Firing the timer stands for holding the button for 500 ms. In the tap row it is left
            // running, and the release has to stop it.
            QVERIFY(m_timers->fireNext());
            QCOMPARE(started, 1);
            QVERIFY(draggable->previewLayer() && draggable->previewLayer()->isVisible());
            // The preview layer covers the whole window, not just the draggable.
            QCOMPARE(draggable->previewLayer()->geometry(), window.rect());
            QVERIFY(draggable->feedback());
        }
        QTest::mouseMove(icon, at + QPoint(move, 0));
        // The layer goes away during the move itself, before the release: it stays at 17 px and is
        // gone at 19 px. In the tap row there was never one.
        QCOMPARE(bool(draggable->previewLayer()), hold && move <= 18);
        QTest::mouseRelease(icon, Qt::LeftButton, {}, at + QPoint(move, 0));
        QTEST(menus == 1, "menu");
        QTEST(ended.has_value(), "dragEnded");
        if (ended)
            QCOMPARE(ended->data, QVariant("server-1"));
        // Every row must end with no layer, no drag and no running timer, whichever way the press
        // went.
        QVERIFY(!draggable->previewLayer());
        QVERIFY(!draggable->isDragging());
        QCOMPARE(m_timers->activeCount(), 0);
    }

    void rightClickOpensTheMenu()
    {
        QWidget window;
        auto *icon = new QLabel("icon");
        auto *draggable = new LongPressMenuDraggable(*m_timers, icon, {}, &window);
        int menus = 0;
        draggable->setOnHoldRelease([&] { ++menus; });
        window.show();
        // The event is sent directly, with no press before it, so the menu opens without any hold
        // timer and through the same callback as a hold that is let go.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), icon->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(icon, &event);
        QCOMPARE(menus, 1);
    }

    void drawerSwipe_data()
    {
        QTest::addColumn<int>("startX");
        QTest::addColumn<bool>("inExclusion");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("swipes");
        // The start is in window coordinates. The exclusion covers x from 0 to 199, but its outer
        // 20 px still belong to the drawer, so a press at 10 swipes and one at 30 does not.
        QTest::newRow("10 px from the edge, in an exclusion") << 10 << true << QPoint(80, 0) << true;
        QTest::newRow("30 px from the edge, in an exclusion") << 30 << true << QPoint(80, 0) << false;
        QTest::newRow("plain area") << 250 << false << QPoint(80, 0) << true;
        // 18 px is still within the slop; a swipe needs more.
        QTest::newRow("within the slop") << 250 << false << QPoint(18, 0) << false;
        // 30 px sideways would be enough on its own, but 60 px downwards outweighs it.
        QTest::newRow("mostly vertical") << 250 << false << QPoint(30, 60) << false;
    }
    void drawerSwipe()
    {
        QFETCH(int, startX);
        QFETCH(bool, inExclusion);
        QFETCH(QPoint, move);
        QWidget window;
        window.resize(400, 300);
        auto *content = new QWidget;
        std::optional<QPointF> start;
        std::optional<qreal> velocity;
        auto *detector = new DrawerSwipeDetector(
            *m_timers, content, [&](QPointF p) { start = p; }, [&](qreal v) { velocity = v; }, &window);
        detector->setGeometry(window.rect());
        auto *activity = new QWidget;
        auto *exclusion = new DrawerSwipeExclusion(activity, DrawerSwipeExclusion::kEdgeMargin, content);
        exclusion->setGeometry(0, 0, 200, 300);
        auto *plain = box(content, QRect(200, 0, 200, 300));
        window.show();

        QWidget *target = inExclusion ? activity : plain;
        // Turns the window position into the target's own coordinates: for the plain box, which
        // begins at x = 200, a start of 250 becomes 50.
        const QPoint down = target->mapFrom(&window, QPoint(startX, 150));
        QTest::mousePress(target, Qt::LeftButton, {}, down);
        // The claim is made by the press itself, before any movement, and only from 20 px inwards.
        QCOMPARE(DrawerSwipeExclusion::claimedCount(), inExclusion && startX >= 20 ? 1 : 0);
        // The way is split into two moves with 20 ms before each event, so that time passes
        // between them and a speed can be measured.
        QTest::mouseMove(target, down + move / 2, 20);
        QTest::mouseMove(target, down + move, 20);
        QTest::mouseRelease(target, Qt::LeftButton, {}, down + move, 20);
        QFETCH(bool, swipes);
        QCOMPARE(start.has_value(), swipes);
        QCOMPARE(velocity.has_value(), swipes);
        if (swipes) {
            // The reported start is where the button went down, not where the slop was crossed.
            QCOMPARE(*start, QPointF(startX, 150));
            QVERIFY(*velocity > 0);
        }
        QCOMPARE(DrawerSwipeExclusion::claimedCount(), 0);
    }

    void exclusionGoneWhilePressedLetsGo()
    {
        QWidget window;
        window.resize(400, 300);
        auto *activity = new QWidget;
        auto *exclusion = new DrawerSwipeExclusion(activity, 20, &window);
        exclusion->setGeometry(0, 0, 300, 300);
        window.show();
        QTest::mousePress(activity, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(DrawerSwipeExclusion::claimedCount(), 1);
        // Deleting the exclusion in mid-press must give its claim back, as no release will reach
        // it any more.
        delete exclusion;
        QCOMPARE(DrawerSwipeExclusion::claimedCount(), 0);
        // The release goes to the window, since the pressed widget belonged to the exclusion.
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(100, 100));
    }

    void sidewaysScrollSwipes_data()
    {
        QTest::addColumn<bool>("overExclusion");
        QTest::addColumn<bool>("endPhase");
        QTest::newRow("ends after a pause") << false << false;
        QTest::newRow("ends with the scroll") << false << true;
        QTest::newRow("over an exclusion") << true << true;
    }
    void sidewaysScrollSwipes()
    {
        QFETCH(bool, overExclusion);
        QFETCH(bool, endPhase);
        QWidget window;
        window.resize(400, 300);
        auto *content = new QWidget;
        int starts = 0;
        std::optional<qreal> velocity;
        auto *detector = new DrawerSwipeDetector(
            *m_timers, content, [&](QPointF) { ++starts; }, [&](qreal v) { velocity = v; }, &window);
        detector->setGeometry(window.rect());
        // The inner widget is made in place, so the test looks it up again below as the
        // exclusion's child.
        auto *exclusion = new DrawerSwipeExclusion(new QWidget, 20, content);
        exclusion->setGeometry(0, 0, 200, 300);
        auto *plain = box(content, QRect(200, 0, 200, 300));
        window.show();
        QWidget *target = overExclusion ? exclusion->findChild<QWidget *>() : plain;
        // The deltas add up to 20 + 40 = 60 px and the times run from 1000 to 1100 ms, which gives
        // the 600 px per second checked at the end.
        wheel(target, QPoint(50, 50), QPoint(20, 2), Qt::ScrollBegin, 1000);
        wheel(target, QPoint(50, 50), QPoint(40, 0), Qt::ScrollUpdate, 1050);
        wheel(target, QPoint(50, 50), QPoint(0, 0), endPhase ? Qt::ScrollEnd : Qt::ScrollUpdate, 1100);
        // Without an end phase the scroll is closed by a timer, which has to be fired here; with
        // one, the end event is enough.
        if (!endPhase)
            QVERIFY(m_timers->fireNext());
        QCOMPARE(starts, overExclusion ? 0 : 1);
        QCOMPARE(velocity.has_value(), !overExclusion);
        if (velocity)
            QCOMPARE(*velocity, 600.0); // 60 px in 100 ms
    }

    void tooltipShowsOnHoverOnly()
    {
        QWidget window;
        window.resize(300, 200);
        auto *icon = new QLabel("icon");
        // Made without a parent because the tooltip below wraps it. The hover goes to the tooltip,
        // the press to the icon inside.
        auto *draggable = new LongPressMenuDraggable(*m_timers, icon, {});
        auto *tip = new DragSafeTooltip(*m_timers, "Server settings", draggable, &window);
        tip->setGeometry(50, 50, 80, 80);
        window.show();

        // The three points are local, window and global. The tip stands at (50, 50), so (10, 10)
        // inside it is (60, 60) in the window.
        QEnterEvent enter(QPointF(10, 10), QPointF(60, 60), tip->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(tip, &enter);
        QCOMPARE(m_timers->started().back(), 500ms);
        QVERIFY(m_timers->fireNext());
        QTRY_VERIFY(tip->isTooltipShown());

        // A press dismisses it; the hold that follows becomes a drag and no tip comes back.
        QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!tip->isTooltipShown());
        // Runs until no timer is left. That covers the hold timer, which starts the drag, and
        // would also fire a tooltip timer wrongly left running.
        while (m_timers->fireNext()) {
        }
        QVERIFY(draggable->isDragging());
        QVERIFY(!tip->isTooltipShown());
        QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!tip->isTooltipShown());
        QCOMPARE(m_timers->activeCount(), 0);
    }

    void eagerPanTakesThePressFromItsParent()
    {
        QWidget window;
        window.resize(300, 300);
        auto *stage = box(&window, QRect(0, 0, 300, 300));
        auto *pan = new EagerPanGestureRecognizer(stage);
        std::optional<QPointF> startedAt;
        QPointF moved;
        pan->onStart = [&](QPointF p) { startedAt = p; };
        // Each update carries just the step since the last one, so the steps are added up: from
        // (100, 100) to (104, 103) makes (4, 3).
        pan->onUpdate = [&](QPointF d, QPointF) { moved += d; };
        window.show();
        QTest::mousePress(stage, Qt::LeftButton, {}, QPoint(100, 100));
        // Accepted at pointer-down, before any movement.
        QCOMPARE(startedAt, std::optional<QPointF>(QPointF(100, 100)));
        QTest::mouseMove(stage, QPoint(104, 103));
        QTest::mouseRelease(stage, Qt::LeftButton, {}, QPoint(104, 103));
        QCOMPARE(moved, QPointF(4, 3));
        QVERIFY(!pan->isActive());
    }

    void eagerScaleKeepsTheWheelFromTheScrollView()
    {
        QScrollArea scroll;
        scroll.resize(300, 300);
        auto *page = new QWidget;
        // The page is much taller than the 300 px view, so an unhandled wheel event really would
        // scroll it.
        page->setMinimumSize(280, 1200);
        auto *stage = box(page, QRect(0, 0, 280, 280));
        scroll.setWidget(page);
        auto *scale = new EagerScaleGestureRecognizer(*m_timers, stage);
        qreal last = 1;
        int ends = 0;
        scale->onUpdate = [&](qreal s, QPointF, QPointF) { last = s; };
        scale->onEnd = [&] { ++ends; };
        scroll.show();
        // An angle delta of -240 is two wheel notches of 120. Each divides the scale by 1.1,
        // giving 1 / 1.21, about 0.826.
        QWheelEvent up(QPointF(50, 50), stage->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stage, &up);
        QCOMPARE(scroll.verticalScrollBar()->value(), 0);
        QVERIFY(qAbs(last - 1 / (1.1 * 1.1)) < 1e-9);
        // A plain wheel has no end phase, so the gesture ends when a timer runs out.
        QVERIFY(m_timers->fireNext());
        QCOMPARE(ends, 1);
    }

    void keyboardRecovery()
    {
        QWidget window;
        auto *field = new QLineEdit(&window);
        auto *other = new QLineEdit(&window);
        window.show();
        // A widget has focus only in the active window, so the window is activated before focus is
        // checked.
        QApplication::setActiveWindow(&window);
        // Focus starts on the other field, so `field` can get it only through the recovery.
        other->setFocus();

        KeyboardRecovery::cancel(field); // nothing pending: nothing happens
        QCOMPARE(KeyboardRecovery::pendingCount(), 0);

        KeyboardRecovery::schedule(*m_timers, field, 300ms);
        QVERIFY(KeyboardRecovery::isPending(field));
        KeyboardRecovery::cancel(field);
        QVERIFY(!KeyboardRecovery::isPending(field));
        // Cancelling must also stop the timer: nothing is left to fire.
        QVERIFY(!m_timers->fireNext());

        KeyboardRecovery::schedule(*m_timers, field, 300ms);
        QVERIFY(m_timers->fireNext());
        QVERIFY(field->hasFocus());
        QCOMPARE(KeyboardRecovery::pendingCount(), 0);

        KeyboardRecovery::schedule(*m_timers, other, 300ms);
        // A pending entry has to go with its widget, or the timer would later reach for a deleted
        // field.
        delete other;
        QCOMPARE(KeyboardRecovery::pendingCount(), 0);
    }
};

VEBRIN_TEST(TestGestures)
#include "gestures_test.moc"
