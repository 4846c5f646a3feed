// Owner-bound tasks: a task detached with an owner that dies while the task is suspended neither
// writes to the owner nor reports its failure; with the owner alive both happen as usual.
#include <QtTest>

#include "core/base/async.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Suspends until the timer source fires the timer it started.
QCoro::Task<> timerTick()
{
    auto signal = std::make_shared<async::CompletionSignal>();
    testsupport::app().timers().start(signal.get(), std::chrono::seconds(1), [signal] { signal->complete(); });
    co_await signal->wait();
}

class Holder : public QObject
{
public:
    int value = 0;
    int *resumed = nullptr;

    // Writes a member after the await, guarded; fails when `fail`.
    QCoro::Task<> work(bool fail)
    {
        async::OwnerGuard guard(this);
        int *counter = resumed;
        co_await timerTick();
        ++*counter;
        if (fail)
            throw std::runtime_error("work failed");
        if (!guard)
            co_return;
        value = 42;
    }
};

} // namespace

class TestOwnerBoundTask : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    QStringList reported;

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        reported.clear();
        async::setErrorHandler([this](const QString &where, const QString &what) { reported << where + ": " + what; });
    }
    void cleanup()
    {
        async::setErrorHandler({});
        fx.reset();
    }

    void ownerGoneWhileSuspended_data()
    {
        QTest::addColumn<bool>("deleteOwner");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("expectedValue"); // -1: the owner is gone
        QTest::addColumn<QStringList>("expectedReports");
        QTest::newRow("owner alive, success") << false << false << 42 << QStringList();
        QTest::newRow("owner alive, failure") << false << true << 0 << QStringList{QStringLiteral("holder work: work failed")};
        QTest::newRow("owner gone, success") << true << false << -1 << QStringList();
        QTest::newRow("owner gone, failure") << true << true << -1 << QStringList();
    }
    void ownerGoneWhileSuspended()
    {
        QFETCH(bool, deleteOwner);
        QFETCH(bool, fail);
        QFETCH(int, expectedValue);
        QFETCH(QStringList, expectedReports);

        int resumed = 0;
        auto holder = std::make_unique<Holder>();
        holder->resumed = &resumed;
        async::detach(holder.get(), holder->work(fail), "holder work");
        QCOMPARE(fx->timers->activeCount(), 1);
        if (deleteOwner)
            holder.reset();

        QVERIFY(fx->timers->fireNext());
        QTRY_COMPARE(resumed, 1); // the frame did resume: only its effects are dropped
        QTRY_COMPARE(reported, expectedReports);
        if (expectedValue >= 0)
            QCOMPARE(holder->value, expectedValue);
    }

    // The unbound form still reports a failure whatever happened around it.
    void unboundTaskStillReports()
    {
        int resumed = 0;
        auto holder = std::make_unique<Holder>();
        holder->resumed = &resumed;
        async::detach(holder->work(true), "unbound work");
        holder.reset();
        QVERIFY(fx->timers->fireNext());
        QTRY_COMPARE(resumed, 1);
        QTRY_COMPARE(reported, QStringList{QStringLiteral("unbound work: work failed")});
    }
};

VEBRIN_TEST(TestOwnerBoundTask)
#include "owner_bound_task_test.moc"
