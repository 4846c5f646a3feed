// The pet's service and the live state of a watched server against a scripted server and socket:
// the shared central look-up, loads racing and failing, the frames applied in place, the one
// jittered reload, the wait for the server's address, and the teardown with the last watch.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/services/messaging/message_actions.h"
#include "manual_timers.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

constexpr auto kJitter = 1234ms;

QByteArray body(const Json &value)
{
    return json::dump(value);
}

Json namedPet(const char *name)
{
    Json pet{{"coat", "snow"}, {"food", 3}};
    pet["name"] = name ? Json(name) : Json(nullptr);
    return Json{{"remote", {{"pet", pet}}}, {"my_bond", {{"hearts", 2}}}};
}

} // namespace

class TestPetStates : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;

    QString base() const { return peer->baseUrl(); }
    PetStates &pets() { return fx->session().pets(); }
    const PetLoad &stateOf(const QString &id) { return pets().provider(id)->read(); }
    bool hasData(const QString &id)
    {
        auto *p = pets().provider(id);
        return p && p->read().status == PetLoad::Status::data;
    }
    void sendFrame(const Json &frame) { peer->sendFrame(json::dumpText(frame)); }
    // A watched server whose first load has shown `community` (and `core` from the central side).
    std::shared_ptr<PetWatch> watchShown(const QString &id, const Json &community, const Json &core = Json::object())
    {
        peer->route("GET", "/pet", Reply::json(200, body(community)));
        peer->route("GET", QStringLiteral("/servers/%1/pet").arg(id), Reply::json(200, body(core)));
        auto watch = pets().watch(id);
        if (!QTest::qWaitFor([&] { return hasData(id); }, 5000))
            return nullptr;
        peer->clearRequests();
        return watch;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), base(), false));
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        timers = std::make_unique<testsupport::ManualTimers>();
        pets().setJitter([] { return kJitter; });
        pets().noteServerList({{QStringLiteral("s1"), base()}});
    }
    void cleanup()
    {
        timers.reset();
        stopPeerSession();
    }

    // The hosts a pet may visit: the object elements of "hosts", in order.
    void visitHostsSkipWhatIsNoHost()
    {
        peer->route("GET", "/pet/visit-hosts",
                    Reply::json(200, R"({"hosts":[{"id":"h1","name":"One","online_count":3},7,{"id":"h2"}]})"));
        const QList<VisitHost> hosts = await(pets().service().visitHosts("s1"));
        QCOMPARE(hosts, (QList<VisitHost>{{"h1", "One", 3}, {"h2", "", 0}}));
        peer->route("GET", "/pet/visit-hosts", Reply::json(200, "{}"));
        QVERIFY(await(pets().service().visitHosts("s1")).isEmpty());
    }

    // The games' calls: what they send, the message id as one path segment, a 404 as a game
    // that is over, other failures passed on.
    void gameCallsAndTheirEnd()
    {
        PetService &service = pets().service();
        peer->route("POST", "/pet/rather", Reply::json(200, R"({"counts":[2,1],"mine":0})"));
        const PetRatherVotes voted = await(service.rather("s1", "m/1", 0));
        QCOMPARE(voted, (PetRatherVotes{std::array<qint64, 2>{2, 1}, 0}));
        QCOMPARE(peer->requests("POST", "/pet/rather").last().body, QByteArray(R"({"message_id":"m/1","option":0})"));
        peer->route("GET", "/pet/rather/m%2F1", Reply::json(404, R"({"error":"GAME_OVER"})"));
        QVERIFY_THROWS_EXCEPTION(PetGameOver, await(service.ratherCounts("s1", "m/1")));
        peer->route("POST", "/pet/guess", Reply::json(200, R"({"result":"lower"})"));
        QCOMPARE(await(service.guess("s1", 7, "c1")), PetGuessResult::lower);
        QCOMPARE(peer->requests("POST", "/pet/guess").last().body, QByteArray(R"({"number":7,"channel_id":"c1"})"));
        peer->route("POST", "/pet/guess", Reply::json(200, R"({"result":"maybe"})"));
        QCOMPARE(await(service.guess("s1", 7, "c1")), std::nullopt);
        peer->route("POST", "/pet/guess", Reply::json(404, R"({"error":"GAME_OVER"})"));
        QVERIFY_THROWS_EXCEPTION(PetGameOver, await(service.guess("s1", 7, "c1")));
        peer->route("POST", "/pet/rather", Reply::json(429, R"({"error":"RATE_LIMITED"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(service.rather("s1", "m1", 1)));
    }

    void nameVoteGoesCentrally()
    {
        peer->route("POST", "/servers/s%2F1/pet/name-vote", Reply::json(200, "{}"));
        await(pets().service().vote("s/1", "  Miso "));
        QCOMPARE(peer->requests("POST", "/servers/s%2F1/pet/name-vote").value(0).body,
                 QByteArray(R"({"name":"Miso"})"));
        peer->route("POST", "/servers/s1/pet/name-vote", Reply::json(409, R"({"error":"vote_closed"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(pets().service().vote("s1", "Miso")));
    }

    // A load asked before a local change answers with a view older than it: the change stays.
    void changeOutlivesAnEarlierLoad()
    {
        auto watch = watchShown(QStringLiteral("s1"), namedPet("Miso"));
        QVERIFY(watch);
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/pet", Reply::json(200, body(namedPet("Miso"))).heldBy(gate));
        auto reloading = pets().reload(QStringLiteral("s1"));
        QTRY_COMPARE(gate->held(), 1);
        pets().apply(QStringLiteral("s1"), [](PetView &v) { v.myHearts = 9; });
        gate->open();
        await(std::move(reloading));
        QCOMPARE(stateOf(QStringLiteral("s1")).view->myHearts, 9);
        // A load asked after the change shows the server's answer.
        await(pets().reload(QStringLiteral("s1")));
        QCOMPARE(stateOf(QStringLiteral("s1")).view->myHearts, 2);
    }

    // A vote shows in the tally at once (a moved vote drops the name it alone held) and a full
    // load follows; a refused vote (409 after the close) leaves the tally as it was.
    void voteShowsAtOnceThenLoads()
    {
        const Json core{{"pet", {{"coat", "snow"}, {"name", nullptr}}},
                        {"tally", Json::array({Json{{"name", "Miso"}, {"votes", 2}}, Json{{"name", "Pico"}, {"votes", 1}}})},
                        {"my_vote", "Pico"}};
        auto watch = watchShown("s1", namedPet(nullptr), core);
        QVERIFY(watch);
        // The load after the vote is held back, so the local tally is seen first.
        peer->route("GET", "/servers/s1/pet", Reply::json(200, body(core)).delay(300));
        peer->route("POST", "/servers/s1/pet/name-vote", Reply::json(200, "{}"));
        auto vote = pets().vote("s1", "  miso ");
        QTRY_COMPARE(stateOf("s1").view->myVote, std::optional<QString>("miso"));
        QCOMPARE(stateOf("s1").view->tally, (QList<NameTally>{{"Miso", 3}}));
        QCOMPARE(peer->requests("POST", "/servers/s1/pet/name-vote").value(0).body, QByteArray(R"({"name":"miso"})"));
        await(std::move(vote));
        QCOMPARE(peer->requests("GET", "/servers/s1/pet").size(), 1);
        QCOMPARE(stateOf("s1").view->myVote, std::optional<QString>("Pico")); // the server's word again

        peer->route("POST", "/servers/s1/pet/name-vote", Reply::json(409, R"({"error":"vote_closed"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(pets().vote("s1", "Zed")));
        QCOMPARE(stateOf("s1").view->tally, (QList<NameTally>{{"Miso", 2}, {"Pico", 1}}));
        QCOMPARE(peer->requests("GET", "/servers/s1/pet").size(), 1);
    }

    // A report goes to the community, then centrally: a 404 or 429 there sends nothing more, a
    // 409 there or centrally is a report made already, another refusal there still reports
    // centrally and fails after; "sexual_violent" is "sexual" with its details.
    void reportsReachBothSides()
    {
        PetService &service = pets().service();
        MessageActions &central = fx->session().messageActions();
        const auto send = [&](PetReportReason reason, QString excerpt = QStringLiteral("hi")) {
            return service.report(central, "m1", "s1", reason, "c1", std::move(excerpt));
        };
        peer->route("POST", "/reports", Reply::json(200, R"({"reference":"R-7"})"));
        for (const int refused : {404, 429}) {
            peer->route("POST", "/pet/reports", Reply::json(refused, R"({"error":"x"})"));
            QVERIFY_THROWS_EXCEPTION(ApiException, await(send(PetReportReason::other)));
        }
        QVERIFY(peer->requests("POST", "/reports").isEmpty());

        peer->route("POST", "/pet/reports", Reply::json(409, R"({"error":"already_reported"})"));
        QCOMPARE(await(send(PetReportReason::sexualViolent)).reference, QStringLiteral("R-7"));
        const Json sent = Json::parse(peer->requests("POST", "/reports").last().body.toStdString());
        QCOMPARE(sent["target_type"], "pet_message");
        QCOMPARE(sent["reason"], "sexual");
        QCOMPARE(sent["details"], "sexual_violent");
        QCOMPARE(sent["context"], (Json{{"server_id", "s1"}, {"channel_id", "c1"}, {"content_excerpt", "hi"}}));

        peer->route("POST", "/pet/reports", Reply::json(201, "{}"));
        peer->route("POST", "/reports", Reply::json(409, R"({"error":"already"})"));
        const ReportReceipt again = await(send(PetReportReason::harassment, QString()));
        QCOMPARE(again.reference, QString());
        QVERIFY(again.hosted);
        const Json plain = Json::parse(peer->requests("POST", "/reports").last().body.toStdString());
        QVERIFY(!plain.contains("details"));
        QVERIFY(!plain["context"].contains("content_excerpt"));

        const qsizetype before = peer->requests("POST", "/reports").size();
        peer->route("POST", "/pet/reports", Reply::json(500, "{}"));
        peer->route("POST", "/reports", Reply::json(200, R"({"reference":"R-8","hosted":false})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(send(PetReportReason::other)));
        QCOMPARE(peer->requests("POST", "/reports").size(), before + 1); // it still went out
        peer->route("POST", "/pet/reports", Reply::json(201, "{}"));
        QVERIFY(!await(send(PetReportReason::other)).hosted);

        // The queue and its actions, each id one path segment.
        peer->route("GET", "/pet/reports",
                    Reply::json(200, R"({"reports":[{"id":"r1"},7,{"id":"r2","state":"deleted"}],"open":"2"})"));
        const PetReportsPage page = await(service.reports("s1", true));
        QCOMPARE(page.reports.size(), 2);
        QVERIFY(page.reports[0].isOpen());
        QCOMPARE(page.open, 0); // not a number
        QCOMPARE(peer->requests("GET", "/pet/reports").last().query, QStringLiteral("state=all"));
        peer->route("POST", "/pet/reports/r%2F1/dismiss", Reply::json(200, "{}"));
        await(service.dismissReport("s1", "r/1"));
        QCOMPARE(peer->requests("POST", "/pet/reports/r%2F1/dismiss").size(), 1);
    }

    // Feeding: the trial host's refusal with what it says is left, another 409 passed on; the
    // member's own feeding counts a community "already posted" as done and takes a newer food.
    void feedingRefusalsAndTwoSteps()
    {
        PetService &service = pets().service();
        peer->route("POST", "/pet/feed-server", Reply::json(409, R"({"error":"hosting","days_left":3})"));
        try {
            await(service.feedServer("s1", "meal", "r1"));
            QFAIL("fed while hosting");
        } catch (const PetHostingRefused &refused) {
            QCOMPARE(refused.daysLeft, 3);
            QCOMPARE(refused.sparksLeft, std::nullopt);
        }
        peer->route("POST", "/pet/feed-server", Reply::json(409, R"({"error":"busy"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(service.feedServer("s1", "meal", "r1")));
        peer->route("POST", "/pet/feed-server", Reply::json(200, R"({"food":150})"));
        QCOMPARE(await(service.feedServer("s1", "meal", "r1")), 150);
        QCOMPARE(peer->requests("POST", "/pet/feed-server").last().body,
                 QByteArray(R"({"pack":"meal","request_id":"r1"})"));

        peer->route("POST", "/servers/s1/pet/feed", Reply::json(402, R"({"error":"sparks"})"));
        QVERIFY_THROWS_EXCEPTION(PetNotEnoughSparks, await(service.feedMine("s1", "snack", "r2")));
        QCOMPARE(peer->count("POST", "/pet/fed"), 0);
        peer->route("POST", "/servers/s1/pet/feed", Reply::json(200, R"({"food":60})"));
        peer->route("POST", "/pet/fed", Reply::json(409, R"({"error":"already posted"})"));
        QCOMPARE(await(service.feedMine("s1", "snack", "r2")), 60);
        peer->route("POST", "/pet/fed", Reply::json(200, R"({"food":61})"));
        QCOMPARE(await(service.feedMine("s1", "snack", "r2")), 61);
        peer->route("POST", "/pet/fed", Reply::json(200, "{}"));
        QCOMPARE(await(service.feedMine("s1", "snack", "r2")), 60);
        QCOMPARE(peer->requests("POST", "/pet/fed").last().body, QByteArray(R"({"request_id":"r2"})"));

        const QString id = newPetRequestId();
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch());
        QVERIFY(newPetRequestId() != id);
    }

    // Two callers of a server with no known address share one central look-up; its id and a
    // visit's id go into the paths as one encoded segment each.
    void oneCentralLookupForTwoCallers()
    {
        peer->route("GET", "/servers/s%2F2",
                    Reply::json(200, R"({"api_url":" )" + base().toUtf8() + R"( "})").delay(150));
        peer->route("GET", "/pet", Reply::json(404, R"({"error":"no pet"})"));
        peer->route("POST", "/pet/visits/v%2F1/answer", Reply::json(200, R"({"id":"v/1","state":"active"})"));
        PetService &service = pets().service();
        const auto one = [&]() -> QCoro::Task<PetView> { co_return co_await service.load("s/2"); };
        std::optional<PetView> a, b;
        auto both = [&]() -> QCoro::Task<> {
            auto first = one();
            auto second = one();
            a = co_await std::move(first);
            b = co_await std::move(second);
        };
        await(both());
        QCOMPARE(peer->count("GET", "/servers/s%2F2"), 1);
        QCOMPARE(*a, PetView{}); // a 404 is the empty view
        QCOMPARE(*b, PetView{});
        QCOMPARE(service.apiUrlOf("s/2"), base());
        const qint64 addresses = service.addresses().value();
        service.rememberApiUrl("s/2", base() + "/");
        service.rememberApiUrl("s/2", QString());
        QCOMPARE(service.addresses().value(), addresses); // the same address bumps nothing
        QCOMPARE(await(service.answerVisit("s/2", "v/1", true)).state, QStringLiteral("active"));
        QCOMPARE(peer->requests("POST", "/pet/visits/v%2F1/answer").first().body, QByteArray(R"({"accept":true})"));
    }

    // The central part is asked only for a pet or an egg; its failure leaves the community view.
    void loadAsksCentralOnlyWithPetOrEgg()
    {
        PetService &service = pets().service();
        peer->route("GET", "/pet", Reply::json(200, R"({"asleep":true})"));
        QVERIFY(await(service.load("s1", "Europe/Paris")).asleep);
        QCOMPARE(peer->requests("GET", "/pet").first().query, QStringLiteral("tz=Europe%2FParis"));
        QCOMPARE(peer->count("GET", "/servers/s1/pet"), 0);

        peer->route("GET", "/pet", Reply::json(200, body(namedPet("Tom"))));
        peer->route("GET", "/servers/s1/pet", Reply::json(500, R"({"error":"down"})"));
        const PetView view = await(service.load("s1"));
        QCOMPARE(peer->requests("GET", "/pet").last().query, QString());
        QCOMPARE(view.pet->name, QStringLiteral("Tom"));
        QCOMPARE(view.packs, PetPack::defaults());
    }

    // Two reloads finishing in reverse order: the later one's answer stands.
    void reverseOrderLoads()
    {
        auto watch = watchShown("s1", namedPet("Tom"));
        QVERIFY(watch);
        int calls = 0;
        peer->routeHandler("GET", "/pet", [&](const testpeer::Request &) {
            ++calls;
            return calls == 1 ? Reply::json(200, body(namedPet("Slow"))).delay(300)
                              : Reply::json(200, body(namedPet("Fast")));
        });
        peer->route("GET", "/servers/s1/pet", Reply::json(200, "{}"));
        auto runBoth = [&]() -> QCoro::Task<> {
            auto slow = pets().reload("s1");
            auto fast = pets().reload("s1");
            co_await std::move(fast);
            co_await std::move(slow);
        };
        await(runBoth());
        QCOMPARE(calls, 2);
        QCOMPARE(stateOf("s1").view->pet->name, QStringLiteral("Fast"));
    }

    // A change made while a load is out (an accepted ask applied, a socket frame) left after that
    // load's request: its answer shows, and the change is made again on it, never lost under it.
    void aChangeOutlivesTheLoadUnderWay_data()
    {
        QTest::addColumn<bool>("frame");
        QTest::newRow("applied") << false;
        QTest::newRow("socket frame") << true;
    }
    void aChangeOutlivesTheLoadUnderWay()
    {
        QFETCH(bool, frame);
        auto watch = watchShown("s1", namedPet("Tom"));
        QVERIFY(watch);
        auto held = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/pet", Reply::json(200, body(namedPet("Fresh"))).heldBy(held));
        QCoro::Task<> reloading = pets().reload("s1");
        QTRY_COMPARE(held->held(), 1);
        const Json visit{{"id", "v9"}, {"state", "asked"}, {"host_server", "h2"}};
        if (frame) {
            sendFrame(Json{{"type", "pet_visit_asked"}, {"visit", visit}, {"visitor_channel_id", "vc"}});
            QTRY_COMPARE(stateOf("s1").view->visitsIn.size(), 1);
        } else {
            pets().apply("s1", [asked = PetVisit::fromJson(visit)](PetView &view) { view.visitsOut.append(asked); });
            QCOMPARE(stateOf("s1").view->visitsOut.size(), 1);
        }
        held->open();
        await(std::move(reloading));
        QCOMPARE(stateOf("s1").view->pet->name, QStringLiteral("Fresh"));
        const QList<PetVisit> &visits = frame ? stateOf("s1").view->visitsIn : stateOf("s1").view->visitsOut;
        QCOMPARE(visits.size(), 1);
        QCOMPARE(visits.first().id, QStringLiteral("v9"));
        if (frame)
            QCOMPARE(stateOf("s1").view->visitorChannelId, QStringLiteral("vc"));

        // A load that leaves after a change holds it already, or what became of it: its answer
        // stands as it is, and the older load still out changes nothing when it ends.
        auto older = std::make_shared<testpeer::Gate>();
        peer->routeOnce("GET", "/pet", Reply::json(200, body(namedPet("Old"))).heldBy(older));
        peer->route("GET", "/pet", Reply::json(200, body(namedPet("Later"))));
        QCoro::Task<> first = pets().reload("s1");
        QTRY_COMPARE(older->held(), 1);
        pets().apply("s1", [gone = PetVisit::fromJson(Json{{"id", "v10"}, {"state", "asked"}})](PetView &view) {
            view.visitsOut.append(gone);
        });
        QVERIFY(stateOf("s1").view->visitsOut.last().id == QLatin1String("v10"));
        await(pets().reload("s1"));
        QCOMPARE(stateOf("s1").view->pet->name, QStringLiteral("Later"));
        QVERIFY(stateOf("s1").view->visitsIn.isEmpty());
        QVERIFY(stateOf("s1").view->visitsOut.isEmpty());
        older->open();
        await(std::move(first));
        QCOMPARE(stateOf("s1").view->pet->name, QStringLiteral("Later"));
    }

    // A first load that fails shows the error; a later failed reload keeps the view.
    void failedReloadsKeepTheView()
    {
        peer->route("GET", "/pet", Reply::json(500, R"({"error":"boom"})"));
        auto watch = pets().watch("s1");
        QTRY_COMPARE(stateOf("s1").status, PetLoad::Status::error);
        QVERIFY(!stateOf("s1").hasView());
        watch.reset();

        watch = watchShown("s1", namedPet("Tom"));
        QVERIFY(watch);
        QObject listener;
        QList<PetLoad::Status> statuses;
        pets().provider("s1")->listen(&listener, [&](const PetLoad &load) { statuses << load.status; });
        peer->route("GET", "/pet", Reply::json(503, R"({"error":"busy"})"));
        sendFrame(Json{{"type", "pet_state"}, {"visiting", true}, {"place", {{"kind", "away"}}}});
        QTRY_COMPARE(stateOf("s1").view->place.kind, PetPlaceKind::away);
        QVERIFY(timers->fire(kJitter));
        QVERIFY(peer->waitForRequests("GET", "/pet", 1));
        // The failed reload drops nothing: a later event still applies to the same view.
        sendFrame(Json{{"type", "pet_state"}, {"visiting", true}, {"food", 9}});
        QTRY_COMPARE(stateOf("s1").view->pet->food, 9);
        QCOMPARE(stateOf("s1").status, PetLoad::Status::data);
        QVERIFY(!statuses.contains(PetLoad::Status::error)); // never shown as failed
        QCOMPARE(stateOf("s1").view->pet->name, QStringLiteral("Tom"));
    }

    // Two reconnects and a visiting flip in one wait: one load, with the central part because
    // the pet has no name yet.
    void reconnectsAndFlipMakeOneLoad()
    {
        auto watch = watchShown("s1", namedPet(nullptr));
        QVERIFY(watch);
        auto &ws = *fx->session().api().communityWs;
        ws.connectionStateStream().add(WsConnectionState::connected);
        ws.connectionStateStream().add(WsConnectionState::connected);
        sendFrame(Json{{"type", "pet_state"}, {"visiting", true}, {"asleep", true}});
        QTRY_VERIFY(stateOf("s1").view->asleep);
        QCOMPARE(timers->activeCount(kJitter), 1);
        QVERIFY(timers->fire(kJitter));
        QVERIFY(peer->waitForRequests("GET", "/servers/s1/pet", 1));
        QCOMPARE(peer->count("GET", "/pet"), 1);
        QCOMPARE(timers->activeCount(kJitter), 0);
        // The next reconnect waits again.
        QTRY_VERIFY(!stateOf("s1").view->asleep); // the reload's answer is in
        ws.connectionStateStream().add(WsConnectionState::connected);
        QTRY_COMPARE(timers->activeCount(kJitter), 1);
    }

    // A reload of the community part only (with the device's zone): the central parts stay; a
    // pet that appeared meanwhile brings one central request.
    void communityOnlyReloads()
    {
        auto watch =
            watchShown("s1", namedPet("Tom"), Json{{"tally", {{{"name", "Rex"}, {"votes", 3}}}}, {"my_vote", "Rex"}});
        QVERIFY(watch);
        Json fresh = namedPet("Other");
        fresh["place"] = {{"kind", "text"}, {"channel_id", "c9"}};
        fresh["my_bond"] = {{"hearts", 5}};
        peer->route("GET", "/pet", Reply::json(200, body(fresh)));
        await(pets().claimZone("s1", "Europe/Paris"));
        const PetView &view = *stateOf("s1").view;
        QCOMPARE(view.pet->name, QStringLiteral("Tom"));
        QCOMPARE(view.myVote, QStringLiteral("Rex"));
        QCOMPARE(view.tally.size(), 1);
        QCOMPARE(view.place.channelId, QStringLiteral("c9"));
        QCOMPARE(view.myHearts, 5);
        QCOMPARE(peer->requests("GET", "/pet").last().query, QStringLiteral("tz=Europe%2FParis"));
        QCOMPARE(peer->count("GET", "/servers/s1/pet"), 0);
        watch.reset();

        watch = watchShown("s1", Json::object());
        QVERIFY(watch);
        QVERIFY(!stateOf("s1").view->pet);
        peer->route("GET", "/pet", Reply::json(200, body(namedPet("New"))));
        peer->route("GET", "/servers/s1/pet", Reply::json(200, R"({"my_vote":"Zed"})"));
        await(pets().claimZone("s1", QString()));
        QCOMPARE(peer->count("GET", "/servers/s1/pet"), 1);
        QCOMPARE(stateOf("s1").view->myVote, QStringLiteral("Zed"));
        // A failed one keeps the view.
        peer->route("GET", "/pet", Reply::json(500, "{}"));
        await(pets().claimZone("s1", QString()));
        QCOMPARE(stateOf("s1").status, PetLoad::Status::data);
    }

    // "visitors": [] drops the active visitor and keeps the asked visit with its channel; a
    // frame without the key leaves the visits alone.
    void emptyVisitorsKeepAskedVisits()
    {
        Json community = namedPet("Tom");
        community["remote"]["visits_in"] =
            Json::array({Json{{"id", "a1"}, {"state", "active"}}, Json{{"id", "q1"}, {"state", "asked"}}});
        community["visitor_channel_id"] = "vc";
        auto watch = watchShown("s1", community);
        QVERIFY(watch);
        sendFrame(Json{{"type", "pet_state"}, {"food", 1}});
        QTRY_COMPARE(stateOf("s1").view->pet->food, 1);
        QCOMPARE(stateOf("s1").view->visitsIn.size(), 2);

        sendFrame(Json{{"type", "pet_state"}, {"visitors", Json::array()}, {"food", 2}});
        QTRY_COMPARE(stateOf("s1").view->pet->food, 2);
        const PetView &view = *stateOf("s1").view;
        QCOMPARE(view.visitsIn.size(), 1);
        QCOMPARE(view.visitsIn.first().id, QStringLiteral("q1"));
        QCOMPARE(view.visitorChannelId, QStringLiteral("vc"));
        QCOMPARE(timers->activeCount(kJitter), 0);
    }

    // Another server asking to send its pet: a visit asked again replaces its entry at the end,
    // and the frame's channel becomes the visitor channel; a visit without an id is dropped.
    void visitAskedReplacesItsEntry()
    {
        Json community = namedPet("Tom");
        community["remote"]["visits_in"] = Json::array(
            {Json{{"id", "q1"}, {"state", "asked"}, {"pet_name", "Old"}}, Json{{"id", "q2"}, {"state", "asked"}}});
        auto watch = watchShown("s1", community);
        QVERIFY(watch);
        sendFrame(Json{{"type", "pet_visit_asked"}, {"visit", {{"id", ""}}}, {"visitor_channel_id", "x"}});
        sendFrame(Json{{"type", "pet_visit_asked"},
                       {"visit", {{"id", "q1"}, {"state", "asked"}, {"pet_name", "New"}}},
                       {"visitor_channel_id", "vc"}});
        QTRY_COMPARE(stateOf("s1").view->visitorChannelId, QStringLiteral("vc"));
        const QList<PetVisit> &visits = stateOf("s1").view->visitsIn;
        QCOMPARE(visits.size(), 2);
        QCOMPARE(visits.at(0).id, QStringLiteral("q2"));
        QCOMPARE(visits.at(1).petName, QStringLiteral("New"));
        QCOMPARE(timers->activeCount(kJitter), 0);
    }

    // A new name for a named pet clears the tally and the own vote and asks nothing more; the
    // first name also reloads with the central part.
    void newNameClearsTheTally()
    {
        auto watch =
            watchShown("s1", namedPet("Tom"), Json{{"tally", {{{"name", "Rex"}, {"votes", 3}}}}, {"my_vote", "Rex"}});
        QVERIFY(watch);
        QCOMPARE(stateOf("s1").view->tally.size(), 1);
        sendFrame(Json{{"type", "pet_state"}, {"name", "Rex"}, {"coat", "grey"}});
        QTRY_COMPARE(stateOf("s1").view->pet->name, QStringLiteral("Rex"));
        QVERIFY(stateOf("s1").view->tally.isEmpty());
        QVERIFY(!stateOf("s1").view->myVote);
        QCOMPARE(stateOf("s1").view->pet->coat, QStringLiteral("grey"));
        QCOMPARE(timers->activeCount(kJitter), 0);
        watch.reset();

        watch = watchShown("s1", namedPet(nullptr));
        QVERIFY(watch);
        sendFrame(Json{{"type", "pet_state"}, {"name", "Milo"}});
        QTRY_COMPARE(stateOf("s1").view->pet->name, QStringLiteral("Milo"));
        QVERIFY(timers->fire(kJitter));
        QVERIFY(peer->waitForRequests("GET", "/servers/s1/pet", 1));
    }

    // Without an address while the list loads, the state waits 5 s at most; the list arriving
    // ends the wait at once.
    void theFiveSecondWait()
    {
        peer->route("GET", "/servers/s9", Reply::json(200, R"({"api_url":")" + base().toUtf8() + R"("})"));
        peer->route("GET", "/pet", Reply::json(200, body(namedPet("Tom"))));
        peer->route("GET", "/servers/s9/pet", Reply::json(200, "{}"));
        pets().setServerListPending(true);
        auto watch = pets().watch("s9");
        QCOMPARE(timers->activeCount(PetStates::kServerListWait), 1);
        QCOMPARE(peer->count("GET", "/pet"), 0);
        QVERIFY(timers->fire(PetStates::kServerListWait));
        QTRY_VERIFY(hasData("s9"));
        QCOMPARE(peer->count("GET", "/servers/s9"), 1);     // the list never named it: looked up
        QCOMPARE(peer->count("GET", "/servers/s9/pet"), 1); // a first load has the central part
        watch.reset();

        // A known address needs no wait.
        pets().setServerListPending(true);
        auto known = pets().watch("s1");
        QCOMPARE(timers->activeCount(PetStates::kServerListWait), 0);
        QTRY_VERIFY(hasData("s1"));
        known.reset();

        pets().setServerListPending(true);
        peer->clearRequests();
        watch = pets().watch("s8");
        QCOMPARE(timers->activeCount(PetStates::kServerListWait), 1);
        pets().noteServerList({{QStringLiteral("s8"), base()}});
        QCOMPARE(timers->activeCount(PetStates::kServerListWait), 0);
        QTRY_VERIFY(hasData("s8"));
        QCOMPARE(peer->count("GET", "/servers/s8"), 0);
    }

    // Hearts change only for the signed-in member's own petting; unknown tricks never arrive.
    void pettingAndTricksFromTheSocket()
    {
        auto watch = watchShown("s1", namedPet("Tom"));
        QVERIFY(watch);
        QStringList tricks;
        QObject listener;
        watch->tricks().listen(&listener, [&](const PetTrickEvent &e) { tricks << e.trick; });
        sendFrame(Json{{"type", "pet_petted"}, {"by", "other"}, {"bond_hearts_for_by", 5}});
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "moonwalk"}});
        sendFrame(Json{{"type", "pet_trick"}, {"trick", ""}});
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "flip"}, {"by", "other"}});
        QTRY_COMPARE(tricks, QStringList{"flip"});
        QCOMPARE(stateOf("s1").view->myHearts, 2);
        sendFrame(Json{{"type", "pet_petted"}, {"by", "me"}, {"bond_hearts_for_by", 4}});
        QTRY_COMPARE(stateOf("s1").view->myHearts, 4);
    }

    // The last watch ends the state: no timer left, a load running drops its answer.
    void lastWatchTearsDown()
    {
        auto watch = watchShown("s1", namedPet(nullptr));
        QVERIFY(watch);
        auto second = pets().watch("s1");
        QCOMPARE(stateOf("s1").view->pet->food, 3); // joined the shown state, no new load
        fx->session().api().communityWs->connectionStateStream().add(WsConnectionState::connected);
        QTRY_COMPARE(timers->activeCount(kJitter), 1);
        watch.reset();
        QVERIFY(pets().isWatched("s1"));
        second.reset();
        QVERIFY(!pets().isWatched("s1"));
        QCOMPARE(timers->activeCount(kJitter), 0);
        QCOMPARE(peer->count("GET", "/pet"), 0);
    }

    // The owner's coat goes to the server first; a refusal leaves the view. The personality too.
    void coatIsSentThenShown()
    {
        auto watch = watchShown("s1", namedPet("Tom"));
        QVERIFY(watch);
        peer->route("PUT", "/pet/coat", Reply::json(403, R"({"error":"forbidden"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(pets().setCoat("s1", "void")));
        QCOMPARE(stateOf("s1").view->pet->coat, QStringLiteral("snow"));
        peer->route("PUT", "/pet/coat", Reply::json(200, "{}"));
        await(pets().setCoat("s1", "void"));
        QCOMPARE(stateOf("s1").view->pet->coat, QStringLiteral("void"));
        QCOMPARE(peer->requests("PUT", "/pet/coat").last().body, QByteArray(R"({"coat":"void"})"));
        peer->route("PUT", "/pet/personality", Reply::json(200, "{}"));
        await(pets().setPersonality("s1", "shy"));
        QCOMPARE(stateOf("s1").view->pet->personality, QStringLiteral("shy"));
        QCOMPARE(peer->requests("PUT", "/pet/personality").last().body, QByteArray(R"({"text":"shy"})"));
    }
};

VEBRIN_TEST(TestPetStates)
#include "pet_states_test.moc"
