// A frame's items spread over the painting thread and its helpers: every item is done once, on a
// worker in range, the run returns only when all are done, one run follows another, phases keep
// their order, and a run of a few items stays on the calling thread.
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/strip_workers.h"
#include "test_registry.h"

class TestStripWorkers : public QObject
{
    Q_OBJECT
private slots:
    void everyItemOnce_data()
    {
        QTest::addColumn<int>("helpers");
        QTest::addColumn<int>("items");
        QTest::newRow("no helpers") << 0 << 40;
        QTest::newRow("three helpers") << 3 << 45;
        QTest::newRow("more helpers than items") << 7 << 5;
    }
    void everyItemOnce()
    {
        QFETCH(int, helpers);
        QFETCH(int, items);
        StripWorkers workers(helpers);
        QCOMPARE(workers.workers(), helpers + 1);
        for (int round = 0; round < 200; ++round) {
            const auto count = std::size_t(items);
            std::vector<std::atomic<int>> done(count);
            std::atomic<int> outOfRange{0};
            workers.run(items, [&](int worker, int item) {
                if (worker < 0 || worker > helpers)
                    ++outOfRange;
                if (round % 50 == 0) // now and then an item long enough for the others to catch up
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                done[std::size_t(item)].fetch_add(1);
            });
            QCOMPARE(outOfRange.load(), 0);
            for (int i = 0; i < items; ++i)
                QVERIFY2(done[std::size_t(i)].load() == 1, qPrintable(QStringLiteral("round %1 item %2").arg(round).arg(i)));
        }
    }

    // A phase's items start only once every item of the phases before it is done, whichever
    // threads took them; a phase of no items is passed over.
    void phasesRunInOrder_data()
    {
        QTest::addColumn<int>("helpers");
        QTest::newRow("no helpers") << 0;
        QTest::newRow("five helpers") << 5;
    }
    void phasesRunInOrder()
    {
        QFETCH(int, helpers);
        StripWorkers workers(helpers);
        const int counts[5] = {17, 1, 0, 23, 2};
        for (int round = 0; round < 100; ++round) {
            std::atomic<int> done[5] = {};
            std::atomic<int> early{0}, wrong{0};
            workers.runPhases(counts, 5, [&](int, int phase, int item) {
                if (phase < 0 || phase >= 5 || item < 0 || item >= counts[phase])
                    ++wrong;
                for (int before = 0; before < phase; ++before)
                    if (done[before].load() != counts[before])
                        ++early;
                if (item % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(30));
                ++done[phase];
            });
            QCOMPARE(wrong.load(), 0);
            QCOMPARE(early.load(), 0);
            for (int k = 0; k < 5; ++k)
                QCOMPARE(done[k].load(), counts[k]);
        }
    }

    void fewItemsStayHere()
    {
        StripWorkers workers(3);
        const auto here = std::this_thread::get_id();
        int elsewhere = 0;
        // Items long enough that a woken helper would take the second.
        workers.run(2, [&](int worker, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            elsewhere += worker != 0 || std::this_thread::get_id() != here;
        });
        QCOMPARE(elsewhere, 0);
        // Helpers do take items of a longer run.
        std::atomic<int> byHelpers{0};
        for (int round = 0; round < 50 && !byHelpers; ++round)
            workers.run(64, [&](int worker, int) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                byHelpers += worker != 0;
            });
        QVERIFY(byHelpers > 0);
    }
};

VEBRIN_TEST(TestStripWorkers)
#include "strip_workers_test.moc"
