// The credits, gifts and grants of the core socket, and the queue that plays credits one at a
// time: repeats left out, nothing in the background, a hold that lets the playing strike end but
// starts no new one, and the wait for an empty queue.
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/sparks/sparks_credits.h"
#include "test_registry.h"

using testsupport::await;

namespace {

// Parses an event from text, passed on as UTF-8, in place of one received from the socket.
Json frame(const QString &text)
{
    return Json::parse(text.toStdString());
}

// Builds a queueable credit without going through fromEvent(). Tests tell credits apart by id; the
// amount and the source are fillers.
SparksCredit credit(const QString &id, qint64 sparks = 10)
{
    SparksCredit c;
    c.sparks = sparks;
    c.id = id;
    c.source = QStringLiteral("pack");
    return c;
}

} // namespace

// Follows credits from the event through fromEvent() and add() to current(), which shows the one
// to play, and finish(), which makes room for the next. Gifts and grants bypass the queue: they
// are only parsed and turned into a message.
class TestSparksCelebrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void credits_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("firstSource");
        // The id alone decides: the second event is a repeat although its amount differs and it
        // names a top-up.
        QTest::newRow("the same id twice")
            << QStringList{R"({"sparks":5,"id":"a"})", R"({"sparks":7,"id":"a","topup_id":"t"})"} << 1 << "pack";
        // Without an id the top-up id serves to recognise a repeat.
        QTest::newRow("no id, the same top-up id")
            << QStringList{R"({"sparks":5,"topup_id":"t"})", R"({"sparks":5,"topup_id":"t"})"} << 1 << "pack";
        QTest::newRow("neither: both play") << QStringList{R"({"sparks":5})", R"({"sparks":5})"} << 2 << "pack";
        // 0.9 is cut to 0 and gives no credit. Its id must not be remembered as seen, or the 5
        // Sparks that follow under "a" would be dropped and the queue left empty.
        QTest::newRow("0.9 is nothing") << QStringList{R"({"sparks":0.9,"id":"a"})", R"({"sparks":5,"id":"a"})"} << 1
                                        << "pack";
        QTest::newRow("a quest") << QStringList{R"({"sparks":5,"source":"quest","quest":"q"})"} << 1 << "quest";
        // The source is matched with its case, and a value that is not known counts as "pack".
        QTest::newRow("Quest is a pack") << QStringList{R"({"sparks":5,"source":"Quest"})"} << 1 << "pack";
        // An id or pack flag of the wrong type is tolerated, whereas Sparks given as text make the
        // event fail in malformedCredits().
        QTest::newRow("numbers as text") << QStringList{R"({"sparks":5,"id":7,"pack":true})"} << 1 << "pack";
    }
    void credits()
    {
        QFETCH(QStringList, events);
        QFETCH(int, queued);
        QFETCH(QString, firstSource);
        SparksCelebrations queue;
        // An event worth nothing yields no credit and is passed over here; repeats are left to
        // add().
        for (const QString &e : events)
            if (const std::optional<SparksCredit> c = SparksCredit::fromEvent(frame(e)))
                queue.add(*c);
        QCOMPARE(queue.size(), qsizetype(queued));
        // Dereferencing is fine because each row leaves at least one credit queued and the queue
        // is neither held nor in the background.
        QCOMPARE(queue.current()->source, firstSource);
    }
    void malformedCredits_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("text Sparks") << R"({"sparks":"5"})";
        // 1e30 is far above the largest signed 64-bit value, about 9.2e18, so it cannot be
        // converted.
        QTest::newRow("beyond 64 bits") << R"({"sparks":1e30})";
        QTest::newRow("a list") << R"({"sparks":[1]})";
        QTest::newRow("gift amount as text") << R"({"amount":"5","server_id":"s"})";
        QTest::newRow("gift givers as text") << R"({"amount":5,"server_id":"s","givers":"2"})";
        QTest::newRow("grant note a number") << R"({"amount":5,"note":3})";
    }
    void malformedCredits()
    {
        QFETCH(QString, event);
        const Json e = frame(event);
        // A row is malformed for at least one of the three parsers, and the first to throw ends
        // the block.
        QVERIFY_THROWS_EXCEPTION(RecordParseError, {
            (void)SparksCredit::fromEvent(e);
            (void)SparksGift::fromEvent(e);
            (void)SparksGrant::fromEvent(e);
        });
    }

    // In the background a credit is still accepted, but current() stays empty until the foreground
    // returns, so nothing is lost.
    void backgroundWaits()
    {
        SparksCelebrations queue;
        queue.setForeground(false);
        queue.add(credit(QStringLiteral("a")));
        QVERIFY(!queue.current());
        queue.setForeground(true);
        QCOMPARE(queue.current()->id, QStringLiteral("a"));
    }

    void holding()
    {
        SparksCelebrations queue;
        int changes = 0;
        QObject owner;
        // The number passed to the listener is ignored; only how often it is called matters. The
        // owner is declared after the queue and so is destroyed before it.
        queue.changed().listen(&owner, [&](int) { ++changes; });
        queue.add(credit(QStringLiteral("a")));
        queue.hold();
        queue.hold();
        queue.add(credit(QStringLiteral("b")));
        QCOMPARE(queue.current()->id, QStringLiteral("a")); // the playing one may end
        // Ending "a" under the hold leaves "b" queued but not current.
        queue.finish(*queue.current());
        QVERIFY(!queue.current());
        queue.release();
        QVERIFY(!queue.current()); // two holds, one release
        queue.release();
        QCOMPARE(queue.current()->id, QStringLiteral("b"));
        queue.release(); // one too many does nothing
        QCOMPARE(queue.holdCount(), 0);
        // The second hold, the first release and the surplus release alter nothing a listener
        // could see, so they are not announced.
        QCOMPARE(changes, 5); // two adds, the first hold, the finish, the last release
    }

    // With no strike under way when the hold begins, a credit added later has to wait, unlike "a"
    // in holding().
    void holdWithNothingPlaying()
    {
        SparksCelebrations queue;
        queue.hold();
        queue.add(credit(QStringLiteral("a")));
        QVERIFY(!queue.current());
        queue.release();
        QVERIFY(queue.current());
    }

    void finishing()
    {
        SparksCelebrations queue;
        QObject owner;
        QList<QString> finished;
        queue.finished().listen(&owner, [&](const SparksCredit &c) { finished.push_back(c.id); });
        queue.add(credit(QStringLiteral("a")));
        queue.add(credit(QStringLiteral("b")));
        // finish() acts only on the head of the queue, so "b" stays in place behind "a".
        queue.finish(credit(QStringLiteral("b"))); // not the head
        QCOMPARE(queue.size(), 2);
        queue.finish(credit(QStringLiteral("a")));
        // By now "b" is the head. A late second end of "a" must neither remove it nor be announced
        // again.
        queue.finish(credit(QStringLiteral("a"))); // a strike that ends twice
        QCOMPARE(finished, QList<QString>{QStringLiteral("a")});
        // Of the three finish() calls only the one that removed a credit counts as a wallet
        // change.
        QCOMPARE(queue.walletChanges().value(), 1);
        // The id stays known after its credit has left the queue, so a repeated event cannot play
        // it again.
        QVERIFY(!queue.add(credit(QStringLiteral("a")))); // seen for good
    }

    void whenIdle()
    {
        SparksCelebrations queue;
        // The queue and the flag come in by reference and are used after the coroutine resumes, so
        // both must outlive the task. Here they are locals of the test.
        const auto waitFor = [](SparksCelebrations &q, bool &done) -> QCoro::Task<> {
            co_await q.whenIdle();
            done = true;
        };
        bool idleAtOnce = false;
        // A QCoro task starts running when it is called, so with an empty queue it reaches its end
        // before the call returns.
        auto atOnce = waitFor(queue, idleAtOnce);
        QVERIFY(idleAtOnce); // completed without a turn of the event loop
        await(std::move(atOnce));

        queue.add(credit(QStringLiteral("a")));
        queue.add(credit(QStringLiteral("b")));
        bool idle = false;
        auto waiting = waitFor(queue, idle);
        queue.hold(); // a hold does not matter to the wait
        queue.finish(*queue.current());
        // Gives a wait that was woken too early the chance to run and set the flag; without this
        // turn the next check could pass by accident.
        QCoreApplication::processEvents();
        QVERIFY(!idle);
        // Under the hold current() is empty once "a" has ended, so the release must come before
        // "b" can be taken and finished.
        queue.release();
        queue.finish(*queue.current());
        await(std::move(waiting));
        QVERIFY(idle);
    }

    void gifts_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message"); // empty: dropped
        QTest::newRow("one giver")
            << R"({"server_id":"s","server_name":"Den","from_name":"Ann","amount":10,"givers":1})"
            << "Ann sent 10 Sparks to Den";
        // The amount is cut from 10.8 to 10, and a missing count of givers is read as one.
        QTest::newRow("no givers counts one")
            << R"({"server_id":"s","server_name":"Den","from_name":"Ann","amount":10.8})"
            << "Ann sent 10 Sparks to Den";
        // With several givers the message gives their number, so no name is needed in the event.
        QTest::newRow("three givers") << R"({"server_id":"s","server_name":"Den","amount":30,"givers":3})"
                                      << "3 people sent 30 Sparks to Den";
        QTest::newRow("nothing given") << R"({"server_id":"s","amount":0})"
                                       << "";
        QTest::newRow("no server") << R"({"amount":5})"
                                   << "";
    }
    void gifts()
    {
        QFETCH(QString, event);
        QFETCH(QString, message);
        const std::optional<SparksGift> gift = SparksGift::fromEvent(frame(event));
        QCOMPARE(gift ? gift->message() : QString(), message);
    }

    void grants_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message");
        // The note is trimmed before it is put in quotes.
        QTest::newRow("with a note") << R"({"amount":100,"note":"  thanks  "})"
                                     << "You received 100 Sparks \"thanks\"";
        // A blank note leaves out the quotes altogether, and 20.5 is cut to 20.
        QTest::newRow("a blank note") << R"({"amount":20.5,"note":"  "})"
                                      << "You received 20 Sparks";
        QTest::newRow("zero") << R"({"amount":0})"
                              << "";
        QTest::newRow("negative") << R"({"amount":-4})"
                                  << "";
        // A grant whose amount is text is dropped without an exception, while a note of the wrong
        // type throws in malformedCredits().
        QTest::newRow("a text amount") << R"({"amount":"9"})"
                                       << "";
    }
    void grants()
    {
        QFETCH(QString, event);
        QFETCH(QString, message);
        const std::optional<SparksGrant> grant = SparksGrant::fromEvent(frame(event));
        QCOMPARE(grant ? grant->message() : QString(), message);
    }
};

VEBRIN_TEST(TestSparksCelebrations)
#include "sparks_celebrations_test.moc"
