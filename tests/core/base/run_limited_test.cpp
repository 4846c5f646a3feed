// async::runLimited: at most N tasks at a time, all waited for, the first failure rethrown last;
// async::runInBatches: whole batches, one after the other.
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "test_registry.h"

namespace {
// A task that waits until the test releases it.
QCoro::Task<> gated(async::CompletionSignal *gate, int *running, int *peak, int *done, bool fail)
{
    ++*running;
    *peak = std::max(*peak, *running);
    co_await gate->wait();
    --*running;
    ++*done;
    if (fail)
        throw std::runtime_error("job failed");
}
} // namespace

class TestRunLimited : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void limits_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("peak");
        QTest::newRow("eight of twenty") << 20 << 8 << 8;
        QTest::newRow("fewer jobs than the limit") << 3 << 8 << 3;
        QTest::newRow("limit below one runs one") << 4 << 0 << 1;
        QTest::newRow("none") << 0 << 8 << 0;
    }
    void limits()
    {
        QFETCH(int, jobs);
        QFETCH(int, limit);
        QFETCH(int, peak);
        std::vector<std::unique_ptr<async::CompletionSignal>> gates;
        int running = 0, seenPeak = 0, done = 0;
        std::vector<std::function<QCoro::Task<>()>> list;
        for (int i = 0; i < jobs; ++i) {
            gates.push_back(std::make_unique<async::CompletionSignal>());
            auto *gate = gates.back().get();
            list.emplace_back(
                [gate, &running, &seenPeak, &done, i] { return gated(gate, &running, &seenPeak, &done, i == 1); });
        }
        bool finished = false;
        std::exception_ptr error;
        auto all = [](std::vector<std::function<QCoro::Task<>()>> l, int n, bool *f,
                      std::exception_ptr *e) -> QCoro::Task<> {
            try {
                co_await async::runLimited(std::move(l), n);
            } catch (...) {
                *e = std::current_exception();
            }
            *f = true;
        }(std::move(list), limit, &finished, &error);
        // Release in reverse order: a free place is taken by the next job in the list.
        for (int i = jobs - 1; i >= 0; --i) {
            QVERIFY(!finished);
            QVERIFY(running <= std::max(limit, 1));
            gates[std::size_t(i)]->complete();
            QCoreApplication::processEvents();
        }
        for (auto &gate : gates)
            gate->complete();
        testsupport::await(std::move(all));
        QVERIFY(finished);
        QCOMPARE(done, jobs);
        QCOMPARE(seenPeak, peak);
        QCOMPARE(bool(error), jobs > 1); // the second job failed; the others still ran
    }

    // Ten jobs in batches of four start as 4, 4, 2: a batch starts only once every job of the
    // previous one ended, whatever order they end in; `proceed` stops the run between batches.
    void batches_data()
    {
        QTest::addColumn<int>("stopBefore"); // batch index where proceed answers false; -1: never
        QTest::addColumn<QList<int>>("started");
        QTest::newRow("all three") << -1 << QList<int>{4, 8, 10};
        QTest::newRow("stopped before the third") << 2 << QList<int>{4, 8, 8};
    }
    void batches()
    {
        QFETCH(int, stopBefore);
        QFETCH(QList<int>, started);
        std::vector<std::unique_ptr<async::CompletionSignal>> gates;
        int running = 0, peak = 0, done = 0, asked = 0;
        std::vector<std::function<QCoro::Task<>()>> list;
        for (int i = 0; i < 10; ++i) {
            gates.push_back(std::make_unique<async::CompletionSignal>());
            auto *gate = gates.back().get();
            list.emplace_back([gate, &running, &peak, &done] { return gated(gate, &running, &peak, &done, false); });
        }
        bool finished = false;
        auto all = [](std::vector<std::function<QCoro::Task<>()>> l, std::function<bool()> proceed,
                      bool *f) -> QCoro::Task<> {
            co_await async::runInBatches(std::move(l), 4, std::move(proceed));
            *f = true;
        }(std::move(list), [&asked, stopBefore] { return asked++ != stopBefore; }, &finished);
        QCoreApplication::processEvents();
        for (int batch = 0; batch < 3 && !finished; ++batch) {
            QCOMPARE(running + done, started[batch]);
            // Releasing all but the first job of the batch starts nothing new.
            const int first = batch * 4;
            const int end = std::min(first + 4, 10);
            for (int i = end - 1; i > first; --i)
                gates[std::size_t(i)]->complete();
            QCoreApplication::processEvents();
            QCOMPARE(running + done, started[batch]);
            gates[std::size_t(first)]->complete();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        testsupport::await(std::move(all));
        QVERIFY(finished);
        QCOMPARE(done, started.last());
        QCOMPARE(peak, 4);
    }
};

VEBRIN_TEST(TestRunLimited)
#include "run_limited_test.moc"
