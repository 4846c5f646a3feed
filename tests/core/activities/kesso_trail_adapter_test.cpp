// The egg-hunt adapter: the rounds' paths and bodies, the page's malformed requests answered
// without a request, the server's failures turned into short codes, the role hiding of the
// player's own round, and silence once disposed.
#include <QtTest>

#include "core/activities/kesso_trail_adapter.h"
#include "core/api/api_errors.h"
#include "fake_game_server.h"
#include "log_capture.h"
#include "test_registry.h"

using namespace activities;
using testsupport::FakeGameServer;

namespace {

// Attaches the adapter at once, so whatever it sends to the page lands in posted from the first
// message on.
struct KessoRig
{
    explicit KessoRig(KessoTrailAdapter::Options options = defaults())
        : adapter(KessoTrailApi(server.server()), std::move(options))
    {
        adapter.attach([this](const Json &m) { posted.push_back(m); });
    }
    static KessoTrailAdapter::Options defaults()
    {
        KessoTrailAdapter::Options o;
        // The slash is deliberate: the expected paths hold v%2F1, which shows that the channel id
        // is escaped into one segment.
        o.channelId = QStringLiteral("v/1");
        o.channelName = QStringLiteral("Lounge");
        o.drops = true;
        return o;
    }
    // The name is passed both as argument and inside the message, taken from the same field, so
    // the message must have a text under name.
    void x(const Json &message) { adapter.onX(QString::fromStdString(message["name"].get<std::string>()), message); }

    // The order of these members matters. The adapter is built from server.server(), so the server
    // must exist first. posted comes last and is touched only through the callback set in the
    // constructor's body, when it exists.
    FakeGameServer server;
    KessoTrailAdapter adapter;
    std::vector<Json> posted;
};

// t and name are written after the given fields and so win over fields of the same name.
Json kessoX(const char *name, Json fields = Json::object())
{
    fields["t"] = "x";
    fields["name"] = name;
    return fields;
}

} // namespace

class TestKessoTrailAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requests_data()
    {
        QTest::addColumn<QString>("message"); // JSON
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // JSON, "" for none
        QTest::addColumn<QString>("query");
        QTest::newRow("start") << R"({"name":"round.start","players":["u1","u2"]})"
                               << "POST"
                               << "/voice/v%2F1/kesso-trail/rounds"
                               << R"({"players":["u1","u2"]})"
                               << "";
        // An id with a slash, r/9, has to arrive as r%2F9, the same escaping as for the channel.
        QTest::newRow("me") << R"({"name":"round.me","id":"r/9"})"
                            << "GET"
                            << "/voice/v%2F1/kesso-trail/rounds/r%2F9/me"
                            << ""
                            << "";
        QTest::newRow("grab") << R"({"name":"round.grab","id":"r1","egg":3})"
                              << "POST"
                              << "/voice/v%2F1/kesso-trail/rounds/r1/grab"
                              << R"({"egg":3})"
                              << "";
        QTest::newRow("result") << R"({"name":"round.result","id":"r1"})"
                                << "GET"
                                << "/voice/v%2F1/kesso-trail/rounds/r1/result"
                                << ""
                                << "";
        // The one request with a query: the list u1, u2 becomes a single value joined by a comma,
        // and there is no body although players were given.
        QTest::newRow("next") << R"({"name":"round.next","players":["u1","u2"]})"
                              << "GET"
                              << "/voice/v%2F1/kesso-trail/next"
                              << ""
                              << "players=u1,u2";
    }
    void requests()
    {
        QFETCH(QString, message);
        QFETCH(QString, verb);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, query);
        KessoRig rig;
        Json m = Json::parse(message.toStdString());
        // The rows leave t out to stay short, so it is added here.
        m["t"] = "x";
        rig.x(m);
        // Checked without waiting, because the fake notes a request before its first suspension.
        QCOMPARE(rig.server.sent.size(), std::size_t(1));
        const FakeGameServer::Sent &s = rig.server.sent.front();
        QCOMPARE(s.verb, verb);
        QCOMPARE(s.path, path);
        // Presence is compared apart from content: a GET must carry no body at all, which is not
        // the same as an empty object.
        QCOMPARE(s.body.has_value(), !body.isEmpty());
        if (s.body)
            VEBRIN_COMPARE_JSON(*s.body, Json::parse(body.toStdString()));
        QString q;
        // The pairs are joined without a separator, which is enough while a row expects one pair
        // at most.
        for (const auto &[k, v] : s.query)
            q += k + QLatin1Char('=') + v;
        QCOMPARE(q, query);
        // Nothing was scripted, so the server answered {}. Even such a bare reply must lead to one
        // message to the page, and not to an error.
        QTRY_COMPARE(rig.posted.size(), std::size_t(1));
        QVERIFY(rig.posted.front()["name"] != "round.error");
    }

    void bad_requests_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("answer");
        QTest::newRow("a number among players") << R"({"name":"round.start","players":["u1",2]})"
                                                << R"({"code":"bad_request","req":"start","id":null})";
        QTest::newRow("players not a list") << R"({"name":"round.next","players":"u1"})"
                                            << R"({"code":"bad_request","req":"next","id":null})";
        // An id that is empty or not a text is answered as null and not echoed.
        QTest::newRow("empty id") << R"({"name":"round.me","id":""})"
                                  << R"({"code":"bad_request","req":"me","id":null})";
        QTest::newRow("numeric id") << R"({"name":"round.result","id":4})"
                                    << R"({"code":"bad_request","req":"result","id":null})";
        // The id is judged apart from the egg. Here r1 is good and comes back with the error, so
        // the page can match it to its round, while 2.5 is no whole number and stops the request.
        QTest::newRow("egg of 2.5 keeps the id") << R"({"name":"round.grab","id":"r1","egg":2.5})"
                                                 << R"({"code":"bad_request","req":"grab","id":"r1"})";
        QTest::newRow("no id on a grab") << R"({"name":"round.grab","egg":1})"
                                         << R"({"code":"bad_request","req":"grab","id":null})";
    }
    void bad_requests()
    {
        QFETCH(QString, message);
        QFETCH(QString, answer);
        KessoRig rig;
        Json m = Json::parse(message.toStdString());
        m["t"] = "x";
        rig.x(m);
        // Both checks run without waiting, since a refusal is posted from within onX itself and
        // nothing is sent.
        QVERIFY(rig.server.sent.empty());
        QCOMPARE(rig.posted.size(), std::size_t(1));
        Json expected = Json::parse(answer.toStdString());
        expected["t"] = "x";
        expected["name"] = "round.error";
        VEBRIN_COMPARE_JSON(rig.posted.front(), expected);
    }

    void failures_data()
    {
        QTest::addColumn<int>("kind"); // 0 api, 1 network, 2 other
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("logged");
        // The error text decides and not the status: a lower-case word with underscores is passed
        // on as the code, on 500 as on 403. "Request failed" and "Taken" do not have that form and
        // become internal.
        QTest::newRow("server word, any status") << 0 << 500 << "not_in_round"
                                                 << "not_in_round"
                                                 << "";
        QTest::newRow("server word on 403") << 0 << 403 << "not_in_voice"
                                            << "not_in_voice"
                                            << "";
        QTest::newRow("no JSON error") << 0 << 502 << "Request failed"
                                       << "internal"
                                       << "[KessoTrail] grab failed: HTTP 502 Request failed";
        QTest::newRow("upper case") << 0 << 409 << "Taken"
                                    << "internal"
                                    << "[KessoTrail] grab failed: HTTP 409";
        // A network failure gets its own code and a log line of its own wording, "got no answer"
        // in place of "failed".
        QTest::newRow("network") << 1 << 0 << "timed out"
                                 << "network"
                                 << "[KessoTrail] grab got no answer: timed out";
        QTest::newRow("other") << 2 << 0 << "boom"
                               << "internal"
                               << "[KessoTrail] grab failed: ";
    }
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, code);
        QFETCH(QString, logged);
        // Captures the log from before the request is made, so the lines written while it fails
        // can be searched below.
        testsupport::LogCapture log;
        KessoRig rig;
        // The three kinds are thrown as three exception types, which is what the adapter tells
        // them apart by. The status is used for kind 0 only.
        if (kind == 0)
            rig.server.fail(ApiException(status, error));
        else if (kind == 1)
            rig.server.fail(NetworkException(error));
        else
            rig.server.fail(std::runtime_error(error.toStdString()));
        rig.x(kessoX("round.grab", {{"id", "r1"}, {"egg", 2}}));
        QTRY_COMPARE(rig.posted.size(), std::size_t(1));
        // The error names the request without its "round." prefix and echoes the id, so the page
        // knows what failed.
        VEBRIN_COMPARE_JSON(rig.posted.front(),
                            (Json{{"t", "x"}, {"name", "round.error"}, {"code", code}, {"req", "grab"}, {"id", "r1"}}));
        // An empty column only skips the check. It does not assert that nothing was logged.
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
    }

    void mine_hides_roles_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("page");
        // The server reply holds both secrets, yet the guide gets safe and the bomb is left out.
        // over is 1 here and comes out as false, because just a real boolean counts.
        QTest::newRow("guide sees the safe place only")
            << R"({"role":"guide","bomb":4,"safe":2,"over":1,"eggs":6})"
            << R"({"round":{"eggs":6},"role":"guide","safe":2,"over":false})";
        QTest::newRow("fox sees the bomb only") << R"({"role":"fox","bomb":4,"safe":2,"over":true})"
                                                << R"({"round":{},"role":"fox","bomb":4,"over":true})";
        // Without over in the reply the page still gets false. eggs is missing too, and then round
        // is an empty object.
        QTest::newRow("seeker sees neither") << R"({"role":"seeker","bomb":4,"safe":2})"
                                             << R"({"round":{},"role":"seeker","over":false})";
        // The role would allow the bomb, but "4" is a text, so the field is dropped rather than
        // passed on or converted.
        QTest::newRow("fox with a text bomb") << R"({"role":"fox","bomb":"4"})"
                                              << R"({"round":{},"role":"fox","over":false})";
    }
    void mine_hides_roles()
    {
        QFETCH(QString, reply);
        QFETCH(QString, page);
        KessoRig rig;
        // Scripted before the message goes out: the fake takes its answer when the request
        // arrives, and a later reply would go to the next request.
        rig.server.reply(Json::parse(reply.toStdString()));
        rig.x(kessoX("round.me", {{"id", "r1"}}));
        QTRY_COMPARE(rig.posted.size(), std::size_t(1));
        Json expected = Json::parse(page.toStdString());
        expected["t"] = "x";
        expected["name"] = "round.mine";
        VEBRIN_COMPARE_JSON(rig.posted.front(), expected);
    }

    void done_and_nexted()
    {
        KessoRig rig;
        // A reply with flaws on purpose: egg_dropped is a text and becomes false, extra is unknown
        // and disappears, and next is missing and becomes null. The id in the result comes from
        // the page's message, as the reply has none.
        rig.server.reply(Json{{"result", "fox"},
                              {"reason", "bomb"},
                              {"fox", "u2"},
                              {"bomb", 3},
                              {"grabbed", 3},
                              {"egg_dropped", "yes"},
                              {"extra", 1}});
        rig.x(kessoX("round.grab", {{"id", "r1"}, {"egg", 3}}));
        QTRY_COMPARE(rig.posted.size(), std::size_t(1));
        QCOMPARE(rig.posted[0], (Json{{"t", "x"},
                                      {"name", "round.done"},
                                      {"id", "r1"},
                                      {"result", "fox"},
                                      {"reason", "bomb"},
                                      {"fox", "u2"},
                                      {"bomb", 3},
                                      {"grabbed", 3},
                                      {"egg_dropped", false},
                                      {"next", nullptr}}));
        rig.server.reply(Json{{"next", "u3"}});
        // ask is handed back so the page can match the answer to its question, but only as a
        // number: "2" comes back as null, and 7 further down as 7.
        rig.x(kessoX("round.next", {{"players", Json::array({"u1"})}, {"ask", "2"}}));
        QTRY_COMPARE(rig.posted.size(), std::size_t(2));
        QCOMPARE(rig.posted[1], (Json{{"t", "x"}, {"name", "round.nexted"}, {"next", "u3"}, {"ask", nullptr}}));
        // No reply is scripted for this one, so the server answers {} and only ask is compared.
        rig.x(kessoX("round.next", {{"players", Json::array({"u1"})}, {"ask", 7}}));
        QTRY_COMPARE(rig.posted.size(), std::size_t(3));
        QCOMPARE(rig.posted[2]["ask"], Json(7));
    }

    void actions_and_offgrid()
    {
        int invites = 0;
        int drops = 0;
        KessoTrailAdapter::Options on = KessoRig::defaults();
        on.invite = [&] { ++invites; };
        on.showDrop = [&] { ++drops; };
        KessoRig online(on);
        // show_drop is true since drops are on and a handler was given. server is null because the
        // default options name none.
        QCOMPARE(online.adapter.initData(),
                 (Json{{"channel", "Lounge"}, {"server", nullptr}, {"drops", true}, {"show_drop", true}}));
        online.x(kessoX("invite"));
        online.x(kessoX("drop.show"));
        QCOMPARE(invites, 1);
        QCOMPARE(drops, 1);

        // Drops are switched off and no showDrop handler is set, so initData reports both as
        // false.
        KessoTrailAdapter::Options off = KessoRig::defaults();
        off.drops = false;
        off.invite = [&] { ++invites; };
        KessoRig offgrid(off);
        QCOMPARE(offgrid.adapter.initData()["drops"], Json(false));
        QCOMPARE(offgrid.adapter.initData()["show_drop"], Json(false));
        // The message is swallowed: the count stays at 1 from the first rig, and the page gets
        // nothing, not even an error.
        offgrid.x(kessoX("drop.show"));
        QCOMPARE(drops, 1);
        QVERIFY(offgrid.posted.empty());
    }

    void disposed_in_flight_is_silent()
    {
        testsupport::LogCapture log;
        KessoRig rig;
        async::CompletionSignal gate;
        rig.server.gate = &gate;
        // One failure for each of the two requests below. With a single one, the second request
        // would be answered {} and log nothing, and the wait for both lines would run out.
        rig.server.fail(NetworkException(QStringLiteral("late")));
        rig.server.fail(NetworkException(QStringLiteral("late")));
        rig.x(kessoX("round.me", {{"id", "r1"}}));
        rig.x(kessoX("round.start", {{"players", Json::array({"u1"})}}));
        QCOMPARE(rig.server.sent.size(), std::size_t(2));
        // dispose() has to come while both requests hang at the gate. They then end in the
        // adapter's failure path, which still logs but must not post.
        rig.adapter.dispose();
        gate.complete();
        // Both requests have ended once their failures are logged.
        QTRY_VERIFY(log.contains(QStringLiteral("[KessoTrail] me got no answer: late")) &&
                    log.contains(QStringLiteral("[KessoTrail] start got no answer: late")));
        // A message after dispose() starts nothing either: the request count stays at 2.
        rig.x(kessoX("round.me", {{"id", "r2"}}));
        QVERIFY(rig.posted.empty());
        QCOMPARE(rig.server.sent.size(), std::size_t(2));
    }
};

VEBRIN_TEST(TestKessoTrailAdapter)
#include "kesso_trail_adapter_test.moc"
