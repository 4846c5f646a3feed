// The session's rewards: the wear bodies the service reads, a reload that keeps what was shown
// until it answers and is told apart from an empty collection when it fails, answers of older
// loads dropped, the socket's and the announcer's reloads, the introduction's "first", the Quorin
// Kingdom report sent once, community quests read tolerantly, and nothing sent in offgrid mode.
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/rewards/rewards_state.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/reward_service.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

const QString kMine = QStringLiteral("/rewards/me");

// A null pointer becomes a JSON null, meaning that nothing is worn. The two items stay the same in
// every reply: the hat has a price and no variant, the sword a variant and no price, and the tests
// below rely on both differences.
QByteArray rewardsReply(const char *hat, const char *weapon = nullptr)
{
    Json reply{
        {"items", Json::array({Json{{"id", "hat:fedora"}, {"kind", "hat"}, {"ref", "fedora"}, {"price_sparks", 50}},
                               Json{{"id", "weapon:kings_sword"},
                                    {"kind", "weapon"},
                                    {"ref", "kings_sword"},
                                    {"metadata", {{"variant", "regal"}}}}})},
        {"worn_hat_id", hat ? Json(hat) : Json()},
        {"worn_weapon_id", weapon ? Json(weapon) : Json()}};
    return QByteArray::fromStdString(reply.dump());
}

} // namespace

// Runs the session's real rewards state against a local test peer. Tests script the peer's replies
// by method and path, then check both the state and the requests the peer recorded.
class TestRewardsState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    rewards::RewardsState &state() { return fx->session().rewards(); }
    // Needs at least one recorded request, since last() must not be called on an empty list.
    // Bodies are compared as parsed JSON, so key order and spacing do not matter.
    Json lastBody(const QByteArray &method, const QString &path)
    {
        return Json::parse(peer->requests(method, path).last().body.toStdString());
    }

