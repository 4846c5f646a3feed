// Saving per-user volumes: a burst of changes of one user writes its last volume once, the delay
// after the last change; users do not delay each other; a flush writes at once. After every row
// no timer is left running.
#include <QtTest>

#include "core/voice/volume_controls.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;

class TestVolumePersist : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheLastVolumeOfABurstIsWritten_data()
    {
        // Steps: "a=0.5" a change of user a, "tick" the oldest running delay ends, "flush".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("one change") << QStringList{"a=0.5", "tick"} << QStringList{"a=0.5"};
        QTest::newRow("a burst of one user") << QStringList{"a=0.5", "a=0.7", "a=0.9", "tick"} << QStringList{"a=0.9"};
        QTest::newRow("two users apart") << QStringList{"a=0.5", "b=1.5", "a=0.6", "tick", "tick"}
                                         << QStringList{"b=1.5", "a=0.6"};
        QTest::newRow("flushed before the delay")
            << QStringList{"a=0.5", "b=0.2", "flush"} << QStringList{"a=0.5", "b=0.2"};
        QTest::newRow("a change after the write")
            << QStringList{"a=0.5", "tick", "a=0.4", "tick"} << QStringList{"a=0.5", "a=0.4"};
    }
    void onlyTheLastVolumeOfABurstIsWritten()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, written);
        testsupport::ManualTimers timers;
        QObject context;
        QStringList writes;
        voice::VolumePersistQueue queue(
            timers, &context,
            [&](const QString &user, double volume) { writes << QStringLiteral("%1=%2").arg(user).arg(volume); },
            500ms);
        for (const QString &step : steps) {
            if (step == QLatin1String("tick"))
                QVERIFY(timers.fire(500ms));
            else if (step == QLatin1String("flush"))
                queue.flush();
            else
                queue.schedule(step.section(QLatin1Char('='), 0, 0), step.section(QLatin1Char('='), 1).toDouble());
        }
        QCOMPARE(writes, written);
        QCOMPARE(timers.activeCount(), 0);
        QVERIFY(!queue.hasPending());
    }
};

VEBRIN_TEST(TestVolumePersist)
#include "volume_persist_test.moc"
