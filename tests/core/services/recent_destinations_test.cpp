// Recent share destinations (per account, newest first, at most 50, unreadable entries skipped)
// and the pending share inbox.
#include <QtTest>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/services/messaging/recent_destinations.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

class TestRecentDestinations : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::optional<QString> user = QStringLiteral("u1");

    RecentDestinations make()
    {
        return RecentDestinations([this]() -> Preferences & { return *fx->prefs; }, [this] { return user; });
    }
    static QStringList keys(const QList<RecentDestination> &list)
    {
        QStringList out;
        for (const auto &d : list)
            out << d.key();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        testsupport::app().setClock([] { return qint64(1700000000000LL); });
        user = QStringLiteral("u1");
    }
    void cleanup()
    {
        testsupport::app().setClock({});
        fx.reset();
    }

    void quickRecordsAreAllKeptAndTheOldestDropsOut()
    {
        RecentDestinations recent = make();
        const qint64 t = testsupport::app().nowMs();
        // Two sends in a row, neither waited for: both are kept.
        recent.recordConversation("d1", t);
        recent.recordChannel("s1", "d1", t + 1); // the same id as a channel is another place
        QCOMPARE(keys(recent.load()), (QStringList{"c:s1:d1", "d:d1"}));
        recent.recordConversation("d1", t + 2); // again: moved to the front, one entry
        QCOMPARE(keys(recent.load()), (QStringList{"d:d1", "c:s1:d1"}));
        QCOMPARE(recent.load().front().timeMs, t + 2);
        for (int i = 0; i < 48; ++i)
            recent.recordChannel("s", QStringLiteral("c%1").arg(i), t + 10 + i);
        QCOMPARE(recent.load().size(), 50);
        QCOMPARE(recent.load().back().key(), QStringLiteral("c:s1:d1"));
        recent.recordChannel("s", "c48", t + 100); // the 51st place
        const auto list = recent.load();
        QCOMPARE(list.size(), 50);
        QCOMPARE(list.front().key(), QStringLiteral("c:s:c48"));
        QVERIFY(!keys(list).contains("c:s1:d1"));

        user = QStringLiteral("u2"); // each account has its own list
        QVERIFY(recent.load().isEmpty());
        user.reset();
        recent.recordConversation("x", t);
        QVERIFY(recent.load().isEmpty());
    }

    void storedEntries_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sorted newest first")
            << R"([{"k":"d","id":"a","t":1},{"k":"c","s":"s","id":"b","t":5}])" << QStringList{"c:s:b", "d:a"};
        QTest::newRow("time as text and channel without server skipped")
            << R"([{"k":"d","id":"a","t":"1"},{"k":"c","id":"b","t":2},{"k":"d","id":"c","t":3}])"
            << QStringList{"d:c"};
        QTest::newRow("unknown kind, id not text, not objects")
            << R"([{"k":"x","id":"a","t":1},{"k":"d","id":7,"t":1},3,null])" << QStringList{};
        QTest::newRow("not an array") << R"({"k":"d"})" << QStringList{};
        QTest::newRow("not JSON") << "[{" << QStringList{};
    }
    void storedEntries()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QVERIFY(fx->prefs->setValue("recent_destinations.u1", Json(stored)));
        QCOMPARE(keys(make().load()), expected);
    }

    void pendingShareIgnoresEmptyContent()
    {
        PendingShareInbox inbox;
        int heard = 0;
        QObject owner;
        inbox.current().listen(&owner, [&heard](const std::optional<PendingShare> &) { ++heard; });
        inbox.set(PendingShare{});
        QCOMPARE(heard, 0);
        inbox.set(PendingShare{QStringLiteral("look"), {}, true});
        QCOMPARE(heard, 1);
        QCOMPARE(inbox.current().value()->text, QStringLiteral("look"));
        inbox.clear();
        QCOMPARE(heard, 2);
        QVERIFY(!inbox.current().value());
    }
};

VEBRIN_TEST(TestRecentDestinations)
#include "recent_destinations_test.moc"
