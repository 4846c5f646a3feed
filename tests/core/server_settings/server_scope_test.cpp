// Each server's scope loads its own members, roles, bans and invites from its own server and
// computes the user's bits from them; two servers never mix.
#include <QtTest>

#include "await.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/server_settings/server_scope.h"
#include "core/utils/permissions/permissions.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace server_settings;

namespace {
// Takes the four lists as bare JSON arrays and answers them with status 200. Calling route() again
// afterwards replaces a single list, which is how a later failure is set up.
void serve(testpeer::TestPeer &peer, const QByteArray &members, const QByteArray &roles, const QByteArray &bans,
           const QByteArray &invites)
{
    // The lists are sent inside an object under their own name: `[]` for bans becomes
    // `{"bans":[]}`.
    const auto wrapped = [](const char *key, const QByteArray &list) {
        return QByteArray("{\"") + key + "\":" + list + "}";
    };
    peer.route("GET", "/members", Reply::json(200, wrapped("members", members)));
    peer.route("GET", "/roles", Reply::json(200, wrapped("roles", roles)));
    peer.route("GET", "/bans", Reply::json(200, wrapped("bans", bans)));
    peer.route("GET", "/invites", Reply::json(200, wrapped("invites", invites)));
}
} // namespace

// `peer` and `other` play two servers under one session, so anything shared between scopes by
// mistake would show up as the wrong server's data.
class TestServerScope : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testpeer::TestPeer> other;

    ServerScopes &scopes() { return fx->session().serverScopes(); }
    // The loads run one after another, so when this returns the scope has had an answer to all
    // four, whether it was a list or an error.
    void loadAll(ServerScope &scope)
    {
        await(scope.loadMembers());
        await(scope.loadRoles());
        await(scope.reloadBans());
        await(scope.loadInvites());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        other = std::make_unique<testpeer::TestPeer>();
        QVERIFY(other->listen());
        // The token's subject is "me", the same id the member lists use for the user.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup()
    {
        // The session goes first, since its scopes may point at the second peer.
        stopPeerSession();
        other.reset();
    }

    void bits_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<bool>("load");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        const QByteArray plain = R"([{"user_id":"me","roles":[{"id":"r","permissions":8}]}])";
        // The owner has all bits with nothing loaded, so this row skips the loads and expects the
        // same value twice.
        QTest::newRow("owner while loading") << "me" << plain << false << permissions::kAll << permissions::kAll;
        // Own role 8 and default role 3 combine to 8 | 3 = 11, which is 0xB. The role "m" with
        // 2048 exists on the server but the user does not hold it, so it adds nothing.
        QTest::newRow("member: own role and the default role") << "boss" << plain << true << qint64(0) << qint64(0xB);
        // The administrator bit widens to every bit. Plain combining would give only 64 | 3 = 67.
        QTest::newRow("administrator role")
            << "boss" << QByteArray(R"([{"user_id":"me","roles":[{"id":"a","permissions":64}]}])") << true
            << qint64(0) << permissions::kAll;
        // A user who is not in the loaded list gets 0, not even the 3 of the default role.
        QTest::newRow("not in the member list") << "boss" << QByteArray(R"([{"user_id":"ada","roles":[]}])") << true
                                                << qint64(0) << qint64(0);
    }
    void bits()
    {
        QFETCH(QString, owner);
        QFETCH(QByteArray, members);
        QFETCH(bool, load);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        serve(*peer, members, R"([{"id":"e","permissions":3,"is_default":true},{"id":"m","permissions":2048}])", "[]",
              "[]");
        ServerScope &scope = scopes().scopeFor(CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")), owner);
        // Read before any load: anyone but the owner starts with no bits.
        QCOMPARE(scope.permissions(), before);
        if (load) {
            // Members and roles are all the bits depend on; bans and invites are not loaded here.
            await(scope.loadMembers());
            await(scope.loadRoles());
        }
        QCOMPARE(scope.permissions(), after);
    }

    void serversNeverMix()
    {
        // The two servers differ in every list that is checked, so a mix-up cannot give the
        // expected numbers by chance.
        serve(*peer, R"([{"user_id":"me","roles":[{"id":"r","permissions":2048}]}])",
              R"([{"id":"e1","permissions":1,"is_default":true}])", R"([{"id":"b1","user_id":"x"}])",
              R"([{"id":"i1","code":"one"}])");
        serve(*other, R"([{"user_id":"me","roles":[]},{"user_id":"ada","roles":[]}])",
              R"([{"id":"e2","permissions":4096,"is_default":true}])", "[]", "[]");
        ServerScope &first = scopes().scopeFor(CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")), "boss");
        ServerScope &second = scopes().scopeFor(CommunityTarget::atUrl(other->baseUrl(), QStringLiteral("s2")), "boss");
        QVERIFY(&first != &second);
        // Asking again for the same target must return the same object, or its loaded lists would
        // be lost on the next call.
        QCOMPARE(&scopes().scopeFor(first.target(), "boss"), &first);
        QCOMPARE(scopes().find(QStringLiteral("s2")), &second);
        // Watches the second scope while only the first one loads. A signal here would mean that
        // one server's load had touched the other.
        QSignalSpy changed(&second, &ServerScope::changed);
        loadAll(first);
        QCOMPARE(changed.size(), 0);
        // All four must still be unset. An empty list would already claim that the server had
        // answered.
        QVERIFY(!second.members() && !second.roles() && !second.bans() && !second.invites());
        loadAll(second);
        QCOMPARE(first.members()->size(), 1);
        QCOMPARE(second.members()->size(), 2);
        QCOMPARE(first.bans()->size(), 1);
        // The second server did answer, with no bans: the list is set but empty.
        QVERIFY(second.bans()->isEmpty());
        QCOMPARE(first.invites()->size(), 1);
        QVERIFY(second.invites()->isEmpty());
        // 2048 from the own role and 1 from the default role make 2049, or 0x801. The second
        // server gives only its default role's 4096, or 0x1000.
        QCOMPARE(first.permissions(), qint64(0x801));
        QCOMPARE(second.permissions(), qint64(0x1000));
    }

    void aFailedLoadKeepsTheList()
    {
        serve(*peer, R"([{"user_id":"me","roles":[]}])", "[]", R"([{"id":"b1","user_id":"x"}])", "[]");
        ServerScope &scope = scopes().scopeFor(CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")), "boss");
        loadAll(scope);
        // Only bans and invites fail from here on, after both have loaded once.
        peer->route("GET", "/bans", Reply::json(500, R"({"error":"down"})"));
        peer->route("GET", "/invites", Reply::json(500, R"({"error":"down"})"));
        await(scope.reloadBans());
        await(scope.loadInvites());
        QCOMPARE(scope.bans()->size(), 1);
        // The set check is the point: a failed load must not turn a list that loaded empty back
        // into one that never loaded.
        QVERIFY(scope.invites() && scope.invites()->isEmpty());
    }
};

VEBRIN_TEST(TestServerScope)
#include "server_scope_test.moc"
