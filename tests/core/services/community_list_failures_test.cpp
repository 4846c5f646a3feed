// The community list loads against a scripted server that fails: the roles, a channel's
// overrides, the blocked users, the installed bots, the moderation notices and the audit log's
// actor profiles each answer a failed load (never an empty list passing for a loaded one) on an
// error status and on a time-out, and each call goes to the server it names, not to the one
// selected.
#include <QtTest>

#include "await.h"
#include "failure_kind.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/role_service.h"
#include "core/services/community/staff_service.h"
#include "core/services/friend_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {
// Passed through testsupport::scaled before use and set only in the time-out rows, so the other
// rows keep the clients' own limit.
constexpr auto kShortCommunityLimit = 150ms; // the request time limit of these tests

// Each value selects a route in routeOf() and a service call in run(), and the two must agree.
// Both functions handle auditProfiles after the switch, so a new value without its own case would
// run as the profile load.
enum class CommunityLoad { roles, overrides, blocked, installedBots, notices, auditProfiles };

// The loads return ListLoad of different item types; this common shape lets run() return any of
// them and one test body check them all.
struct LoadAnswer
{
    qsizetype count = 0;
    // Empty means the list was loaded, even when count is 0.
    std::optional<RequestFailure> failure;
};

// Keeps the number of items and the failure and drops the items themselves, so a load that fails
// but still carries items shows up as a non-zero count.
template <typename T> LoadAnswer loadAnswerOf(const ListLoad<T> &load)
{
    return {load.items.size(), load.failure};
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the enum. The macro has to stand at global scope, hence
// its place after the unnamed namespace closes.
Q_DECLARE_METATYPE(CommunityLoad)

class TestCommunityListFailures : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    SessionContext &session() { return fx->session(); }
    // Names the scripted peer by its URL instead of relying on the selected server;
    // callsGoToTheNamedServer() depends on that difference.
    CommunityTarget target() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }

    // The method and path of a load and a reply holding one item.
    static std::tuple<QByteArray, QString, QByteArray> routeOf(CommunityLoad load)
    {
        switch (load) {
        case CommunityLoad::roles:
            return {"GET", "/roles", R"({"roles":[{"id":"r1","name":"Mods","position":1}]})"};
        case CommunityLoad::overrides:
            // The "c1" in the path has to match the channel id run() passes, or the request misses
            // this route.
            return {"GET", "/channels/c1/overrides",
                    R"({"overrides":[{"id":"o1","target_type":"role","target_id":"r1","allow":1,"deny":0}]})"};
        case CommunityLoad::blocked:
            return {"GET", "/friends/blocked", R"({"blocked":[{"id":"f1","user":{"id":"u1","username":"ann"}}]})"};
        case CommunityLoad::installedBots:
            return {"GET", "/bots", R"({"bots":[{"id":"b1","name":"Helper"}]})"};
        case CommunityLoad::notices:
            return {"GET", "/moderation/notices", R"({"notices":[{"id":"n1","facts":"spam"}]})"};
        case CommunityLoad::auditProfiles:
            break;
        }
        // "u1" is the id run() asks for, so in the 200 row the batch alone supplies the one
        // expected item.
        return {"POST", "/profiles/batch", R"({"profiles":[{"id":"u1","username":"ann"}]})"};
    }

    // Waits for the real service call behind each value. The blocked users, the notices and the
    // profiles take no target, so for them the service itself picks the server.
    LoadAnswer run(CommunityLoad load)
    {
        switch (load) {
        case CommunityLoad::roles:
            return loadAnswerOf(await(session().roles().listRoles(target())));
        case CommunityLoad::overrides:
            return loadAnswerOf(await(session().roles().listChannelOverrides(target(), QStringLiteral("c1"))));
        case CommunityLoad::blocked:
            return loadAnswerOf(await(session().friends().service().loadBlocked()));
        case CommunityLoad::installedBots:
            return loadAnswerOf(await(session().bots().listInstalledBots(target())));
        case CommunityLoad::notices:
            return loadAnswerOf(await(session().moderation().unreadNotices()));
        case CommunityLoad::auditProfiles:
            break;
        }
        return loadAnswerOf(await(session().auditLog().profiles({QStringLiteral("u1")})));
    }

