// The presence service (status, picked status, activity record, the offgrid status memory) and
// the people directory's requests and fallbacks, against a scripted server.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/context/app_wiring.h"
#include "core/services/activity/activity_service.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/people_service.h"
#include "core/services/presence_service.h"
#include "core/shell/offgrid_service.h"
#include "core/utils/format/status_helper.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Parses the body and writes it out again, so that spacing does not affect the comparisons. The
// body must be valid JSON, because the parse result is used without a check.
QString bodyOfPresencePeople(const testpeer::Request &r)
{
    return json::dumpText(*json::parse(r.body));
}
} // namespace

class TestPresenceAndPeople : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    PresenceService &presence() { return fx->session().presence(); }
    // Looked up through the current session on every call, not kept, so a helper used after a mode
    // switch reaches the session then in use.
    PeopleService &people() { return fx->session().people(); }

    // Offgrid mode with the peer as the active self-hosted server.
    void goOffgrid()
    {
        // Entering the mode and choosing the server are separate steps.
        // offgridReturnsFallbacksWithoutARequest takes just the first, since it expects nothing to
        // be sent.
        fx->app().mode().enterOffgrid();
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The token names the user "me" and has an hour to run, so it does not expire during a
        // test.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    // ---- presence

    void pickedStatusIsReadFromTheFirstEntry_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected"); // empty: none
        // Entries with other keys are passed over, even when their value would be a valid status:
        // "busy" belongs to key x.
        QTest::newRow("away") << QByteArray(
                                     R"({"data":[{"key":"x","value":"busy"},{"key":"status.manual","value":"away"}]})")
                              << QStringLiteral("away");
        // The first status.manual entry decides. "invisible" is not accepted, and the valid "away"
        // after it is not tried.
        QTest::newRow("first entry not a status")
            << QByteArray(
                   R"({"data":[{"key":"status.manual","value":"invisible"},{"key":"status.manual","value":"away"}]})")
            << QString();
        // A value that is not text counts as no status; it is not converted. The next row shows
        // the same for a bool.
        QTest::newRow("a number") << QByteArray(R"({"data":[{"key":"status.manual","value":1}]})") << QString();
        QTest::newRow("a bool") << QByteArray(R"({"data":[{"key":"status.manual","value":true}]})") << QString();
        QTest::newRow("no data list") << QByteArray(R"({"data":{"key":"status.manual","value":"away"}})") << QString();
        QTest::newRow("elements that are no objects")
            << QByteArray(R"({"data":[1,"x",{"key":"status.manual","value":"busy"}]})") << QStringLiteral("busy");
    }
    void pickedStatusIsReadFromTheFirstEntry()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        // The same answer is checked twice: first with the parsing function alone, then through a
        // real request, so a failure shows which half is at fault.
        QCOMPARE(PresenceService::pickedStatusFrom(*json::parse(answer)).value_or(QString()), expected);
        peer->route("GET", "/settings", Reply::json(200, answer));
        QCOMPARE(await(presence().loadPickedStatus()).value_or(QString()), expected);
    }

    void pickedStatusIsSavedAsASetting()
    {
        peer->route("PUT", "/settings", Reply::json(200, "{}"));
        await(presence().savePickedStatus(QStringLiteral("busy")));
        QCOMPARE(bodyOfPresencePeople(peer->requests("PUT", "/settings").first()),
                 QStringLiteral(R"({"key":"status.manual","value":"busy"})"));
        // A dropped connection yields no status instead of an exception, so a caller cannot tell
        // it from a user who has picked none.
        peer->route("GET", "/settings", Reply::drop());
        QVERIFY(!await(presence().loadPickedStatus()));
    }

    // The status carries the activity-live flag only while the hook says so.
    void theStatusCarriesActivityLiveOnlyWithTheHook()
    {
        // This reply serves the first request and the lasting route takes over afterwards. The
        // refused request still reached the peer, so it is sent[0] and the checks below start at
        // 1.
        peer->routeOnce("POST", "/profiles/me/presence", Reply::json(400, R"({"error":"x"})"));
        QVERIFY(!await(presence().updateUserStatus(QStringLiteral("offline")))); // refused: not sent
        peer->route("POST", "/profiles/me/presence", Reply::json(200, "{}"));
        QVERIFY(await(presence().updateUserStatus(QStringLiteral("away"))));
        // The hook is asked at each send. When it says no, the key is left out entirely, not sent
        // as false.
        presence().setActivityLiveHook([] { return true; });
        await(presence().updateUserStatus(QStringLiteral("busy")));
        presence().setActivityLiveHook([] { return false; });
        await(presence().updateUserStatus(QStringLiteral("online")));
        const auto sent = peer->requests("POST", "/profiles/me/presence");
        // The refused request plus the three accepted ones.
        QCOMPARE(sent.size(), 4);
        QCOMPARE(bodyOfPresencePeople(sent[1]), QStringLiteral(R"({"status":"away"})"));
        QCOMPARE(bodyOfPresencePeople(sent[2]), QStringLiteral(R"({"status":"busy","activity_live":true})"));
        QCOMPARE(bodyOfPresencePeople(sent[3]), QStringLiteral(R"({"status":"online"})"));
    }

    void offgridSendsAStatusOnceUntilAModeSwitch()
    {
        goOffgrid();
        // One failure, then success. Three calls therefore make two requests: the first fails, the
        // second is sent again because the failure was not remembered, and the third is answered
        // from memory.
        peer->routeOnce("PATCH", "/profiles/me", Reply::json(500, R"({"error":"x"})"));
        peer->route("PATCH", "/profiles/me", Reply::json(200, "{}"));
        QVERIFY(!await(presence().updateUserStatus(QStringLiteral("away")))); // fails: not remembered
        QVERIFY(await(presence().updateUserStatus(QStringLiteral("away"))));
        QVERIFY(await(presence().updateUserStatus(QStringLiteral("away")))); // the same as last sent
        QCOMPARE(peer->count("PATCH", "/profiles/me"), 2);
        QCOMPARE(presence().lastOffgridStatus(), std::optional<QString>(QStringLiteral("away")));
        // Offgrid mode sends the status to the profile itself, so the presence route must stay
        // unused.
        QCOMPARE(peer->count("POST", "/profiles/me/presence"), 0);

        // Leaving offgrid mode forgets it, so the next status is sent again.
        QPointer<SessionContext> before = &fx->session();
        // The old session is watched through a QPointer, which turns null if the object is
        // destroyed, so the next check guards the access after it.
        await(fx->app().offgrid().exitToCore());
        QVERIFY(before);
        // Both the session held from before and the current one must have forgotten the status,
        // whether or not the switch made a new session.
        QVERIFY(!before->presence().lastOffgridStatus());
        QVERIFY(!fx->session().presence().lastOffgridStatus());
    }

    // Clearing is an ordinary record with an empty key and name; the kind stays "game". Unlike
    // updateUserStatus, which returns false, publishing throws when the server refuses.
    void anActivityRecordWithoutASnapshotClears()
    {
        peer->route("POST", "/profiles/me/presence", Reply::json(200, "{}"));
        await(presence().publishActivityRecord(std::nullopt));
        await(presence().publishActivityRecord(PresenceActivity{QStringLiteral("g1"), QStringLiteral("Game")}));
        const auto sent = peer->requests("POST", "/profiles/me/presence");
        QCOMPARE(bodyOfPresencePeople(sent[0]),
                 QStringLiteral(R"({"game_key":"","activity_name":"","activity_kind":"game"})"));
        QCOMPARE(bodyOfPresencePeople(sent[1]),
                 QStringLiteral(R"({"game_key":"g1","activity_name":"Game","activity_kind":"game"})"));
        // Its failures reach the caller.
        peer->route("POST", "/profiles/me/presence", Reply::json(500, R"({"error":"x"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(presence().publishActivityRecord(std::nullopt)));
    }

    // The program's wiring: game detection publishes through the current session's presence,
    // and the first thing it sends after starting is a clear.
    void detectionPublishesThroughTheSession()
    {
        peer->route("POST", "/profiles/me/presence", Reply::json(200, "{}"));
        app_wiring::installActivityPublisher(fx->app());
        await(fx->app().activity().start());
        // The request may arrive after start() has finished, so the test waits for it before
        // stopping. Without the wait the list below could be empty.
        QVERIFY(peer->waitForRequests("POST", "/profiles/me/presence", 1));
        await(fx->app().activity().stop());
        const auto sent = peer->requests("POST", "/profiles/me/presence");
        // Looks at the first request alone, because detection may go on to publish more before it
        // stops.
        QCOMPARE(bodyOfPresencePeople(sent.front()),
                 QStringLiteral(R"({"game_key":"","activity_name":"","activity_kind":"game"})"));
        // Shows that the request went out with the session's token.
        QVERIFY(sent.front().header("Authorization").startsWith("Bearer "));
    }

    // ---- people

    void listSendsItsQueryInOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("langs");
        QTest::addColumn<QStringList>("games");
        QTest::addColumn<QString>("expected");
        // An empty search leaves q out altogether, while the limit and offset are sent regardless.
        QTest::newRow("nothing chosen") << QString() << QStringList() << QStringList()
                                        << QStringLiteral("limit=48&offset=0");
        // The search text is trimmed, and the key lang is repeated for each language in the order
        // given.
        QTest::newRow("query and languages")
            << QStringLiteral("  chess ") << QStringList{QStringLiteral("en"), QStringLiteral("de")} << QStringList()
            << QStringLiteral("q=chess&limit=48&offset=0&lang=en&lang=de");
        // The ampersand must be sent as %26, or it would end the value and start a new parameter.
        QTest::newRow("slugs are encoded, empty ones left out")
            << QString() << QStringList() << QStringList{QStringLiteral("rock & roll"), QString()}
            << QStringLiteral("limit=48&offset=0&game=rock+%26+roll");
    }
    void listSendsItsQueryInOrder()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, langs);
        QFETCH(QStringList, games);
        QFETCH(QString, expected);
        peer->route("GET", "/people", Reply::json(200, R"({"people":[{"id":"p1","username":"ann"}],"total":7})"));
        const PeoplePage page = await(people().list(query, langs, games, {}));
        QCOMPARE(page.total, 7);
        QCOMPARE(page.people.size(), 1);
        QString sent = peer->requests("GET", "/people").first().query;
        // A space in a query may be written as %20 or as a plus sign; both are accepted by turning
        // the first into the second. replace() works in place, so sent cannot be const.
        QCOMPARE(sent.replace(QStringLiteral("%20"), QStringLiteral("+")), expected);
    }

    void saveMineNeedsALanguageAndSendsOnlyPositiveWeights()
    {
        peer->route("PUT", "/people/me", Reply::json(200, R"({"listed":true,"visible":false})"));
        // chess has weight 0 and go has 3: both are listed under games, but the weights object
        // holds go alone.
        const Answer chess(QStringLiteral("chess"), QStringLiteral("Chess"), 0);
        const Answer go(QStringLiteral("go"), QStringLiteral("Go"), 3);
        // Without a language the save is given up before a request is made, which the count of 0
        // confirms.
        PersonAnswers noLanguage = PersonAnswers().copyWith({.games = QList<Answer>{chess}});
        QVERIFY(!await(people().saveMine(noLanguage)));
        QCOMPARE(peer->count("PUT", "/people/me"), 0);

        const PersonAnswers answers =
            PersonAnswers().copyWith({.langs = QList<Answer>{Answer(QStringLiteral("en"), QStringLiteral("English"))},
                                      .games = QList<Answer>{chess, go}});
        const auto saved = await(people().saveMine(answers));
        // The values come from the reply. It says listed but not visible, the reverse of the
        // fallback that loadMine returns in the next test.
        QVERIFY(saved && saved->listed && !saved->visible);
        QCOMPARE(bodyOfPresencePeople(peer->requests("PUT", "/people/me").first()),
                 QStringLiteral(R"({"langs":["en"],"games":["chess","go"],"interests":[],"weights":{"go":3}})"));
    }

    void readsFallBackAndDropUnknownFacets()
    {
        peer->route(
            "GET", "/people/facets",
            Reply::json(
                200,
                R"({"options":[{"facet":"lang","slug":"en","label":"English","count":4},{"facet":"planet","slug":"x"},{"facet":"game"}]})"));
        // Of three options, the one with the unknown facet "planet" is dropped. The game option
        // without a slug stays, with an empty slug, which leaves two.
        const auto options = await(people().facets());
        QCOMPARE(options.size(), 2);
        QCOMPARE(options[0].count, 4);
        QVERIFY(options[1].facet == Facet::game && options[1].slug.isEmpty());

        // A failed read gives a default listing: not listed, no answers, but visible. A caller
        // sees no error from it.
        peer->route("GET", "/people/me", Reply::json(500, R"({"error":"x"})"));
        const MyListing mine = await(people().loadMine());
        QVERIFY(!mine.listed && mine.visible && mine.answers.isEmpty());

        peer->route("GET", "/people/catalogue", Reply::json(200, R"({"entries":[{"slug":"en","label":"English"}]})"));
        // The search text is trimmed before it is sent, and the query keeps the order facet, q,
        // limit.
        QCOMPARE(await(people().catalogue(Facet::lang, 20, QStringLiteral(" eng "))).size(), 1);
        QCOMPARE(peer->requests("GET", "/people/catalogue").first().query, QStringLiteral("facet=lang&q=eng&limit=20"));
    }

    void peopleWritesReportSuccess()
    {
        peer->route("PUT", "/people/me/visibility", Reply::json(200, "{}"));
        peer->route("POST", "/people/hide", Reply::json(200, "{}"));
        // hide() sends the user in the body, while unhide() puts the id in the path. The error
        // status must come back as false, not as an exception.
        peer->route("DELETE", "/people/hide/u1", Reply::json(500, R"({"error":"x"})"));
        QVERIFY(await(people().setVisible(false)));
        QVERIFY(await(people().hide(QStringLiteral("u1"))));
        QVERIFY(!await(people().unhide(QStringLiteral("u1"))));
        QCOMPARE(bodyOfPresencePeople(peer->requests("PUT", "/people/me/visibility").first()),
                 QStringLiteral(R"({"visible":false})"));
        QCOMPARE(bodyOfPresencePeople(peer->requests("POST", "/people/hide").first()),
                 QStringLiteral(R"({"user_id":"u1"})"));
    }

    void offgridReturnsFallbacksWithoutARequest()
    {
        fx->app().mode().enterOffgrid();
        QVERIFY(await(people().facets()).isEmpty());
        QCOMPARE(await(people().list(QStringLiteral("x"), {}, {}, {})).total, 0);
        QVERIFY(await(people().catalogue(Facet::game, 5)).isEmpty());
        // The same default as after a failed read: visible stays true.
        QVERIFY(await(people().loadMine()).visible);
        // The answers include a language, so the refusal comes from the mode and not from the rule
        // that a language is needed.
        QVERIFY(!await(people().saveMine(PersonAnswers().copyWith(
            {.langs = QList<Answer>{Answer(QStringLiteral("en"), QStringLiteral("English"))}}))));
        QVERIFY(!await(people().setVisible(true)));
        QVERIFY(!await(people().hide(QStringLiteral("u1"))));
        QVERIFY(!await(people().unhide(QStringLiteral("u1"))));
        QVERIFY(!await(presence().loadPickedStatus()));
        // Saving the status and publishing a record do nothing here and must not throw, although
        // publishing does throw on a server error in normal mode.
        await(presence().savePickedStatus(QStringLiteral("away")));
        await(presence().publishActivityRecord(std::nullopt));
        // Counts requests of every method and path, so it proves that the calls above stopped
        // before the network instead of failing on it.
        QCOMPARE(peer->requests().size(), 0);
    }
};

VEBRIN_TEST(TestPresenceAndPeople)
#include "presence_people_test.moc"
