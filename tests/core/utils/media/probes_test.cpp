// CPU meter, wake detector, UI stall log and the small platform probes.
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include "core/base/clock.h"
#include "core/utils/media/cpu_meter.h"
#include "core/utils/media/platform_probes.h"
#include "core/utils/media/ui_stall_log.h"
#include "core/utils/media/wake_detector.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace media;
using namespace std::chrono_literals;

namespace {

// Samples that the test moves by hand.
struct FakeSystem
{
    // Running totals rather than differences, as the meter does its own subtraction. An empty
    // value stands for a counter that could not be read.
    std::optional<qint64> cpuMicros = 0;
    qint64 wallMicros = 0;
    // The starting point for the machine share: 100 + 100 busy ticks and 800 idle ones, so 200
    // busy of 1000 in total.
    std::optional<QString> statLine = QStringLiteral("cpu  100 0 100 800 0 0 0 0 0 0");

    // The lambdas read the fields through this, so a change made by the test shows at the next
    // read. It also means that the FakeSystem must outlive the meter.
    CpuMeter::Sources sources(int cores)
    {
        return {[this] { return cpuMicros; }, [this] { return wallMicros; }, [this] { return statLine; }, cores};
    }
};

} // namespace

class TestProbes : public QObject
{
    Q_OBJECT
private slots:

    void cpuMeterShares()
    {
        FakeSystem sys;
        CpuMeter meter(sys.sources(4));
        QCOMPARE(meter.cores(), 4);
        QVERIFY(!meter.read()); // the first read only takes samples

        sys.cpuMicros = 1000000; // one full core for the whole second
        sys.wallMicros = 1000000;
        // The line sums to 2000, of which 1400 idle and 200 iowait are not busy, leaving 400.
        // Against the start that is 200 of 1000, or 20 percent; with iowait counted as busy it
        // would be 40.
        sys.statLine = QStringLiteral("cpu  200 50 150 1400 200 0 0 0 0 0"); // busy +200 of total +1000
        const auto reading = meter.read();
        QVERIFY(reading);
        // 1,000,000 microseconds of CPU time in 1,000,000 of wall time is one core out of four, so
        // 25 percent of the machine.
        QCOMPARE(reading->app, 25.0);
        QVERIFY(reading->machine);
        QCOMPARE(*reading->machine, 20.0);

        // The wall clock has not moved since the last read. The share would need a division by
        // zero, so there is no reading.
        QVERIFY(!meter.read()); // no wall-time progress
    }

    void cpuMeterWithoutMachineCounters()
    {
        FakeSystem sys;
        // Without machine counters the reading still carries the app share and only the machine
        // share is empty.
        sys.statLine.reset();
        CpuMeter meter(sys.sources(2));
        meter.read();
        // Four seconds of CPU time in one second on two cores would come to 200 percent.
        sys.cpuMicros = 4000000; // more than all cores can give: clamped
        sys.wallMicros = 1000000;
        const auto reading = meter.read();
        QVERIFY(reading);
        QCOMPARE(reading->app, 100.0);
        QVERIFY(!reading->machine);

        // The app's own CPU time is required: without it the whole reading is empty, even though
        // the wall clock moved on by a second.
        sys.cpuMicros.reset();
        sys.wallMicros = 2000000;
        QVERIFY(!meter.read());
    }

