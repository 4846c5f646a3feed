// The signal that a server's view is ready: a mark made shortly before a wait ends it at once
// (and is used up), an older one does not, a wait gives up after its limit without failing, and a
// mark for another server never ends it.
#include <QCoreApplication>
#include <QtTest>

#include <memory>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/servers/server_entry.h"
#include "manual_timers.h"
#include "test_registry.h"

using servers::ServerEntry;

namespace {

QCoro::Task<> waitInto(ServerEntry &entry, QString id, std::shared_ptr<int> ended)
{
    auto waiting = entry.waitReady(std::move(id));
    co_await std::move(waiting);
    ++*ended;
}

} // namespace

class TestServerEntry : public QObject
{
    Q_OBJECT

    qint64 m_now = 1'000'000;
    std::unique_ptr<testsupport::ManualTimers> m_timers;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ServerEntry> m_entry;

    // A completed wait resumes its waiters from the event loop.
    static void settle() { QCoreApplication::processEvents(); }
    void mark(const QString &id)
    {
        m_entry->markReady(id);
        settle();
    }

    std::shared_ptr<int> startWait(const QString &id)
    {
        auto ended = std::make_shared<int>(0);
        async::detach(waitInto(*m_entry, id, ended), "test wait");
        return ended;
    }

private Q_SLOTS:
    void init()
    {
        m_timers = std::make_unique<testsupport::ManualTimers>();
        m_clock = std::make_unique<Clock>([this] { return m_now; });
        m_entry = std::make_unique<ServerEntry>(*m_clock, [this]() -> TimerSource & { return *m_timers; });
    }
    void cleanup()
    {
        m_entry.reset();
        m_clock.reset();
        m_timers.reset();
    }

    // A mark that nobody waited for, made `ago` ms before the wait for `waitFor`.
    void markBeforeTheWait_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<int>("ago");
        QTest::addColumn<QString>("waitFor");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("1.5 s old") << "s1" << 1500 << "s1" << true;
        QTest::newRow("just under 2 s") << "s1" << 1999 << "s1" << true;
        QTest::newRow("2 s exactly") << "s1" << 2000 << "s1" << false;
        QTest::newRow("2.5 s old") << "s1" << 2500 << "s1" << false;
        QTest::newRow("another server") << "s2" << 100 << "s1" << false;
    }
    void markBeforeTheWait()
    {
        QFETCH(QString, marked);
        QFETCH(int, ago);
        QFETCH(QString, waitFor);
        QFETCH(bool, atOnce);
        mark(marked);
        m_now += ago;
        const auto ended = startWait(waitFor);
        QCOMPARE(*ended, atOnce ? 1 : 0);
        QCOMPARE(m_entry->isWaiting(waitFor), !atOnce);
        if (atOnce) {
            // The mark is used up: the next wait waits.
            QVERIFY(!m_entry->markedServer());
            const auto second = startWait(waitFor);
            QCOMPARE(*second, 0);
            QVERIFY(m_entry->isWaiting(waitFor));
            mark(waitFor);
            QCOMPARE(*second, 1);
        } else {
            // Only a new signal for the server, or the limit, ends it.
            mark(QStringLiteral("other"));
            QCOMPARE(*ended, 0);
            mark(waitFor);
            QCOMPARE(*ended, 1);
            QVERIFY(!m_entry->isWaiting(waitFor));
            // A signal that ended a wait is not kept.
            QCOMPARE(m_entry->markedServer(), std::optional<QString>(QStringLiteral("other")));
        }
    }

    // No signal: the wait ends at its limit without failing; two waits share the one limit; a
    // signal after that is kept as the last mark.
    void waitGivesUpAtItsLimit()
    {
        const auto first = startWait(QStringLiteral("s1"));
        const auto second = startWait(QStringLiteral("s1"));
        QCOMPARE(m_timers->activeCount(ServerEntry::kWaitLimit), 1);
        QCOMPARE(*first + *second, 0);
        QVERIFY(m_timers->fire(ServerEntry::kWaitLimit));
        settle();
        QCOMPARE(*first, 1);
        QCOMPARE(*second, 1);
        QVERIFY(!m_entry->isWaiting(QStringLiteral("s1")));
        mark(QStringLiteral("s1"));
        QCOMPARE(m_entry->markedServer(), std::optional<QString>(QStringLiteral("s1")));
        m_now += 8000;
        const auto late = startWait(QStringLiteral("s1"));
        QCOMPARE(*late, 0); // the mark is 8 s old
        // An entry that goes ends the waits it still holds.
        m_entry.reset();
        settle();
        QCOMPARE(*late, 1);
    }

    // A signal ends the wait before its limit, and the limit then does nothing.
    void signalEndsTheWaitBeforeTheLimit()
    {
        const auto ended = startWait(QStringLiteral("s1"));
        m_now += 3000;
        mark(QStringLiteral("s1"));
        QCOMPARE(*ended, 1);
        QCOMPARE(m_timers->activeCount(ServerEntry::kWaitLimit), 0);
        QVERIFY(!m_entry->markedServer());
    }
};

VEBRIN_TEST(TestServerEntry)
#include "server_entry_test.moc"
