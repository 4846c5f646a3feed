// The member pane's data against the scripted peer as the community server, on manual timers: a
// burst of presence frames reloads once, 2 s after the last; the 30 s tick reloads and retries a
// failed viewer load; a failed viewer load falls back by the channel's visibility; another
// channel empties the rows until its audience is known; a new preloaded list replaces the rows
// without a request.
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/members/members_pane_state.h"
#include "core/services/profile_service.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::isoAt;
using testsupport::kBaseMs;

namespace {

QByteArray memberList(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(Json{{"user_id", id.toStdString()},
                            {"profiles", Json{{"id", id.toStdString()}, {"username", id.toStdString()},
                                              {"status", "online"}, {"last_seen", isoAt(kBaseMs).toStdString()}}}});
    return json::dump(Json{{"members", list}});
}

} // namespace

class TestMembersPaneState : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<MembersPaneState> state;

    MembersPaneState *start(QString channelKey = {}, QString visibility = QStringLiteral("public"))
    {
        SessionContext &session = fx->session();
        state = std::make_unique<MembersPaneState>(MembersPaneState::Services{
            session.api(), session.members(), session.channels(), fx->app().timers(), &session.profiles()});
        MembersPaneState::Params p;
        p.target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        p.channelKey = std::move(channelKey);
        p.channelVisibility = std::move(visibility);
        state->start(p);
        return state.get();
    }
    MembersPaneState::Params params(QString channelKey) const
    {
        MembersPaneState::Params p;
        p.target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        p.channelKey = std::move(channelKey);
        p.channelVisibility = QStringLiteral("private");
        return p;
    }
    void presence()
    {
        fx->session().api().communityWs->on(QStringLiteral("presence_update")).add(Json{{"user_id", "x"}});
        testsupport::deliverQueued();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startSignedIn());
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), false));
        QVERIFY(fx->session().api().communityWs);
        peer->route("GET", "/members", Reply::json(200, memberList({"a", "b"})));
    }
    void cleanup()
    {
        state.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void aPresenceBurstReloadsOnce()
    {
        MembersPaneState *s = start();
        QTRY_VERIFY(!s->loading());
        QCOMPARE(s->members().size(), 2);
        const int before = peer->count("GET", "/members");
        for (int i = 0; i < 5; ++i) {
            presence();
            now += 500;
            QCOMPARE(timers().activeCount(MembersPaneState::kPresenceQuiet), 1);
        }
        QCOMPARE(peer->count("GET", "/members"), before);
        peer->route("GET", "/members", Reply::json(200, memberList({"a", "b", "c"})));
        QVERIFY(timers().fire(MembersPaneState::kPresenceQuiet));
        QTRY_COMPARE(s->members().size(), 3);
        QCOMPARE(peer->count("GET", "/members"), before + 1);
    }

    // The frames name who moved: their cached profiles go at once, before any load reads them.
    void aFrameDropsTheCachedProfileOfWhoMoved()
    {
        peer->route("GET", "/profiles/x", Reply::json(200, R"({"id":"x","username":"x","status":"online"})"));
        QVERIFY(testsupport::await(fx->session().profiles().getProfile(QStringLiteral("x"))));
        QVERIFY(fx->session().profiles().hasFresh(QStringLiteral("x")));
        MembersPaneState *s = start();
        QTRY_VERIFY(!s->loading());
        presence();
        QVERIFY(!fx->session().profiles().hasFresh(QStringLiteral("x")));
    }

    // The server opened after the pane started: its new socket's frames reload without a tick.
    void aNewSocketIsHeardAtOnce()
    {
        MembersPaneState *s = start();
        QTRY_VERIFY(!s->loading());
        const std::shared_ptr<WsClient> before = fx->session().api().communityWs;
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl() + QStringLiteral("/"),
                                                                 false));
        QVERIFY(fx->session().api().communityWs && fx->session().api().communityWs != before);
        const int loads = peer->count("GET", "/members");
        presence();
        QCOMPARE(timers().activeCount(MembersPaneState::kPresenceQuiet), 1);
        QVERIFY(timers().fire(MembersPaneState::kPresenceQuiet));
        QTRY_COMPARE(peer->count("GET", "/members"), loads + 1);
    }

    void theTickReloadsAndRetriesViewers()
    {
        peer->routeOnce("GET", "/channels/c1/viewers", Reply::json(500, R"({"error":"down"})"));
        peer->route("GET", "/channels/c1/viewers", Reply::json(200, R"({"all":false,"user_ids":["a"]})"));
        MembersPaneState *s = start(QStringLiteral("c1"), QStringLiteral("private"));
        QTRY_VERIFY(s->viewersFailed() && !s->loading());
        // A private channel whose audience is unknown shows nobody.
        QVERIFY(!s->viewers().everyone && s->viewers().ids && s->viewers().ids->isEmpty());
        const int loads = peer->count("GET", "/members");
        peer->route("GET", "/members", Reply::json(200, memberList({"a", "b", "c", "d"})));
        QVERIFY(timers().fire(MembersPaneState::kRefresh));
        QTRY_VERIFY(!s->viewersFailed());
        QVERIFY(s->viewers().admits(QStringLiteral("a")) && !s->viewers().admits(QStringLiteral("b")));
        QTRY_COMPARE(peer->count("GET", "/members"), loads + 1);
        // The next tick comes after that reload answered: one still running would be shared.
        QTRY_COMPARE(s->members().size(), 4);
        // A good audience is not asked again on the next tick.
        QVERIFY(timers().fire(MembersPaneState::kRefresh));
        QTRY_COMPARE(peer->count("GET", "/members"), loads + 2);
        QCOMPARE(peer->count("GET", "/channels/c1/viewers"), 2);
    }

    void aPublicChannelFallsBackToEveryone()
    {
        peer->route("GET", "/channels/c1/viewers", Reply::json(500, R"({"error":"down"})"));
        MembersPaneState *s = start(QStringLiteral("c1"), QStringLiteral("public"));
        QTRY_VERIFY(s->viewersFailed());
        QVERIFY(s->viewers().everyone);
    }

    void anotherChannelEmptiesUntilKnown()
    {
        peer->route("GET", "/channels/c1/viewers", Reply::json(200, R"({"all":true})"));
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/channels/c2/viewers",
                    Reply::json(200, R"({"all":false,"user_ids":["b"]})").heldBy(gate));
        MembersPaneState *s = start(QStringLiteral("c1"));
        QTRY_VERIFY(!s->viewersLoading() && s->viewers().everyone);
        s->update(params(QStringLiteral("c2")));
        QVERIFY(!s->viewers().admits(QStringLiteral("a")) && !s->viewers().admits(QStringLiteral("b")));
        QTRY_COMPARE(gate->held(), 1);
        // The same audience again (a thread of c2) keeps the filter while it reloads.
        gate->open();
        QTRY_VERIFY(s->viewers().admits(QStringLiteral("b")));
        s->update(params(QStringLiteral("c2")));
        QVERIFY(s->viewers().admits(QStringLiteral("b")));
    }

    void aNewPreloadedListReplacesTheRows()
    {
        MembersPaneState *s = start();
        QTRY_VERIFY(!s->loading());
        const int loads = peer->count("GET", "/members");
        MembersPaneState::Params p = params({});
        p.preloaded = QList<Member>{Member::fromJson(Json{{"user_id", "z"}})};
        s->update(p);
        QCOMPARE(s->members().size(), 1);
        QCOMPARE(s->members().first().userId(), QStringLiteral("z"));
        testsupport::deliverQueued();
        QCOMPARE(peer->count("GET", "/members"), loads);
        // The counter moved: a reload.
        p.reloadTick = 1;
        s->update(p);
        QTRY_COMPARE(peer->count("GET", "/members"), loads + 1);
    }
};

VEBRIN_TEST(TestMembersPaneState)
#include "members_pane_state_test.moc"
