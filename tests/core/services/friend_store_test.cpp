// The friends store against a scripted server and its socket: reloads that collapse, the 20 s
// freshness, optimistic actions and their rollback, resets and offgrid mode.
#include <QtTest>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/friend_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// A friendship or request with `other`, as the server lists it.
Json relation(const QString &id, const QString &other)
{
    // The one shape serves friends, requests and blocked users alike, so "status" says accepted
    // even in a pending request. The tests still expect pendingIn for such an entry: the list it
    // came in decides the state, not this field. "me" matches the token's subject set in init.
    return Json{{"id", id},
                {"user_id", "me"},
                {"friend_id", other},
                {"status", "accepted"},
                {"friend", Json{{"id", other}, {"username", "name-" + other.toStdString()}}}};
}

// Builds a reply body with one key; each pair is the id of the relation, then the id of the other
// user. {{"r1", "cat"}} under "requests" gives one entry with id r1 and friend_id cat.
QByteArray listOf(const char *key, std::initializer_list<std::pair<const char *, const char *>> items)
{
    // Starting from an array makes an empty list of items come out as [] and not as null.
    Json list = Json::array();
    for (const auto &[id, other] : items)
        list.push_back(relation(QLatin1String(id), QLatin1String(other)));
    return json::dump(Json{{key, list}});
}
} // namespace

// Each test scripts the peer's routes, runs one store action and then checks two things: the state
// the store shows for a user, and how many requests reached the peer. The request counts prove
// reloads, since one reload reads /friends once. Routing the same method and path again replaces
// the earlier reply, which is how a test changes the server's mind halfway. The fixture and the
// peer come from the PeerSession base and are renewed around every test and data row.
class TestFriendStore : public QObject, private testsupport::PeerSession
{
    Q_OBJECT
    qint64 now = 1700000000000LL;

    FriendStore &store() { return fx->session().friends(); }

    // The cast used throughout: ann and bob are friends, cat has asked (r1), dan was asked (r2),
    // and eve is in no list. Only the /friends reply is delayed, which is enough to hold a whole
    // reload open. The blocked list is left to the tests that need it.
    void scriptLists(int delayMs = 0)
    {
        peer->route("GET", "/friends",
                    Reply::json(200, listOf("friends", {{"f1", "ann"}, {"f2", "bob"}})).delay(delayMs));
        peer->route("GET", "/friends/requests/incoming", Reply::json(200, listOf("requests", {{"r1", "cat"}})));
        peer->route("GET", "/friends/requests/outgoing", Reply::json(200, listOf("requests", {{"r2", "dan"}})));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // All tests run on one object, so a clock moved by an earlier row must be set back.
        now = 1700000000000LL;
        // The app reads the member through this, so adding to now makes time pass without waiting.
        fx->app().setClock([this] { return now; });
        // The lifetime is 30 years of 365 days, 946080000 seconds, which still fits a 32-bit int;
        // the token cannot run out during a test.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600 * 24 * 365 * 30, Json{{"sub", "me"}}),
                                     QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void theListsGiveEachUserOneState()
    {
        scriptLists();
        peer->route("GET", "/friends/blocked", Reply::json(200, listOf("blocked", {{"b1", "bob"}})));
        // Before the first load a person keeps whatever state it came with.
        const Person stranger =
            Person::fromJson(Json{{"id", "eve"}, {"username", "eve"}}).copyWith({.friendState = FriendState::friends});
        QCOMPARE(toString(store().decorate(stranger).friendState()), toString(FriendState::friends));
        await(store().ensureLoaded());
        // The blocked list is loaded apart from the other three, so ensureLoaded alone would not
        // make bob blocked.
        await(store().ensureBlockedLoaded());
        QCOMPARE(toString(store().stateOf(QStringLiteral("ann"))), toString(FriendState::friends));
        QCOMPARE(toString(store().stateOf(QStringLiteral("cat"))), toString(FriendState::pendingIn));
        QCOMPARE(toString(store().stateOf(QStringLiteral("dan"))), toString(FriendState::pendingOut));
        // Both a friend and blocked: blocked wins.
        QCOMPARE(toString(store().stateOf(QStringLiteral("bob"))), toString(FriendState::blocked));
        QCOMPARE(store().incomingCount(), 1);
        QVERIFY(store().incomingFrom(QStringLiteral("cat")));
        QVERIFY(store().outgoingTo(QStringLiteral("dan")));
        const Person ann = Person::fromJson(Json{{"id", "ann"}, {"username", "ann"}});
        QCOMPARE(toString(store().decorate(ann).friendState()), toString(FriendState::friends));
        // The same Person that kept "friends" before the load now loses it: once the lists are
        // known, being in none of them means none.
        QCOMPARE(toString(store().decorate(stranger).friendState()), toString(FriendState::none));
    }

    // Friend events from the central socket while a reload runs lead to exactly one more.
    void socketEventsDuringARefreshCollapseIntoOne()
    {
        // The 300 ms keep the first read unanswered while the three events arrive.
        scriptLists(300);
        WsClient &ws = *fx->session().api().coreWs;
        QObject owner;
        int changes = 0;
        store().listen(&owner, [&changes] { ++changes; });
        await(ws.connect());
        // A frame sent before the socket is up would reach nobody, and the test would then wait
        // for a reload that never starts.
        QVERIFY(peer->waitForSockets(1));

        auto running = store().refresh(true);
        // The events must fall inside the running reload, so they are sent only once the peer has
        // seen its request.
        QVERIFY(peer->waitForRequests("GET", "/friends", 1));
        for (const char *type : {"friend_request", "friend_accepted", "friend_removed"})
            peer->sendFrame(json::dumpText(Json{{"type", type}}));
        await(std::move(running));
        QVERIFY(peer->waitForRequests("GET", "/friends", 2));
        QTest::qWait(800); // room for a third read, which must not come
        // One read for the refresh and one for all three events; a reload per event would have
        // made four.
        QCOMPARE(peer->count("GET", "/friends"), 2);
        QVERIFY(changes >= 2);

        // Once idle, a single event reloads again.
        peer->sendFrame(QStringLiteral(R"({"type":"friend_request"})"));
        QVERIFY(peer->waitForRequests("GET", "/friends", 3));
    }

    void plainRefreshWaits20sAfterACompleteFetch_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<bool>("outgoingFails");
        QTest::addColumn<int>("fetches");
        QTest::newRow("10 s after") << 10 << false << 1;
        // The bound is exclusive: at exactly 20000 ms the lists are no longer fresh and are
        // fetched again.
        QTest::newRow("20 s after") << 20 << false << 2;
        // No time passes in this row, so only the failed outgoing list can cause the second fetch.
        QTest::newRow("after a partial fetch") << 0 << true << 2;
    }
    void plainRefreshWaits20sAfterACompleteFetch()
    {
        QFETCH(int, secondsLater);
        QFETCH(bool, outgoingFails);
        QFETCH(int, fetches);
        scriptLists();
        if (outgoingFails)
            peer->route("GET", "/friends/requests/outgoing", Reply::json(500, R"({"error":"down"})"));
        await(store().refresh());
        // A partial fetch still counts as loaded. It only fails to start the 20 s during which a
        // plain refresh is skipped.
        QVERIFY(store().loaded());
        now += secondsLater * 1000LL;
        await(store().refresh());
        QCOMPARE(peer->count("GET", "/friends"), fetches);
    }

