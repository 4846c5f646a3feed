// The page bridge: what a drain hands over becomes a message or nothing, page events keep to
// plain names and flat properties, and one turn's posts reach the page in one evaluation.
#include <QtTest>

#include "core/activities/activity_protocol.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace activities;

// Checks the pure functions between page and program in both directions, then the batcher that
// joins outgoing posts. Inbound, a drain is parsed into elements, each decoded into a message, and
// an "event" message may become a tracked event; bad input at any of these steps gives an empty
// result. Outbound, payloads are quoted into a script, and posts of one turn are gathered behind a
// zero-delay timer that the tests fire by hand.
class TestActivityProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data()
    {
        QTest::addColumn<bool>("asText"); // posted as a text (as pages do) or drained as a value
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("taken");
        QTest::newRow("text of an object") << true << R"({"t":"ready"})" << true;
        QTest::newRow("object itself") << false << R"({"t":"x","name":"a"})" << true;
        QTest::newRow("t a number") << true << R"({"t":3})" << false;
        QTest::newRow("no t") << true << R"({"name":"a"})" << false;
        // This is what JavaScript gives when an object is turned into text without JSON.stringify.
        QTest::newRow("String of a script object") << true << "[object Object]" << false;
        QTest::newRow("text of a list") << true << R"([{"t":"ready"}])" << false;
        QTest::newRow("a number") << false << "5" << false;
    }
    void decodes()
    {
        QFETCH(bool, asText);
        QFETCH(QString, body);
        QFETCH(bool, taken);
        // As text, the body becomes a JSON string that the decoder must parse itself; otherwise it
        // is parsed here and handed over as a value.
        const Json raw = asText ? Json(body.toStdString()) : *json::parse(body.toUtf8());
        QCOMPARE(decodeActivityMessage(raw).has_value(), taken);
    }

    void drains()
    {
        // The web view hands the expression's text back JSON-encoded once more.
        const QString once = json::dumpText(Json::array({R"({"t":"ready"})", Json{{"t", "x"}, {"name", "a"}}}));
        // The list mixes a text element with an object element, and both count. The next check
        // wraps the same text once more and must give the same two.
        QCOMPARE(parseActivityDrain(once).size(), std::size_t(2));
        QCOMPARE(parseActivityDrain(json::dumpText(Json(once.toStdString()))).size(), std::size_t(2));
        QVERIFY(parseActivityDrain(QStringLiteral("{}")).empty());
        QVERIFY(parseActivityDrain(QStringLiteral("not json")).empty());

        // An element past 600 KiB goes, its neighbours stay; a drain past 4 MiB goes whole.
        const std::string big(kActivityMaxElementBytes + 1, 'a');
        const Json withBig = Json::array({"{\"t\":\"ready\"}", big});
        const auto kept = parseActivityDrain(json::dumpText(withBig));
        QCOMPARE(kept.size(), std::size_t(1));
        Json huge = Json::array();
        // Each text is 10 bytes under the element limit, so none is refused for its own size.
        // Together 8 * 614390 = 4915120 bytes exceed the 4194304 of the whole drain.
        for (int i = 0; i < 8; ++i)
            huge.push_back(std::string(kActivityMaxElementBytes - 10, 'b'));
        QVERIFY(parseActivityDrain(json::dumpText(huge)).empty());
    }

    void events_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name"); // empty: not captured
        QTest::addColumn<int>("props");
        QTest::newRow("plain, no props") << R"({"t":"event","name":"move"})"
                                         << "chess_move" << 0;
        // A name that already carries the prefix does not get it twice.
        QTest::newRow("already prefixed") << R"({"t":"event","name":"chess_mate","props":{"n":3}})"
                                          << "chess_mate" << 1;
        // Props that are no object are ignored and the event survives, whereas a nested value
        // inside an object, as in the last row, refuses the whole event.
        QTest::newRow("props not an object") << R"({"t":"event","name":"move","props":[1]})"
                                             << "chess_move" << 0;
        QTest::newRow("name not text") << R"({"t":"event","name":7})"
                                       << "" << 0;
        QTest::newRow("upper case") << R"({"t":"event","name":"Move"})"
                                    << "" << 0;
        QTest::newRow("name too long") << QString(R"({"t":"event","name":"%1"})").arg(QString(65, 'a')) << "" << 0;
        QTest::newRow("nested prop") << R"({"t":"event","name":"move","props":{"a":{"b":1}}})"
                                     << "" << 0;
    }
    void events()
    {
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(int, props);
        const auto event = activityEvent(QStringLiteral("chess"), *json::parse(message.toUtf8()));
        // A refused event is compared as an empty name. Its props are not checked, so the 0 in
        // those rows has no effect.
        QCOMPARE(event ? event->name : QString(), name);
        if (event)
            QCOMPARE(int(event->props.size()), props);
    }

    void seventeen_props_refused()
    {
        Json props = Json::object();
        for (int i = 0; i < 17; ++i)
            props["p" + std::to_string(i)] = i;
        QVERIFY(!activityEvent(QStringLiteral("chess"), Json{{"t", "event"}, {"name", "a"}, {"props", props}}));
        // Removing one leaves 16, which is accepted, so the refusal above is due to the count
        // alone.
        props.erase("p0");
        QVERIFY(activityEvent(QStringLiteral("chess"), Json{{"t", "event"}, {"name", "a"}, {"props", props}}));
    }

    void receive_script_quotes_the_payload()
    {
        // Quotes, backslashes and a closing script tag stay inside one string literal.
        const QString payload = QStringLiteral("{\"t\":\"x\",\"s\":\"a\\\"b</script>\"}");
        const QString script = activityReceiveScript(payload);
        // The check before the call keeps the script from throwing on a page that has not defined
        // the function yet.
        const QString head = QStringLiteral("window.vebrinActivityReceive && window.vebrinActivityReceive(");
        QVERIFY(script.startsWith(head));
        QVERIFY(script.endsWith(QStringLiteral(");")));
        // Cuts off the head and the two closing characters ");", leaving just the argument.
        // Reading it back as JSON must return the payload unchanged.
        const auto literal = json::parse(script.mid(head.size(), script.size() - head.size() - 2).toUtf8());
        QVERIFY(literal && literal->is_string());
        QCOMPARE(QString::fromStdString(literal->get<std::string>()), payload);
    }

    void batches_one_turn()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        ActivityFrameBatcher batcher(timers, [&](const QString &p) { sent << p; });
        batcher.add(QStringLiteral(R"({"t":"a"})"));
        batcher.add(QStringLiteral(R"({"t":"b"})"));
        QVERIFY(sent.isEmpty());
        // Two posts share one timer; a second timer would mean a second evaluation.
        QCOMPARE(timers.activeCount(std::chrono::milliseconds(0)), 1);
        QVERIFY(timers.fire(std::chrono::milliseconds(0)));
        // Several posts go out as a JSON list, but a single one, as below, goes out bare. The
        // receiving side has to accept both forms.
        QCOMPARE(sent, QStringList{QStringLiteral(R"([{"t":"a"},{"t":"b"}])")});

        batcher.add(QStringLiteral(R"({"t":"c"})"));
        QVERIFY(timers.fire(std::chrono::milliseconds(0)));
        QCOMPARE(sent.last(), QStringLiteral(R"({"t":"c"})"));

        batcher.add(QStringLiteral(R"({"t":"d"})"));
        batcher.dispose();
        batcher.add(QStringLiteral(R"({"t":"e"})"));
        // Fires whatever is left, so a send that survived dispose would show. Neither the waiting
        // "d" nor the later "e" comes out, and the count stays at 2.
        while (timers.fireNext()) {
        }
        QCOMPARE(sent.size(), 2);
    }
};

VEBRIN_TEST(TestActivityProtocol)
#include "activity_protocol_test.moc"
