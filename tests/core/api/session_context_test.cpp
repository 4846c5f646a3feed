// Session contexts: signing out or switching account replaces the whole per-account state (clients,
// sockets, caches, own profile, mention patterns, worn cosmetics), and nothing of the previous
// account reaches the next one, not even through a reply that was still on its way.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/ws_client.h"
#include "core/cache/cache_manager.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/env.h"
#include "core/services/mention_patterns.h"
#include "core/services/profile_service.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
const QString kCommunity = QStringLiteral("https://den.example");

QString authFrame(const QString &token) { return json::dumpText(Json{{"type", "auth"}, {"token", token}}); }

User someone(const QString &id)
{
    return User::fromJson(Json{{"id", id.toStdString()}, {"username", "someone"}});
}
} // namespace

class TestSessionContext : public QObject, private testsupport::PeerSession
{
    Q_OBJECT
    QString tokenA;
    QString tokenB;

    void signIn(const QString &access, const QString &refresh)
    {
        await(fx->tokens().setTokens(access, refresh));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        tokenA = testsupport::jwtExpiringIn(3600, Json{{"sub", "user-a"}});
        tokenB = testsupport::jwtExpiringIn(3600, Json{{"sub", "user-b"}});
    }
    void cleanup()
    {
        stopPeerSession();
    }

    void theNextSessionSeesNothingOfThePrevious_data()
    {
        QTest::addColumn<bool>("switchAccount");
        // With the secret store down the tokens live in memory only (never in a file).
        QTest::addColumn<bool>("secretStoreDown");
        QTest::newRow("sign out") << false << false;
        QTest::newRow("switch to another account") << true << false;
        QTest::newRow("sign out, tokens in memory only") << false << true;
        QTest::newRow("switch, tokens in memory only") << true << true;
    }
    void theNextSessionSeesNothingOfThePrevious()
    {
        QFETCH(bool, switchAccount);
        QFETCH(bool, secretStoreDown);
        fx->secrets->failWrites = secretStoreDown;
        const QString signedOutId = fx->session().identity().userId.value_or(QStringLiteral("none"));
        QCOMPARE(signedOutId, QStringLiteral("none"));

        // Account A fills everything a session holds.
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"user-a","username":"alice"})"));
        signIn(tokenA, QStringLiteral("refresh-a"));
        SessionContext *a = &fx->session();
        QPointer<SessionContext> aAlive(a);
        QCOMPARE(a->identity().userId, std::optional<QString>(QStringLiteral("user-a")));
        QCOMPARE(&testsupport::app().session().caches(), &a->caches());

        a->caches().users.put(QStringLiteral("u2"), someone(QStringLiteral("u2")));
        a->caches().linkPreviews.put(QStringLiteral("unfurl:x"), std::optional<Json>(Json{{"title", "a's link"}}));
        const auto profile = await(testsupport::session().profiles().getMyProfile());
        QVERIFY(profile && a->profiles().myProfile());
        a->mentionPatterns().setPatterns(kCommunity, {QStringLiteral("alice")});
        a->cosmetics().rememberAvatarUrl(QStringLiteral("user-a"), QStringLiteral("https://cdn.x/a.png"));
        ApiConfig::apiClientFor(a->api(), kCommunity);
        QCOMPARE(fx->session().api().communityApiOrder, QStringList{kCommunity});
        QPointer<WsClient> socketA = a->api().coreWs.get();
        await(socketA->connect());
        QVERIFY(peer->waitForFrames(1));
        QCOMPARE(peer->frames().value(0), authFrame(tokenA));
        std::weak_ptr<ApiClient> restA = a->api().coreApi;

        if (switchAccount)
            signIn(tokenB, QStringLiteral("refresh-b"));
        else
            await(fx->tokens().clearTokens(QStringLiteral("signed out")));

        // A's context is closed at once and freed on the event loop; its clients and socket go
        // with it.
        SessionContext *b = &fx->session();
        QVERIFY(b != a);
        QVERIFY(aAlive && aAlive->isShutDown());
        QCOMPARE(toString(socketA->state()), toString(WsConnectionState::disconnected));
        QTRY_VERIFY(aAlive.isNull());
        QTRY_VERIFY(socketA.isNull());
        QVERIFY(restA.expired());

        // The next session starts empty, and every forward reaches it.
        QCOMPARE(b->identity().userId, switchAccount ? std::optional<QString>(QStringLiteral("user-b")) : std::nullopt);
        QCOMPARE(&testsupport::app().session().caches(), &b->caches());
        QCOMPARE(&testsupport::session(), b);
        QVERIFY(!b->caches().users.containsKey(QStringLiteral("u2")));
        QVERIFY(!b->caches().linkPreviews.containsKey(QStringLiteral("unfurl:x")));
        QVERIFY(!b->profiles().myProfile());
        QVERIFY(b->mentionPatterns().patterns(kCommunity).isEmpty());
        QVERIFY(!b->cosmetics().avatarOwnerOf(QStringLiteral("https://cdn.x/a.png")));
        QVERIFY(fx->session().api().communityApiOrder.isEmpty());
        QVERIFY(b->api().coreApi && !b->api().coreApi->closed());
        QCOMPARE(toString(b->api().coreWs->state()), toString(WsConnectionState::disconnected));

        // A's tokens are gone from memory and from the secret store; a new socket authenticates as
        // the new account or not at all.
        QVERIFY(fx->tokens().accessToken() != std::optional<QString>(tokenA));
        QVERIFY(!fx->secrets->entries.values().contains(tokenA));
        if (switchAccount) {
            QCOMPARE(fx->tokens().accessToken(), std::optional<QString>(tokenB));
            await(b->api().coreWs->connect());
            QVERIFY(peer->waitForFrames(2));
            QCOMPARE(peer->frames().value(1), authFrame(tokenB));
        } else {
            QVERIFY(!fx->tokens().accessToken());
            QVERIFY(fx->secrets->entries.isEmpty());
            await(b->api().coreWs->connect());
            QTest::qWait(50); // room for an auth frame, which must not be sent
            QCOMPARE(peer->frames().size(), 1);
        }
        // Reading the session back (memory fallback included) finds the new account or nobody.
        await(fx->tokens().loadFromStorage());
        QCOMPARE(fx->tokens().accessToken(), switchAccount ? std::optional<QString>(tokenB) : std::nullopt);
    }

    // A reply that A asked for and that arrives after the switch lands nowhere: not in B's
    // profile, not in B's caches, and no freed state is touched.
    void aLateReplyOfThePreviousAccountIsDropped()
    {
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"user-a","username":"alice"})").delay(150));
        signIn(tokenA, QStringLiteral("refresh-a"));
        QPointer<SessionContext> a = &fx->session();

        bool done = false;
        std::optional<User> answer = someone(QStringLiteral("placeholder"));
        auto fetch = [](ProfileService *service, bool *finished, std::optional<User> *out) -> QCoro::Task<> {
            *out = co_await service->getMyProfile();
            *finished = true;
        };
        async::detach(fetch(&a->profiles(), &done, &answer), "late profile");
        QVERIFY(peer->waitForRequests("GET", "/profiles/me", 1));

        signIn(tokenB, QStringLiteral("refresh-b"));
        QTRY_VERIFY(done);
        QVERIFY(!answer); // dropped: the request's client was closed with its session
        QTRY_VERIFY(a.isNull());
        QVERIFY(!fx->session().profiles().myProfile());
        QVERIFY(!fx->session().caches().users.containsKey(QStringLiteral("user-a")));
    }
};

VEBRIN_TEST(TestSessionContext)
#include "session_context_test.moc"