private Q_SLOTS:
    // Qt Test runs this before every data row, so routes, request counts and shortened time limits
    // don't carry over from one row to the next. If the peer session does not start, QVERIFY
    // returns before the tokens are touched.
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    // Six loads with three outcomes each give 18 rows, named like "roles: 500". The values are
    // streamed in the order the columns were added.
    void loadsSayTheyFailed_data()
    {
        QTest::addColumn<CommunityLoad>("load");
        QTest::addColumn<int>("status"); // 0: no answer
        // The text testsupport::failureKind() gives for the answer; "loaded" stands for no
        // failure.
        QTest::addColumn<QString>("kind");
        const QList<std::pair<const char *, CommunityLoad>> loads = {{"roles", CommunityLoad::roles},
                                                            {"channel overrides", CommunityLoad::overrides},
                                                            {"blocked users", CommunityLoad::blocked},
                                                            {"installed bots", CommunityLoad::installedBots},
                                                            {"moderation notices", CommunityLoad::notices},
                                                            {"audit log profiles", CommunityLoad::auditProfiles}};
        for (const auto &[name, load] : loads) {
            QTest::addRow("%s: 200", name) << load << 200 << "loaded";
            QTest::addRow("%s: 500", name) << load << 500 << "refused 500";
            QTest::addRow("%s: time-out", name) << load << 0 << "timed out";
        }
    }
    void loadsSayTheyFailed()
    {
        QFETCH(CommunityLoad, load);
        QFETCH(int, status);
        QFETCH(QString, kind);
        // Only a peer that never answers meets the short time limit: a real answer never races it.
        if (status == 0) {
            // The loads do not all go through the same client, so both the core client and the one
            // for the target get the short limit, and this has to happen before run() sends
            // anything.
            session().api().coreApi->setRequestTimeout(testsupport::scaled(kShortCommunityLimit));
            session().api().clientFor(target())->setRequestTimeout(testsupport::scaled(kShortCommunityLimit));
        }
        const auto [method, path, body] = routeOf(load);
        const Reply failing = status == 0 ? Reply::noAnswer() : Reply::json(status, R"({"error":"down"})");
        // In a 200 row the main route gets the one-item body, while `failing` is then a 200 with
        // an error body that serves only the single-profile route below.
        peer->route(method, path, status == 200 ? Reply::json(200, body) : failing);
        // A profile the batch could not give is asked for alone.
        peer->route("GET", "/profiles/u1", failing);
        const LoadAnswer answer = run(load);
        QCOMPARE(testsupport::failureKind(answer.failure), kind);
        // A 500 row must give a failure and 0 items, a 200 row no failure and 1 item.
        QCOMPARE(answer.count, qsizetype(answer.failure ? 0 : 1));
        QVERIFY(peer->count(method, path) >= 1);
        // For every load but the profiles the count is exact: a second request after a 500 or a
        // time-out would fail the row. For the profile batch only at least one request is
        // required.
        if (load != CommunityLoad::auditProfiles)
            QCOMPARE(peer->count(method, path), 1);
        if (answer.failure)
            QVERIFY(!answer.failure->text().isEmpty());
    }

    // The counterpart of the failed batch above: here the batch is answered, so an id left out of
    // it must not lead to a request of its own.
    void anActorWithoutProfileIsNoFailure()
    {
        // The batch answers without "u2": a definite none, remembered, and no failure.
        peer->route("POST", "/profiles/batch", Reply::json(200, R"({"profiles":[{"id":"u1","username":"ann"}]})"));
        const ListLoad<User> load = await(session().auditLog().profiles({QStringLiteral("u1"), QStringLiteral("u2")}));
        QVERIFY(!load.failed());
        QCOMPARE(load.items.size(), 1);
        QCOMPARE(load.items.first().id(), QStringLiteral("u1"));
        // A lookup of "u2" alone would be counted here even though the peer has no route for it.
        QCOMPARE(peer->count("GET", "/profiles/u2"), 0);
    }

    void callsGoToTheNamedServer()
    {
        // Another server is selected: the role, moderation and bot calls still go where they name.
        testpeer::TestPeer selected;
        QVERIFY(selected.listen());
        // From here on `selected` is the current community server. It has no routes, but it counts
        // requests, so a call sent to the wrong place is seen.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), selected.baseUrl(), false));
        // Empty lists are enough, since the checks below ask only whether the load failed, and an
        // empty answer is not a failure.
        peer->route("GET", "/roles", Reply::json(200, R"({"roles":[]})"));
        peer->route("DELETE", "/members/u1", Reply::json(200, "{}"));
        peer->route("POST", "/voice/server-mute", Reply::json(200, "{}"));
        peer->route("PUT", "/channels/c1/overrides", Reply::json(200, R"({"id":"o1"})"));
        peer->route("GET", "/bots", Reply::json(200, R"({"bots":[]})"));
        QVERIFY(!await(session().roles().listRoles(target())).failed());
        QVERIFY(await(session().moderation().kickMember(target(), QStringLiteral("u1"))));
        QVERIFY(await(session().moderation().voiceServerMute(target(), QStringLiteral("u1"), true)));
        QVERIFY(await(session().roles().setChannelOverride(target(), QStringLiteral("c1"), 1, 0, QStringLiteral("r1"),
                                                           QStringLiteral("role")))
                    .has_value());
        QVERIFY(!await(session().bots().loadBotList(target())).failed());
        // Has to list the same method and path pairs as the calls above, each of which was made
        // once.
        const QList<std::pair<QByteArray, QString>> routes = {{"GET", "/roles"},
                                                              {"DELETE", "/members/u1"},
                                                              {"POST", "/voice/server-mute"},
                                                              {"PUT", "/channels/c1/overrides"},
                                                              {"GET", "/bots"}};
        for (const auto &[method, path] : routes) {
            // Both sides are checked: the named server got the request once and the selected one
            // never did.
            QCOMPARE(peer->count(method, path), 1);
            QCOMPARE(selected.count(method, path), 0);
        }
        // A target that names no server goes to the configured community server, never to the
        // selected one.
        const ListLoad<Role> none = await(session().roles().listRoles(CommunityTarget{}));
        QVERIFY(!none.failed());
        // One request from the call with target() and one from the empty target, which shows that
        // the configured server is the peer here.
        QCOMPARE(peer->count("GET", "/roles"), 2);
        QCOMPARE(selected.count("GET", "/roles"), 0);
    }
};

VEBRIN_TEST(TestCommunityListFailures)
#include "community_list_failures_test.moc"
