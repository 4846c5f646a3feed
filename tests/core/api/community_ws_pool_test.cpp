// The pool of community sockets against scripted peers (one per community server).
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/ws_client.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/mention_patterns.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Runs the session's socket pool against three local peers and checks which servers it connects
// to, which messages it publishes and what its frames do to other session state. Each test calls
// sync with the joined servers and the active one, waits for the sockets, then pushes frames from
// the peer side. Published messages land in events through the subscription made in init. Socket
// work finishes only as the event loop runs, so results on the far side are polled with the
// waiting helpers and QTRY macros. A sync must come first, as a peer has no pooled socket to send
// on before it.
class TestCommunityWsPool : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    // Index 0 also plays the central service; the tests use 1 and 2 as community servers.
    std::vector<std::unique_ptr<testpeer::TestPeer>> servers;
    std::vector<PooledNewMessageEvent> events;
    // Context object of the message subscription, kept apart from the test object so that each
    // test can end its own subscription by destroying it.
    std::unique_ptr<QObject> listener;

    testpeer::TestPeer &server(int i) { return *servers.at(size_t(i)); }
    QString url(int i) { return servers.at(size_t(i))->baseUrl(); }
    QString frame(const QString &id)
    {
        return QStringLiteral(R"({"type":"new_message","message":{"id":"%1","content":"hi"}})").arg(id);
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        servers.clear();
        for (int i = 0; i < 3; ++i) {
            auto peer = std::make_unique<testpeer::TestPeer>();
            QVERIFY(peer->listen());
            // The nickname and the role name are the source of two of the patterns expected in
            // mentionPatternsFromMembershipAndProfile.
            peer->route("GET", "/members/me",
                        Reply::json(200, R"({"user_id":"u1","nickname":"Captain","roles":[{"id":"r1","name":"Mods"}]})"));
            servers.push_back(std::move(peer));
        }
        // The central service answers the own profile.
        servers[0]->route("GET", "/profiles/me", Reply::json(200, R"({"id":"u1","username":"alice","display_name":"Alice A"})"));
        // The address of peer 0 is known only once it listens, so the environment is filled in
        // after the loop.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), url(0)}});
        await(ApiConfig::initApiClients(fx->app()));
        testsupport::app().tokens().init(url(0));
        // The token has an hour left, far longer than a test takes, so expiry plays no part here.
        await(testsupport::app().tokens().setTokens(testsupport::jwtExpiringIn(3600), QStringLiteral("r")));
        events.clear();
        listener = std::make_unique<QObject>();
        fx->session().communityPool().onNewMessage().listen(
            listener.get(), [this](const PooledNewMessageEvent &e) { events.push_back(e); });
    }
    void cleanup()
    {
        // The subscription goes first, so nothing is appended to events while the peers and the
        // session are taken down.
        listener.reset();
        EnvFile::unload();
        servers.clear();
        fx.reset();
    }

    void syncChoosesTheOtherServers()
    {
        auto &pool = fx->session().communityPool();
        // Five entries shrink to two: the second equals the active server once its leading space
        // is trimmed, the .local placeholder host is skipped, and the last repeats the first. The
        // other pending host stays, so a "pending-" prefix alone does not exclude an address.
        await(pool.sync({url(1), QStringLiteral(" ") + url(2), QStringLiteral("https://pending-x.local"),
                         QStringLiteral("https://pending-only.example"), url(1)},
                        url(2)));
        QStringList pooled = pool.pooledUrls();
        // Both lists are sorted because the order of the pool is not part of what is checked.
        pooled.sort();
        QStringList expected{url(1), QStringLiteral("https://pending-only.example")};
        expected.sort();
        QCOMPARE(pooled, expected);
        QVERIFY(server(1).waitForSockets(1));
        QVERIFY(server(1).waitForFrames(1));
        QVERIFY(server(1).frames().first().contains(QLatin1String("\"type\":\"auth\"")));

        // The user switches to server 1: its pooled socket closes, server 2 joins the pool.
        await(pool.sync({url(1), url(2)}, url(1)));
        QCOMPARE(pool.pooledUrls(), QStringList{url(2)});
        QVERIFY(server(2).waitForSockets(1));
        // pooledUrls changes as soon as sync is done, but the peer notices the closed socket
        // later, hence the polling.
        QTRY_COMPARE(server(1).socketCount(), 0);
    }

    void messagesArePublishedOncePerId()
    {
        auto &pool = fx->session().communityPool();
        // With no active server nothing is left out, so both addresses are pooled.
        await(pool.sync({url(1), url(2)}, std::nullopt));
        QVERIFY(server(1).waitForSockets(1) && server(2).waitForSockets(1));
        server(1).sendFrame(frame(QStringLiteral("m1")));
        server(2).sendFrame(frame(QStringLiteral("m1")));
        // Without an id there is nothing to compare, so this message is published and not treated
        // as a duplicate.
        server(2).sendFrame(QStringLiteral(R"({"type":"new_message","message":{"content":"no id"}})"));
        server(1).sendFrame(frame(QStringLiteral("m2")));
        // Four frames give three events, because m1 arrives from both servers and counts once
        // across the whole pool.
        QTRY_COMPARE(events.size(), size_t(3));
        QStringList published; // sockets deliver in their own order
        // Each event becomes a short text: the end of its server's address, a slash and the id,
        // with "-" for a missing id.
        for (const auto &e : events)
            published << e.serverUrl.right(5) + QLatin1Char('/') +
                             QString::fromStdString(e.frame.at("message").value("id", std::string("-")));
        published.sort();
        QStringList expected{url(1).right(5) + QStringLiteral("/m1"), url(1).right(5) + QStringLiteral("/m2"),
                             url(2).right(5) + QStringLiteral("/-")};
        expected.sort();
        QCOMPARE(published, expected);

        // After 256 newer ids, m1 is forgotten and would be published again.
        for (int i = 0; i < 256; ++i)
            server(1).sendFrame(frame(QStringLiteral("n%1").arg(i)));
        // All 259 events must be in before m1 is repeated, since it travels over the other socket
        // and could otherwise overtake the newer ids.
        QTRY_COMPARE(events.size(), size_t(3 + 256));
        server(2).sendFrame(frame(QStringLiteral("m1")));
        QTRY_COMPARE(events.size(), size_t(3 + 256 + 1));
    }

    void memberUpdatesDropCachedProfiles()
    {
        auto &pool = fx->session().communityPool();
        await(pool.sync({url(1)}, std::nullopt));
        QVERIFY(server(1).waitForSockets(1));
        auto &users = testsupport::app().session().caches().users;
        users.put(QStringLiteral("u7"), User::fromJson(Json{{"id", "u7"}, {"username", "bob"}}));
        server(1).sendFrame(QStringLiteral(R"({"type":"member_updated","user_id":""})"));
        server(1).sendFrame(QStringLiteral(R"({"type":"member_updated"})"));
        // Frames on one socket arrive in order, so once this marker is published the two updates
        // before it have been handled. That makes it meaningful to check that u7 is still cached.
        server(1).sendFrame(frame(QStringLiteral("marker")));
        QTRY_COMPARE(events.size(), size_t(1));
        QVERIFY(users.containsKey(QStringLiteral("u7")));
        server(1).sendFrame(QStringLiteral(R"({"type":"member_updated","user_id":"u7"})"));
        QTRY_VERIFY(!users.containsKey(QStringLiteral("u7")));
    }

    void mentionPatternsFromMembershipAndProfile()
    {
        auto &pool = fx->session().communityPool();
        await(pool.sync({url(1)}, std::nullopt));
        // The set joins nickname, role name, display name and username, all in lower case. It is
        // polled because the profiles may still be loading when sync returns.
        QTRY_COMPARE(fx->session().mentionPatterns().patterns(url(1)),
                     (QSet<QString>{QStringLiteral("captain"), QStringLiteral("mods"), QStringLiteral("alice a"),
                                    QStringLiteral("alice")}));
        // Matching ignores case but needs the @ sign: "@Captain" hits the pattern "captain", the
        // bare word does not.
        QVERIFY(fx->session().mentionPatterns().isMentioned(url(1), QStringLiteral("hey @Captain")));
        QVERIFY(!fx->session().mentionPatterns().isMentioned(url(1), QStringLiteral("hey captain")));
    }

    void disconnectAllStartsFresh()
    {
        auto &pool = fx->session().communityPool();
        await(pool.sync({url(1)}, std::nullopt));
        QVERIFY(server(1).waitForSockets(1));
        server(1).sendFrame(frame(QStringLiteral("m1")));
        QTRY_COMPARE(events.size(), size_t(1));
        // Taken before the cut, so that the later comparison proves a new connection was accepted.
        const int connectionsBefore = server(1).connectionsAccepted();
        pool.disconnectAll();
        QVERIFY(pool.pooledUrls().isEmpty());
        QTRY_COMPARE(server(1).socketCount(), 0);
        await(pool.sync({url(1)}, std::nullopt));
        QVERIFY(pool.clientFor(url(1)));
        QVERIFY(server(1).waitForSockets(1));
        QVERIFY(server(1).connectionsAccepted() > connectionsBefore);
        // The same id is published a second time, which shows that disconnectAll also clears the
        // memory of ids already seen.
        server(1).sendFrame(frame(QStringLiteral("m1")));
        QTRY_COMPARE(events.size(), size_t(2));
    }
};
VEBRIN_TEST(TestCommunityWsPool)

#include "community_ws_pool_test.moc"
