// The focus tracker: pausing after the grace period, resuming at once, and the shared waiter.
#include <QWidget>
#include <QtTest>

#include "core/focus/app_focus.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "test_registry.h"

// Drives the app's focus tracker through lost and regained focus, with hand-fired timers in place
// of real waiting. Every test gets a fresh session from init(), reports focus changes with
// report(), and fires the grace timer itself through ManualTimers, so a pause comes only when the
// test asks for it. The outcome is read from isPaused(), from a listener on paused(), or from the
// signal that whenActive() returns.
class TestAppFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void pausesOnlyAfterTheGracePeriod()
    {
        testsupport::ManualTimers timers;
        AppFocus &focus = fx->app().focus();
        QList<bool> heard;
        QObject owner;
        focus.paused().listen(&owner, [&](const bool &p) { heard << p; });

        focus.report(false);
        QVERIFY(!focus.isPaused());
        QCOMPARE(timers.started(), (std::vector<std::chrono::milliseconds>{AppFocus::kGracePeriod}));
        // A second loss of focus does not start the wait over.
        focus.report(false);
        QCOMPARE(timers.started().size(), size_t(1));

        QVERIFY(timers.fireNext());
        QVERIFY(focus.isPaused());
        focus.report(true);
        QVERIFY(!focus.isPaused());
        // Two losses, one fired timer and one regain give exactly {true, false}: neither the
        // repeated loss nor the act of subscribing adds an entry.
        QCOMPARE(heard, (QList<bool>{true, false}));
    }

    void shortFocusLossPausesNothing()
    {
        testsupport::ManualTimers timers;
        AppFocus &focus = fx->app().focus();
        focus.report(false);
        focus.report(true);
        // Regaining focus has to cancel the pending timer. Left running, it would pause an app
        // that is in front.
        QCOMPARE(timers.activeCount(), 0);
        QVERIFY(!timers.fireNext());
        QVERIFY(!focus.isPaused());
    }

    void waitersShareOneSignalThatFocusCompletes()
    {
        testsupport::ManualTimers timers;
        AppFocus &focus = fx->app().focus();
        QVERIFY(focus.whenActive()->isDone());

        focus.report(false);
        QVERIFY(timers.fireNext());
        const auto first = focus.whenActive();
        const auto second = focus.whenActive();
        // Both callers hold the same object, so one completion in report(true) releases them
        // together.
        QVERIFY(first == second);
        QVERIFY(!first->isDone());

        focus.report(true);
        QVERIFY(first->isDone());
        QVERIFY(focus.whenActive()->isDone());
    }

    void pointerPressCountsAsFocus()
    {
        testsupport::ManualTimers timers;
        AppFocus &focus = fx->app().focus();
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        focus.start();
        focus.start(); // only once
        focus.report(false);
        // Firing until nothing is left reaches the pause however many timers are pending by now.
        while (timers.fireNext()) {
        }
        QVERIFY(focus.isPaused());

        // No report(true) follows, so the press alone has to lift the pause.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!focus.isPaused());
        QVERIFY(focus.isFocused());
    }
};

VEBRIN_TEST(TestAppFocus)
#include "app_focus_test.moc"
