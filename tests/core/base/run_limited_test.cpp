// async::runLimited: at most N tasks at a time, all waited for, the first failure rethrown last.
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
};

VEBRIN_TEST(TestRunLimited)
#include "run_limited_test.moc"
