// Optimistic changes: a taken change stays, a refused one is rolled back, and a refusal that comes
// back while a newer change of the same key stands (or after the ledger was outdated) leaves the
// newer state alone, unless the newer change is refused too. Each row is a script of changes and
// answers over a small keyed store.
#include <QtTest>

#include <memory>
#include <vector>

#include "await.h"
#include "core/base/async.h"
#include "core/base/optimistic.h"
#include "test_registry.h"

namespace {

// The answer of one request, given when the script says so.
struct Gate
{
    async::CompletionSignal signal;
    bool ok = false;
};

QCoro::Task<bool> answerOf(std::shared_ptr<Gate> gate)
{
    co_await gate->signal.wait();
    co_return gate->ok;
}

QString nameOf(optimistic::Outcome outcome)
{
    switch (outcome) {
    case optimistic::Outcome::kept:
        return QStringLiteral("kept");
    case optimistic::Outcome::rolledBack:
        return QStringLiteral("rolledBack");
    case optimistic::Outcome::overtaken:
        return QStringLiteral("overtaken");
    case optimistic::Outcome::ownerGone:
        return QStringLiteral("ownerGone");
    }
    return {};
}

using Settled = optimistic::Settled<bool, QString>;

QCoro::Task<> collect(QCoro::Task<Settled> change, std::shared_ptr<QString> outcome)
{
    const Settled settled = co_await std::move(change);
    *outcome = nameOf(settled.outcome);
}

// What a view would show: one value per key (0 when unset).
class Store : public QObject
{
public:
    QHash<QString, int> values;
    optimistic::Ledger<QString> ledger;
    int rollBacks = 0;

    QCoro::Task<Settled> set(QString key, int value, std::shared_ptr<Gate> gate)
    {
        const int before = values.value(key);
        return optimistic::change<bool>(this, ledger, key,
                                        {
                                            .apply = [this, key, value] { values.insert(key, value); },
                                            .send = [gate] { return answerOf(gate); },
                                            .refused = [](const bool &ok) { return !ok; },
                                            .rollBack =
                                                [this, key, before] {
                                                    ++rollBacks;
                                                    values.insert(key, before);
                                                },
                                        });
    }

    QString shown() const
    {
        QStringList keys = values.keys();
        keys.sort();
        QStringList out;
        for (const QString &k : keys)
            out << k + QLatin1Char('=') + QString::number(values.value(k));
        return out.join(QLatin1Char(','));
    }
};

} // namespace

class TestOptimisticChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Script steps: "set KEY VALUE" starts a change (numbered from 0), "ok N" / "refuse N" answers
    // change N, "reset" outdates every change under way and empties the store.
    void changes_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("rollBacks");
        QTest::newRow("taken: the change stays") << QStringList{"set a 1", "ok 0"} << "a=1" << QStringList{"kept"} << 0;
        QTest::newRow("refused: the old value is back")
            << QStringList{"set a 1", "refuse 0"} << "a=0" << QStringList{"rolledBack"} << 1;
        QTest::newRow("an older refusal while a newer change is under way leaves it")
            << QStringList{"set a 1", "set a 2", "refuse 0", "ok 1"} << "a=2" << QStringList{"overtaken", "kept"}
            << 0;
        QTest::newRow("an older refusal after the newer one was taken leaves it")
            << QStringList{"set a 1", "set a 2", "ok 1", "refuse 0"} << "a=2" << QStringList{"overtaken", "kept"}
            << 0;
        QTest::newRow("a newer refusal goes back to the older change the server took")
            << QStringList{"set a 1", "set a 2", "ok 0", "refuse 1"} << "a=1" << QStringList{"kept", "rolledBack"}
            << 1;
        QTest::newRow("a newer refusal, then the older change taken")
            << QStringList{"set a 1", "set a 2", "refuse 1", "ok 0"} << "a=1" << QStringList{"kept", "rolledBack"}
            << 1;
        QTest::newRow("both refused, the older first: both undone once the newer is")
            << QStringList{"set a 1", "set a 2", "refuse 0", "refuse 1"} << "a=0"
            << QStringList{"overtaken", "rolledBack"} << 2;
        QTest::newRow("both refused, the newer first")
            << QStringList{"set a 1", "set a 2", "refuse 1", "refuse 0"} << "a=0"
            << QStringList{"rolledBack", "rolledBack"} << 2;
        QTest::newRow("the first of three refused last: the last stays")
            << QStringList{"set a 1", "set a 2", "set a 3", "ok 1", "ok 2", "refuse 0"} << "a=3"
            << QStringList{"overtaken", "kept", "kept"} << 0;
        QTest::newRow("a change of another key does not stop a rollback")
            << QStringList{"set a 1", "set b 5", "refuse 0", "ok 1"} << "a=0,b=5"
            << QStringList{"rolledBack", "kept"} << 1;
        QTest::newRow("a refusal after a reset puts nothing back")
            << QStringList{"set a 1", "reset", "refuse 0"} << "" << QStringList{"overtaken"} << 0;
        QTest::newRow("a change after a reset rolls back as usual")
            << QStringList{"set a 1", "reset", "set a 3", "refuse 1", "refuse 0"} << "a=0"
            << QStringList{"overtaken", "rolledBack"} << 1;
    }
    void changes()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, shown);
        QFETCH(QStringList, outcomes);
        QFETCH(int, rollBacks);

        Store store;
        std::vector<std::shared_ptr<Gate>> gates;
        std::vector<std::shared_ptr<QString>> ended;
        for (const QString &step : script) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("set")) {
                auto gate = std::make_shared<Gate>();
                auto outcome = std::make_shared<QString>();
                gates.push_back(gate);
                ended.push_back(outcome);
                const int value = words[2].toInt();
                async::detach(&store, collect(store.set(words[1], value, gate), outcome), "change");
                QCOMPARE(store.values.value(words[1]), value); // shown at once
            } else if (words[0] == QLatin1String("reset")) {
                store.ledger.outdateAll();
                store.values.clear();
            } else {
                const auto &gate = gates.at(words[1].toUInt());
                gate->ok = words[0] == QLatin1String("ok");
                gate->signal.complete();
                testsupport::deliverQueued();
                QVERIFY2(!ended.at(words[1].toUInt())->isEmpty(), qPrintable(step + " did not end its change"));
            }
        }
        QCOMPARE(store.shown(), shown);
        QStringList got;
        for (const auto &outcome : ended)
            got << *outcome;
        QCOMPARE(got, outcomes);
        QCOMPARE(store.rollBacks, rollBacks);
    }

    // The owner dies while the request is under way: nothing is rolled back into freed memory.
    void ownerGoneTouchesNothing()
    {
        auto store = std::make_unique<Store>();
        auto gate = std::make_shared<Gate>();
        auto outcome = std::make_shared<QString>();
        int touched = 0;
        QObject keeper;
        auto change = optimistic::change<bool>(store.get(), store->ledger, QStringLiteral("a"),
                                               {
                                                   .apply = [&touched] { ++touched; },
                                                   .send = [gate] { return answerOf(gate); },
                                                   .refused = [](const bool &ok) { return !ok; },
                                                   .rollBack = [&touched] { ++touched; },
                                               });
        async::detach(&keeper, collect(std::move(change), outcome), "change");
        QCOMPARE(touched, 1);
        store.reset();
        gate->ok = false;
        gate->signal.complete();
        testsupport::deliverQueued();
        QCOMPARE(*outcome, QStringLiteral("ownerGone"));
        QCOMPARE(touched, 1);
    }
};

VEBRIN_TEST(TestOptimisticChange)
#include "optimistic_test.moc"