    void procStatLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("busy"); // -1: unreadable
        QTest::addColumn<qint64>("total");
        // The first eight numbers sum to 36, and 4 + 5 of them are idle and iowait, leaving 27
        // busy. The last two are guest times, which Linux already includes in the user and nice
        // figures.
        QTest::newRow("ten numbers use eight") << "cpu  1 2 3 4 5 6 7 8 9 10" << qint64(27) << qint64(36);
        QTest::newRow("four numbers, idle without iowait") << "cpu 10 0 10 80" << qint64(20) << qint64(100);
        // Four numbers are the minimum, since the fourth is the idle time and no busy share can be
        // worked out without it.
        QTest::newRow("three numbers") << "cpu 1 2 3" << qint64(-1) << qint64(0);
        QTest::newRow("not a number") << "cpu 1 x 3 4 5" << qint64(-1) << qint64(0);
    }
    void procStatLine()
    {
        QFETCH(QString, line);
        QFETCH(qint64, busy);
        QFETCH(qint64, total);
        const auto ticks = CpuMeter::parseProcStatLine(line);
        QCOMPARE(ticks ? ticks->busy : -1, busy);
        if (ticks)
            QCOMPARE(ticks->total, total);
    }

    void systemCpuMeterReads()
    {
        CpuMeter meter;
        QVERIFY(meter.cores() > 0);
        meter.read();
        // Being volatile, the variable keeps the compiler from removing the loop, so time really
        // passes between the two reads; a second read at the same wall time would be empty.
        volatile double sink = 0;
        for (int i = 0; i < 3000000; ++i)
            sink = sink + i * 0.5;
        const auto reading = meter.read();
        QVERIFY(reading);
        QVERIFY(reading->app >= 0 && reading->app <= 100);
        QVERIFY(reading->machine);
    }

    // The clock and the timers are moved separately: the test sets the time first and then fires
    // the tick that compares it with the previous one.
    void wakeDetector()
    {
        testsupport::ManualTimers timers;
        qint64 now = 1000000;
        const Clock clock([&now] { return now; });
        WakeDetector detector(timers, clock);
        QList<qint64> gaps;
        QObject owner;
        detector.onWake().listen(&owner, [&gaps](std::chrono::milliseconds gap) { gaps << gap.count(); });

        detector.start();
        detector.start(); // already running
        QCOMPARE(timers.activeCount(), 1);
        QVERIFY(timers.started().front() == 5000ms);

        // A gap of 29,000 ms between ticks is still taken for a late timer, while 30,000 ms counts
        // as a wake and is reported in full, without subtracting the 5,000 ms interval.
        now += 29000;
        QVERIFY(timers.fireNext());
        now += 30000;
        QVERIFY(timers.fireNext());
        QCoreApplication::processEvents();
        QCOMPARE(gaps, QList<qint64>{30000});

        detector.stop();
        QCOMPARE(timers.activeCount(), 0);
        // Starting takes a fresh time stamp. Otherwise the next tick would measure 605,000 ms and
        // report a wake that never happened.
        now += 600000; // asleep while stopped: no gap across the stop
        detector.start();
        now += 5000;
        QVERIFY(timers.fireNext());
        QCoreApplication::processEvents();
        QCOMPARE(gaps, QList<qint64>{30000});

        // Disposal is final: a later start() sets no timer.
        detector.dispose();
        detector.start();
        QCOMPARE(timers.activeCount(), 0);
    }

    void uiStallLog()
    {
        testsupport::ManualTimers timers;
        qint64 now = 500;
        QStringList lines;
        UiStallLog log(
            timers, [&lines](const QString &line) { lines << line; }, [&now] { return now; });
        log.start();
        log.start();
        QCOMPARE(timers.activeCount(), 1);
        // A tick 149 ms after the previous one writes nothing. At 150 ms the line appears, and it
        // gives 100 ms, the gap less 50, rather than the whole gap.
        now += 149;
        QVERIFY(timers.fireNext());
        QVERIFY(lines.isEmpty());
        now += 150;
        QVERIFY(timers.fireNext());
        QCOMPARE(lines, QStringList{"[vebrin] ui stall: 100 ms"});
        QCOMPARE(timers.activeCount(), 1);
    }

    void screenRecordingPermission_data()
    {
        QTest::addColumn<QString>("status"); // "-" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("granted") << "granted"
                                 << "ScreenRecordingPermission.granted";
        QTest::newRow("needs restart") << "grantedNeedsRestart"
                                       << "ScreenRecordingPermission.needsRestart";
        QTest::newRow("asking") << "asking"
                                << "ScreenRecordingPermission.asking";
        QTest::newRow("denied") << "denied"
                                << "ScreenRecordingPermission.denied";
        QTest::newRow("undetermined") << "undetermined"
                                      << "ScreenRecordingPermission.undetermined";
        // The comparison is case-sensitive, so a status in other capitals counts as unknown and
        // not as granted.
        QTest::newRow("other") << "Granted"
                               << "ScreenRecordingPermission.unsupported";
        QTest::newRow("none") << "-"
                              << "ScreenRecordingPermission.unsupported";
    }
    void screenRecordingPermission()
    {
        QFETCH(QString, status);
        QFETCH(QString, expected);
        QCOMPARE(toString(screenRecordingPermissionFromStatus(status == "-" ? std::nullopt
                                                                            : std::optional<QString>(status))),
                 expected);
    }

    void shareOrigin()
    {
        QCOMPARE(sharePositionOrigin({QRectF(10, 20, 30, 40), QSize(800, 600)}), QRectF(10, 20, 30, 40));
        // A rectangle without width cannot serve as an anchor, so a 1 by 1 one in the middle of
        // the screen is used: 800 / 2 - 0.5 = 399.5 and 600 / 2 - 0.5 = 299.5.
        QCOMPARE(sharePositionOrigin({QRectF(10, 20, 0, 40), QSize(800, 600)}), QRectF(399.5, 299.5, 1, 1));
        QCOMPARE(sharePositionOrigin({std::nullopt, std::nullopt}), QRectF(0.5, 0.5, 1, 1));
        Haptics::dropped();
        Haptics::dragStarted();
    }

    void exitEndsTheProcessWithZero()
    {
        // exitApp() ends the whole process, so it runs in a forked child while the test itself
        // goes on in the parent.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            exitApp();
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The exit code is meaningful only after a normal exit, so death by a signal has to be
        // ruled out first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

VEBRIN_TEST(TestProbes)
#include "probes_test.moc"