private Q_SLOTS:
    // Signs in as "me" through the token's sub claim. Tests look up the worn weapon and the banner
    // entry under that id. The routes set here are the defaults that single tests override.
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        peer->route("GET", kMine, Reply::json(200, rewardsReply("fedora")));
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"me","username":"me"})"));
    }
    void cleanup() { stopPeerSession(); }

    // The bodies for taking something off differ: hat and weapon send an empty string, the vehicle
    // sends null. The vehicle's id also gains its prefix on the way, so "cruiser" is sent as
    // "vehicle:cruiser".
    void wearBodies_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("id"); // "-" for none
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no hat") << "hat"
                                << "-"
                                << "/rewards/me/hat" << QByteArray(R"({"hat_id":""})");
        QTest::newRow("a hat") << "hat"
                               << "fedora"
                               << "/rewards/me/hat" << QByteArray(R"({"hat_id":"fedora"})");
        QTest::newRow("no weapon") << "weapon"
                                   << "-"
                                   << "/rewards/me/weapon" << QByteArray(R"({"weapon_id":""})");
        QTest::newRow("no vehicle") << "vehicle"
                                    << "-"
                                    << "/rewards/me/vehicle" << QByteArray(R"({"item_id":null})");
        QTest::newRow("the cruiser") << "vehicle"
                                     << "cruiser"
                                     << "/rewards/me/vehicle" << QByteArray(R"({"item_id":"vehicle:cruiser"})");
        QTest::newRow("visibility") << "public"
                                    << "-"
                                    << "/rewards/me/visibility" << QByteArray(R"({"public":false})");
    }
    // A change the service took reloads the rewards; a refused one changes nothing.
    void wearBodies()
    {
        QFETCH(QString, what);
        QFETCH(QString, id);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // Turns the table's "-" into nullopt, the argument that takes the item off. The visibility
        // row carries "-" as well but does not use it.
        const std::optional<QString> item = id == u"-" ? std::nullopt : std::optional<QString>(id);
        // Puts the four calls behind one bool, so the refused and the accepted attempt below run
        // exactly the same request.
        const auto run = [&] {
            if (what == u"hat")
                return await(state().wearHat(item));
            if (what == u"weapon")
                return await(state().wearWeapon(item));
            if (what == u"vehicle")
                return await(state().wearVehicle(item));
            return await(state().setCollectionPublic(false));
        };
        // The refusal comes first, while the counters are still zero, so any reload or change
        // signal it caused would be visible.
        peer->route("PUT", path, Reply::json(500, R"({"error":"x"})"));
        QVERIFY(!run());
        QCOMPARE(peer->count("GET", kMine), 0);
        QCOMPARE(state().wornChanges().value(), 0);
        // Routing the same path again replaces the refusal. This reply names the sword as worn,
        // whereas the default GET reply names no weapon.
        peer->route("PUT", path, Reply::json(200, rewardsReply(nullptr, "kings_sword")));
        QVERIFY(run());
        // The worn weapon is remembered at once, before the reload answers.
        if (what == u"weapon")
            QCOMPARE(fx->session().cosmetics().weaponOf(QStringLiteral("me")), QStringLiteral("kings_sword"));
        QCOMPARE(lastBody("PUT", path), Json::parse(body.toStdString()));
        QVERIFY(peer->waitForRequests("GET", kMine, 1));
        // The request reaching the peer does not mean that its answer was taken in. The serial
        // rises only with an accepted answer, so the test waits for that.
        QVERIFY(QTest::qWaitFor([&] { return state().rewards().read().serial == 1; }));
        // Visibility does not alter what is worn, so the change counter and the profile reload are
        // expected for the other rows only.
        if (what != u"public") {
            QCOMPARE(state().wornChanges().value(), 1);
            QVERIFY(peer->waitForRequests("GET", "/profiles/me", 1));
        }
    }

    // What was shown stays while a reload runs; a failed load says so and shows nothing, which
    // the screen tells apart from an empty collection.
    void reloadKeepsWhatWasShown()
    {
        await(state().reload());
        QCOMPARE(state().rewards().read().rewards->wornHatId(), QStringLiteral("fedora"));
        QCOMPARE(state().wornHat().read(), QStringLiteral("fedora"));
        QCOMPARE(state().kingsSwordVariant(), QStringLiteral("regal"));
        // What makes a forge item here is the price: the fedora costs 50 Sparks, while the sword
        // is listed without one.
        QVERIFY(state().isForgeItem(QStringLiteral("hat:fedora")));
        QVERIFY(!state().isForgeItem(QStringLiteral("weapon:kings_sword")));
        // The reply carries a null worn weapon, which must reach the cosmetics as none and not as
        // an empty id.
        QCOMPARE(fx->session().cosmetics().weaponOf(QStringLiteral("me")), std::nullopt);

        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", kMine, Reply::json(200, rewardsReply("sombrero")).heldBy(gate));
        // The reload runs up to its request as soon as it is called, so the loading flag can be
        // read on the next line. The gate keeps the answer back meanwhile.
        auto running = state().reload();
        QVERIFY(state().rewards().read().loading);
        QCOMPARE(state().rewards().read().rewards->wornHatId(), QStringLiteral("fedora"));
        // The count is of all requests since the start of the test: one from the first reload and
        // one from this.
        QVERIFY(peer->waitForRequests("GET", kMine, 2));
        gate->open();
        // A task can be moved but not copied, so it is handed over to await.
        await(std::move(running));
        QVERIFY(!state().rewards().read().loading);
        QCOMPARE(state().wornHat().read(), QStringLiteral("sombrero"));

        peer->route("GET", kMine, Reply::json(500, R"({"error":"x"})"));
        await(state().reload());
        QVERIFY(state().rewards().read().failed);
        // The last good rewards are cleared on failure, and the worn hat derived from them goes
        // with them.
        QVERIFY(!state().rewards().read().rewards);
        QVERIFY(!state().wornHat().read());
        QCOMPARE(state().kingsSwordVariant(), QStringLiteral("regal")); // kept when none is named
    }

    // Of two loads running at once only the newer answer is taken in.
    void olderAnswersAreDropped()
    {
        // The once-only route serves the first request; later ones fall back to the default reply
        // from init. The first load is thus held with "sombrero" while the second gets "fedora"
        // straight away.
        auto firstGate = std::make_shared<testpeer::Gate>();
        peer->routeOnce("GET", kMine, Reply::json(200, rewardsReply("sombrero")).heldBy(firstGate));
        auto first = state().reload();
        // Waiting here makes sure that the held reply goes to the first load. If both requests
        // were under way, they could reach the peer in either order.
        QVERIFY(peer->waitForRequests("GET", kMine, 1));
        auto second = state().reload();
        QVERIFY(peer->waitForRequests("GET", kMine, 2));
        await(std::move(second));
        QCOMPARE(state().wornHat().read(), QStringLiteral("fedora"));
        firstGate->open();
        await(std::move(first));
        QCOMPARE(state().wornHat().read(), QStringLiteral("fedora"));
        // The late answer is not even counted: the serial stays at 1 although two loads were
        // answered.
        QCOMPARE(state().rewards().read().serial, 1);
    }

    // A reload whose answer was dropped for a newer one's ends with that one's answer, so that a
    // caller reading the rewards after it (a celebration run) never reads what was shown before.
    void aSupersededReloadEndsWithTheNewestAnswer()
    {
        // Replies queued with routeOnce are used in order: the first load is answered "sombrero"
        // at once, the second "cap" only when the gate opens.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce("GET", kMine, Reply::json(200, rewardsReply("sombrero")));
        peer->routeOnce("GET", kMine, Reply::json(200, rewardsReply("cap")).heldBy(gate));
        // Takes the state as a parameter instead of capturing it. Parameters are copied into the
        // coroutine's own frame, so they outlast the lambda's closure.
        const auto readAfterReload = [](rewards::RewardsState *s) -> QCoro::Task<std::optional<QString>> {
            co_await s->reload();
            // The reference is taken after the co_await, so it sees what is shown once the reload
            // has ended.
            const std::optional<Rewards> &shown = s->rewards().read().rewards;
            co_return shown ? shown->wornHatId() : std::nullopt;
        };
        auto first = readAfterReload(&state());
        auto second = state().reload();
        QVERIFY(peer->waitForRequests("GET", kMine, 2));
        gate->open();
        // The first reload's own request was answered "sombrero", yet its caller reads "cap",
        // because the reload ended only with the newer answer.
        QCOMPARE(await(std::move(first)), std::optional<QString>(QStringLiteral("cap")));
        QVERIFY(!state().rewards().read().loading);
        // Lets the second task finish within the test, before cleanup takes the session away.
        await(std::move(second));
    }

    // "reward_granted" and the user's own entry in "banners_changed" reload; others' banners only
    // reach the banner cache; the announcer reloads too.
    void listeners()
    {
        // Nothing asked for the rewards yet: a change loads nothing; the first ask loads once.
        state().invalidate();
        state().ensureLoaded();
        state().ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return state().rewards().read().serial == 1; }));
        // One request for three calls: the early invalidate sent nothing and the second
        // ensureLoaded joined the first.
        QCOMPARE(peer->count("GET", kMine), 1);
        QVERIFY(state().listensToSocket());
        WsClient &ws = *fx->session().api().coreWs;
        await(ws.connect());
        // A frame sent before the socket is open would have nobody to reach.
        QVERIFY(peer->waitForSockets(1));
        peer->sendFrame(QStringLiteral(R"({"type":"banners_changed","banners":{"bob":"red"}})"));
        // Bob's banner arriving in the cache proves that the frame was handled. Only then does the
        // unchanged request count below mean that it caused no reload.
        QVERIFY(QTest::qWaitFor([&] { return fx->session().cosmetics().bannerOf(QStringLiteral("bob")).has_value(); }));
        QCOMPARE(peer->count("GET", kMine), 1);
        // The same kind of frame, now with the signed-in user's own id among the banners.
        peer->sendFrame(QStringLiteral(R"({"type":"banners_changed","banners":{"me":"red"}})"));
        QVERIFY(peer->waitForRequests("GET", kMine, 2));
        peer->sendFrame(QStringLiteral(R"({"type":"reward_granted"})"));
        QVERIFY(peer->waitForRequests("GET", kMine, 3));
        fx->app().rewards().notifyChanged(false);
        QVERIFY(peer->waitForRequests("GET", kMine, 4));
    }

    // Only a JSON true counts as the first time. The text "true" and a missing field both read as
    // false, and only a failed request gives no answer at all.
    void onboarded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("first"); // -1 none
        QTest::newRow("first") << 200 << QByteArray(R"({"first":true})") << 1;
        QTest::newRow("a text") << 200 << QByteArray(R"({"first":"true"})") << 0;
        QTest::newRow("missing") << 200 << QByteArray("{}") << 0;
        QTest::newRow("failed") << 500 << QByteArray(R"({"error":"x"})") << -1;
    }
    void onboarded()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, first);
        peer->route("POST", "/rewards/me/onboarded", Reply::json(status, reply));
        const std::optional<bool> answer = await(state().markOnboarded());
        // Folds the three outcomes into one number to match the table: -1 for no answer, 0 for
        // false, 1 for true.
        QCOMPARE(answer ? int(*answer) : -1, first);
    }

    void quorinKingdomOnce()
    {
        const QString path = QStringLiteral("/rewards/me/quorin-kingdom");
        peer->routeOnce("POST", path, Reply::json(500, R"({"error":"x"})"));
        peer->route("POST", path, Reply::json(200, rewardsReply(nullptr, "kings_sword")));
        QVERIFY(!await(state().reportQuorinKingdom()));
        QVERIFY(await(state().reportQuorinKingdom())); // the failure let it go again
        // Returns false without asking the service. The count of 2 that follows is the failed
        // attempt and the successful one.
        QVERIFY(!await(state().reportQuorinKingdom()));
        QCOMPARE(peer->count("POST", path), 2);
        // The report's reply is taken in like a wear reply: its worn weapon goes into the
        // cosmetics without a separate reload being awaited.
        QCOMPARE(fx->session().cosmetics().weaponOf(QStringLiteral("me")), QStringLiteral("kings_sword"));
        // The flag is the session's: the next account reports for itself.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "you"}}), QStringLiteral("r")));
        // state() looks the session up on every call, so this asks the new account's state. A
        // reference kept from before the sign-in could not be relied on here.
        QVERIFY(await(state().reportQuorinKingdom()));
        QCOMPARE(peer->count("POST", path), 3);
    }

    void communityQuests()
    {
        // The slash in the server id must be sent as %2F, or "s/1" would be read as two path
        // segments.
        const QString path = QStringLiteral("/servers/s%2F1/quests");
        // Each of the two quests spells the item key differently, and both spellings must be read.
        // The bare 3 between them is skipped without harming its neighbours.
        peer->route("GET", path, Reply::json(200, R"({"data":[{"trigger":"t1","itemId":"banner:red","done":true},3,
                                        {"trigger":"t2","item_id":"banner:blue","progress":{"current":1,"target":2}}]})"));
        // Both calls are made before either is awaited, so the second has to join the request
        // already under way: one GET, one change signal.
        auto first = state().ensureCommunityQuests(QStringLiteral("s/1"));
        auto second = state().ensureCommunityQuests(QStringLiteral("s/1"));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(peer->count("GET", path), 1);
        const QList<CommunityQuest> quests = *state().communityQuests(QStringLiteral("s/1"));
        QCOMPARE(quests.size(), 2);
        QCOMPARE(quests.at(0).itemId(), QStringLiteral("banner:red"));
        QCOMPARE(quests.at(1).progress()->target, 2);
        QCOMPARE(state().questChanges().value(), 1);
        peer->route("GET", QStringLiteral("/servers/s2/quests"), Reply::json(200, R"({"data":{"trigger":"t"}})"));
        await(state().ensureCommunityQuests(QStringLiteral("s2")));
        // The list exists but is empty, which is different from a server whose quests were never
        // asked for. A data field that is not a list ends up this way.
        QCOMPARE(state().communityQuests(QStringLiteral("s2"))->size(), 0);
        // A quest of the wrong shape fails the reply: no quests rather than a throw.
        peer->route("GET", QStringLiteral("/servers/s3/quests"),
                    Reply::json(200, R"({"data":[{"trigger":"t1","item_id":"banner:red"},{"trigger":{}}]})"));
        // Unlike the bare number earlier, an object with a wrongly typed trigger discards the
        // whole reply, including the valid first quest.
        await(state().ensureCommunityQuests(QStringLiteral("s3")));
        QCOMPARE(state().communityQuests(QStringLiteral("s3"))->size(), 0);
    }

    void offgridSendsNothing()
    {
        fx->app().mode().enterOffgrid();
        QVERIFY(!state().listensToSocket());
        await(state().reload());
        // Being offgrid shows as a failed load, so the screen does not take it for an empty
        // collection.
        QVERIFY(state().rewards().read().failed);
        await(state().ensureCommunityQuests(QStringLiteral("s1")));
        QCOMPARE(state().communityQuests(QStringLiteral("s1"))->size(), 0);
        // Counts cannot be negative, so a sum of zero proves that neither path was asked.
        QCOMPARE(peer->count("GET", kMine) + peer->count("GET", QStringLiteral("/servers/s1/quests")), 0);
    }
};

// Registers the class with the shared test runner, which this source relies on as it has no main
// of its own.
VEBRIN_TEST(TestRewardsState)
#include "rewards_state_test.moc"
