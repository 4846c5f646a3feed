// The context's timers and clock as services keep them: a reference taken once follows the source
// or clock a test installs later, and goes back to QTimer and the system clock when it is removed.
#include <QtTest>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace std::chrono_literals;

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keptTimersFollowTheInstalledSource()
    {
        testsupport::SessionFixture fx;
        QObject owner;
        TimerSource &kept = fx.app().timers(); // as a service keeps it, before any replacement
        int fired = 0;
        {
            testsupport::ManualTimers manual; // installs itself in the current context
            const auto pending = kept.start(&owner, 5s, [&fired] { ++fired; });
            QVERIFY(manual.started() == std::vector<std::chrono::milliseconds>{5s});
            QVERIFY(manual.fireNext());
            QCOMPARE(fired, 1);
        }
        // Removed again: the kept reference starts real timers (each lives as long as its handle).
        const auto real = kept.start(&owner, 1ms, [&fired] { ++fired; });
        QTRY_COMPARE(fired, 2);
    }

    void keptClockFollowsTheReplacement()
    {
        testsupport::SessionFixture fx;
        const Clock &kept = fx.app().clock();
        fx.app().setClock([] { return qint64(1700000000123); });
        QCOMPARE(kept.nowMs(), qint64(1700000000123));
        QCOMPARE(kept.nowSecs(), qint64(1700000000));
        QCOMPARE(fx.app().nowMs(), qint64(1700000000123));
        fx.app().setClock({});
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(kept.nowMs() >= before && kept.nowMs() - before < 60000);
    }
};
VEBRIN_TEST(TestClock)

#include "clock_test.moc"
