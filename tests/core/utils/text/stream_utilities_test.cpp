// Imported-history marks, identity-keeping snapshots, debounced saves and composite subscriptions.
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/utils/text/autosave.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/imported_history.h"
#include "core/utils/text/stable_snapshot.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;

// Tests four small helpers: recognising imported messages, reusing an equal earlier snapshot,
// delaying saves, and steering several subscriptions as one. The autosave tests run on manual
// timers that fire when told to, so no real time passes. The composite tests push values through
// broadcasts and run the event loop before looking at what was heard. Pausing holds values back,
// resuming hands them over, and cancelling ends delivery and completes the futures.
class TestStreamUtilities : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void importedHistory_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("imported");
        QTest::newRow("persona with time") << R"({"persona":{"sent_at":"2020-01-01T00:00:00Z"}})" << true;
        QTest::newRow("empty time") << R"({"persona":{"sent_at":""}})" << false;
        QTest::newRow("time not a text") << R"({"persona":{"sent_at":5}})" << false;
        QTest::newRow("persona not a map") << R"({"persona":"x"})" << false;
        QTest::newRow("no persona") << R"({"content":"hi"})" << false;
        // A top-level array has no keys to look up, so the check must answer false for it instead
        // of failing on the access.
        QTest::newRow("not a map") << R"([1,2])" << false;
        QTest::newRow("null") << "null" << false;
    }

    void importedHistory()
    {
        QFETCH(QString, json);
        QFETCH(bool, imported);
        QCOMPARE(messages::isImportedHistory(Json::parse(json.toStdString())), imported);
    }

    void snapshotsKeepIdentity()
    {
        using Names = QSet<QString>;
        using Colours = QHash<QString, int>;
        auto previousSet = std::make_shared<const Names>(Names{"a", "b"});
        auto equalSet = std::make_shared<const Names>(Names{"b", "a"});
        auto otherSet = std::make_shared<const Names>(Names{"a"});
        // Raw pointers are compared, not contents: an equal set must come back as the earlier
        // object, so that code comparing pointers sees no change. Insertion order plays no part in
        // equality.
        QCOMPARE(snapshot::keepSetWhileEqual(previousSet, equalSet).get(), previousSet.get());
        QCOMPARE(snapshot::keepSetWhileEqual(previousSet, otherSet).get(), otherSet.get());
        // With no earlier snapshot the new one is returned. The element type is spelled out
        // because it cannot be deduced from nullptr.
        QCOMPARE(snapshot::keepSetWhileEqual<QString>(nullptr, equalSet).get(), equalSet.get());

        auto previousMap = std::make_shared<const Colours>(Colours{{"a", 1}, {"b", 2}});
        auto equalMap = std::make_shared<const Colours>(Colours{{"b", 2}, {"a", 1}});
        auto changedValue = std::make_shared<const Colours>(Colours{{"a", 1}, {"b", 3}});
        QCOMPARE(snapshot::keepMapWhileEqual(previousMap, equalMap).get(), previousMap.get());
        // The keys are the same and just b went from 2 to 3, so values have to be compared as well
        // as keys.
        QCOMPARE(snapshot::keepMapWhileEqual(previousMap, changedValue).get(), changedValue.get());
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        QCOMPARE((snapshot::keepMapWhileEqual<QString, int>(nullptr, equalMap).get()), equalMap.get());
    }

    void autosaveRunsOnlyTheLastAction()
    {
        testsupport::ManualTimers timers;
        Autosave save(timers, 1500ms);
        QStringList ran;
        save.schedule([&] { ran.append("first"); });
        save.schedule([&] { ran.append("second"); });
        QVERIFY(save.isArmed());
        QCOMPARE(timers.activeCount(), 1);
        // Two starts but one active timer: the second schedule dropped the first timer and began
        // the full 1500 ms again.
        QCOMPARE(timers.started(), (std::vector<std::chrono::milliseconds>{1500ms, 1500ms}));
        QVERIFY(timers.fireNext());
        QCOMPARE(ran, QStringList{"second"});
        QVERIFY(!save.isArmed());
        // The timer does not repeat; after it has fired, nothing is left until the next schedule.
        QVERIFY(!timers.fireNext());
    }

    void autosaveFlushRunsAtOnce()
    {
        testsupport::ManualTimers timers;
        // The counter and the timers are declared outside the inner block because they are
        // inspected after the autosave is gone.
        int runs = 0;
        {
            Autosave save(timers, 1s);
            save.flush(); // idle: nothing to run
            save.schedule([&] { ++runs; });
            save.flush();
            QCOMPARE(runs, 1);
            // Flushing also stops the timer; left running, it could run the same action a second
            // time.
            QCOMPARE(timers.activeCount(), 0);
            save.schedule([&] { ++runs; });
        }
        // Destroyed while armed: the pending action is dropped, the timer with it.
        QCOMPARE(timers.activeCount(), 0);
        QCOMPARE(runs, 1);
    }

    void compositePausesResumesAndCancels()
    {
        QObject owner;
        reactive::Broadcast<int> numbers;
        reactive::Broadcast<QString> words;
        QStringList heard;
        std::vector<std::unique_ptr<EventSubscription>> subs;
        subs.push_back(std::make_unique<BroadcastSubscription<int>>(
            numbers, &owner, [&](const int &n) { heard.append(QString::number(n)); }));
        subs.push_back(std::make_unique<BroadcastSubscription<QString>>(words, &owner,
                                                                        [&](const QString &w) { heard.append(w); }));
        // The composite takes over the subscriptions, so from here on they are controlled through
        // it alone.
        CompositeStreamSubscription composite(std::move(subs));

        numbers.add(1);
        QCoreApplication::processEvents();
        QCOMPARE(heard, QStringList{"1"});

        composite.pause();
        QVERIFY(composite.isPaused());
        numbers.add(2);
        words.add("two");
        numbers.add(3);
        // Running the event loop while paused shows that the values are really held back and not
        // merely waiting for delivery.
        QCoreApplication::processEvents();
        QCOMPARE(heard, QStringList{"1"});
        composite.resume();
        QVERIFY(!composite.isPaused());
        // "two" was added between 2 and 3 but comes last: each subscription keeps its own backlog,
        // and they are replayed in list order. The event loop is not run after resume, so the
        // replay happens inside that call.
        QCOMPARE(heard, (QStringList{"1", "2", "3", "two"}));

        auto done = composite.asFuture(QVariant(QStringLiteral("first")));
        auto done2 = composite.asFuture(QVariant(42));
        testsupport::await(composite.cancel());
        // Both futures end with 42: the value given in the later asFuture call replaces the
        // earlier one, even for the future handed out first.
        QCOMPARE(testsupport::await(std::move(done2)), QVariant(42));
        QCOMPARE(testsupport::await(std::move(done)), QVariant(42));
        numbers.add(4);
        QCoreApplication::processEvents();
        // Still "1", "2", "3" and "two": the 4 added after cancel never arrives.
        QCOMPARE(heard.size(), 4);
    }

    void compositeResumesOnSignal()
    {
        QObject owner;
        reactive::Broadcast<int> numbers;
        QList<int> heard;
        std::vector<std::unique_ptr<EventSubscription>> subs;
        subs.push_back(
            std::make_unique<BroadcastSubscription<int>>(numbers, &owner, [&](const int &n) { heard.append(n); }));
        CompositeStreamSubscription composite(std::move(subs));

        auto gate = std::make_shared<async::CompletionSignal>();
        // Given something to wait for, pause needs no matching resume call; completing the gate
        // lifts it.
        composite.pause(gate->wait());
        numbers.add(7);
        QCoreApplication::processEvents();
        QVERIFY(heard.isEmpty());
        gate->complete();
        // Polls while events run, since the resume need not have happened by the time complete()
        // returns. The held 7 must arrive exactly once.
        QTRY_COMPARE(heard, QList<int>{7});
        QVERIFY(!composite.isPaused());
    }
};
VEBRIN_TEST(TestStreamUtilities)

#include "stream_utilities_test.moc"