    // An action shows at once; a refusal puts back what the lists say and hands the refusal on.
    void sendRequestShowsAtOnceAndRollsBack()
    {
        scriptLists();
        await(store().ensureLoaded());
        peer->route("POST", "/friends/request",
                    Reply::json(409, R"({"error":"Already friends","code":"ALREADY_FRIENDS"})").delay(200));
        // A QCoro task runs at once up to its first suspension. The pending state must therefore
        // be there on the next line, before the event loop has run and long before the delayed
        // answer.
        auto sending = store().sendRequest(QStringLiteral("eve"), QStringLiteral("eve"));
        QCOMPARE(toString(store().stateOf(QStringLiteral("eve"))), toString(FriendState::pendingOut));
        const auto refusal = await(std::move(sending));
        QVERIFY(refusal);
        QCOMPARE(refusal->status, 409);
        QCOMPARE(refusal->code, std::optional<QString>(QStringLiteral("ALREADY_FRIENDS")));
        QCOMPARE(refusal->error, QStringLiteral("Already friends"));
        QCOMPARE(toString(store().stateOf(QStringLiteral("eve"))), toString(FriendState::none));
        // The single read is the one made by ensureLoaded.
        QCOMPARE(peer->count("GET", "/friends"), 1); // no refresh after a refusal

        // Held back: said in the user's words, whatever the server wrote.
        peer->route("POST", "/friends/request",
                    Reply::json(429, R"({"error":"Too many friend requests","code":"RATE_LIMITED"})"));
        const auto held = await(store().sendRequest(QStringLiteral("eve"), QStringLiteral("eve")));
        QVERIFY(held && held->status == 429);
        // The status stays 429, but the text is the translated one and not the server's "Too many
        // friend requests".
        QCOMPARE(held->error, i18n::tr(QStringLiteral("friend_request_too_soon")));

        peer->route("POST", "/friends/request", Reply::drop());
        const auto lost = await(store().sendRequest(QStringLiteral("eve"), QStringLiteral("eve")));
        // With the connection dropped there is no HTTP status, so the refusal carries 0 and a text
        // of its own.
        QVERIFY(lost && lost->status == 0 && lost->error == QStringLiteral("Error sending request"));
    }

    void refusedActionsRestoreTheLists_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("stateMeanwhile");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<bool>("reloadFails"); // the network is down for the reload after the refusal
        QTest::newRow("block a friend") << QStringLiteral("block") << QStringLiteral("ann")
                                        << toString(FriendState::blocked) << toString(FriendState::friends) << false;
        QTest::newRow("block a requester")
            << QStringLiteral("block") << QStringLiteral("cat") << toString(FriendState::blocked)
            << toString(FriendState::pendingIn) << false;
        QTest::newRow("remove a friend") << QStringLiteral("remove") << QStringLiteral("ann")
                                         << toString(FriendState::none) << toString(FriendState::friends) << false;
        // bob is also in the friends list, yet while the unblock is pending he shows as none and
        // not as friends.
        QTest::newRow("unblock") << QStringLiteral("unblock") << QStringLiteral("bob") << toString(FriendState::none)
                                 << toString(FriendState::blocked) << false;
        QTest::newRow("accept") << QStringLiteral("accept") << QStringLiteral("cat") << toString(FriendState::friends)
                                << toString(FriendState::pendingIn) << false;
        QTest::newRow("cancel") << QStringLiteral("cancel") << QStringLiteral("dan") << toString(FriendState::none)
                                << toString(FriendState::pendingOut) << false;
        // Only the rollback can put the lists back here.
        QTest::newRow("remove a friend, reload fails too")
            << QStringLiteral("remove") << QStringLiteral("ann") << toString(FriendState::none)
            << toString(FriendState::friends) << true;
        QTest::newRow("block a requester, reload fails too")
            << QStringLiteral("block") << QStringLiteral("cat") << toString(FriendState::blocked)
            << toString(FriendState::pendingIn) << true;
        QTest::newRow("unblock, reload fails too")
            << QStringLiteral("unblock") << QStringLiteral("bob") << toString(FriendState::none)
            << toString(FriendState::blocked) << true;
    }
    // Runs one action that the server refuses, and checks the store while the answer is pending
    // and again afterwards. "block a friend", for example, takes ann from friends to blocked and
    // back to friends.
    void refusedActionsRestoreTheLists()
    {
        QFETCH(QString, action);
        QFETCH(QString, user);
        QFETCH(QString, stateMeanwhile);
        QFETCH(QString, stateAfter);
        QFETCH(bool, reloadFails);
        scriptLists();
        peer->route("GET", "/friends/blocked", Reply::json(200, listOf("blocked", {{"b1", "bob"}})));
        await(store().ensureLoaded());
        await(store().ensureBlockedLoaded());
        const qsizetype friends = store().friendList().size();
        const qsizetype incoming = store().incomingList().size();
        const qsizetype blocked = store().blockedList().size();
        // The lists are already loaded here, so the dropped replies hit only the reload that
        // follows the refusal.
        if (reloadFails)
            for (const char *path :
                 {"/friends", "/friends/requests/incoming", "/friends/requests/outgoing", "/friends/blocked"})
                peer->route("GET", path, Reply::drop());
        // The 150 ms leave time to look at the store before the refusal arrives. All five action
        // routes get it, although a row uses just one.
        const Reply refused = Reply::json(403, R"({"error":"no"})").delay(150);
        peer->route("POST", "/friends/block", refused);
        peer->route("DELETE", QStringLiteral("/friends/") + user, refused);
        peer->route("DELETE", QStringLiteral("/friends/blocked/") + user, refused);
        peer->route("PUT", "/friends/requests/r1/accept", refused);
        peer->route("DELETE", "/friends/requests/r2", refused);

        // Only the chosen branch is evaluated, so one action starts. accept and cancel take the id
        // of the request (r1 is cat's, r2 is dan's), the others the id of the user. Any other name
        // in the data would run cancel.
        QCoro::Task<bool> task = action == QLatin1String("block")     ? store().block(user)
                                 : action == QLatin1String("remove")  ? store().remove(user)
                                 : action == QLatin1String("unblock") ? store().unblock(user)
                                 : action == QLatin1String("accept")  ? store().accept(QStringLiteral("r1"))
                                                                      : store().cancel(QStringLiteral("r2"));
        QCOMPARE(toString(store().stateOf(user)), stateMeanwhile);
        // Blocking ann or removing her leaves 1 + 1 entries instead of 2 + 1, and blocking cat
        // leaves 2 + 0. accept is not checked here, since it turns a requester into a friend.
        if (action == QLatin1String("block") || action == QLatin1String("remove"))
            QVERIFY(store().friendList().size() + store().incomingList().size() < friends + incoming);
        QVERIFY(!await(std::move(task)));
        QCOMPARE(toString(store().stateOf(user)), stateAfter);
        // The state alone would not show an entry put back twice or a neighbour lost with it; the
        // sizes do.
        QCOMPARE(store().friendList().size(), friends);
        QCOMPARE(store().incomingList().size(), incoming);
        QCOMPARE(store().blockedList().size(), blocked);
        // Every action ends with a reload (a dropped one is tried again).
        if (reloadFails)
            QVERIFY(peer->count("GET", "/friends") > 2);
        else
            QCOMPARE(peer->count("GET", "/friends"), 2);
    }

    void acceptOfAnUnknownRequestStillAsksTheServer()
    {
        scriptLists();
        await(store().ensureLoaded());
        // No list contains zz, so the store has no entry to change and the server alone decides.
        peer->route("PUT", "/friends/requests/zz/accept", Reply::json(200, "{}"));
        QVERIFY(await(store().accept(QStringLiteral("zz"))));
        QCOMPARE(peer->count("PUT", "/friends/requests/zz/accept"), 1);
        QCOMPARE(peer->count("GET", "/friends"), 2);
    }

    void aSuccessfulBlockStaysBlocked()
    {
        scriptLists();
        peer->route("POST", "/friends/block", Reply::json(200, "{}"));
        // The server's blocked list stays empty, so the blocked state checked below can come only
        // from the action itself.
        peer->route("GET", "/friends/blocked", Reply::json(200, listOf("blocked", {})));
        await(store().ensureLoaded());
        QVERIFY(await(store().block(QStringLiteral("ann"))));
        QCOMPARE(toString(store().stateOf(QStringLiteral("ann"))), toString(FriendState::blocked));
        QVERIFY(peer->waitForRequests("GET", "/friends/blocked", 1));
        QCOMPARE(json::parse(peer->requests("POST", "/friends/block").first().body)->value("user_id", ""), "ann");
    }

    // A reset while a reload runs (sign-out, mode switch) drops what the reload brings.
    void aResetDuringARefreshDropsItsResults()
    {
        scriptLists(200);
        auto running = store().refresh(true);
        // Waiting for the request makes sure the reset lands while the reply is still on its way,
        // not before the reload began.
        QVERIFY(peer->waitForRequests("GET", "/friends", 1));
        store().reset();
        await(std::move(running));
        QVERIFY(!store().loaded());
        QVERIFY(store().friendList().isEmpty());
        QCOMPARE(toString(store().stateOf(QStringLiteral("ann"))), toString(FriendState::none));
    }

    void offgridModeDoesNothing()
    {
        scriptLists();
        fx->app().mode().enterOffgrid();
        // Even a forced refresh must return without asking the server.
        await(store().refresh(true));
        const auto refusal = await(store().sendRequest(QStringLiteral("eve"), QStringLiteral("eve")));
        QVERIFY(refusal && refusal->status == 0);
        QCOMPARE(refusal->error, QStringLiteral("Friends are not available on a self-hosted server"));
        QVERIFY(!await(store().accept(QStringLiteral("r1"))));
        QVERIFY(!await(store().remove(QStringLiteral("ann"))));
        QVERIFY(!await(store().block(QStringLiteral("ann"))));
        QVERIFY(!await(store().unblock(QStringLiteral("ann"))));
        // Counts requests on every route, so this covers the refresh and all five actions at once.
        QCOMPARE(peer->requests().size(), 0);
    }

    // A first use in offgrid mode subscribes to nothing, and must not stop the store from
    // subscribing once back in core mode: a later sign-out must still empty it.
    void anEarlyOffgridUseStillWiresSignInLater()
    {
        scriptLists();
        QObject owner;
        fx->app().mode().enterOffgrid();
        // Listening is the first use of the store here, and it happens while still offgrid.
        store().listen(&owner, [] {});
        fx->app().mode().exitToCore();

        await(store().ensureLoaded());
        QVERIFY(!store().friendList().isEmpty());
        // The status is put on the stream directly, without a real sign-out. The store may react
        // later, so the check polls.
        fx->tokens().authStateStream().add(AuthStatus::unauthenticated);
        QTRY_VERIFY(store().friendList().isEmpty());
        QVERIFY(!store().loaded());
        // Nothing calls the store after this; it has to reload by itself when the sign-in is
        // announced.
        fx->tokens().authStateStream().add(AuthStatus::authenticated);
        QTRY_VERIFY(!store().friendList().isEmpty());
    }

    void aModeSwitchEmptiesTheStore()
    {
        scriptLists();
        await(store().ensureLoaded());
        fx->app().mode().enterOffgrid();
        // Entering the mode and announcing the switch are separate calls. The store must be empty
        // as soon as this one returns, since the next check does not wait.
        fx->app().mode().notifySwitched();
        QVERIFY(store().friendList().isEmpty());
        QVERIFY(!store().loaded());
    }
};

VEBRIN_TEST(TestFriendStore)
#include "friend_store_test.moc"
