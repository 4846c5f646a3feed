// The import's message check on the session's message service, against the scripted peer as the
// open community server: a page of one message decides; a failed or undecided load counts as
// holding messages, so a matching channel is never merged on a guess.
#include <QUrlQuery>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/context/bridge_services.h"
#include "core/services/discord_bridge/app_import_ops.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
QByteArray page(bool withVisible, int deleted, bool hasMore)
{
    Json messages = Json::array();
    for (int i = 0; i < deleted; ++i)
        messages.push_back(Json{{"id", "d" + std::to_string(i)},
                                {"channel_id", "c1"},
                                {"author_id", "u1"},
                                {"content", "gone"},
                                {"created_at", "2026-01-01T00:00:0" + std::to_string(i) + ".000Z"},
                                {"deleted_at", "2026-01-02T00:00:00Z"}});
    if (withVisible)
        messages.push_back(Json{{"id", "m1"},
                                {"channel_id", "c1"},
                                {"author_id", "u1"},
                                {"content", "hello"},
                                {"created_at", "2026-01-01T00:01:00.000Z"}});
    return json::dump(Json{{"messages", messages}, {"has_more", hasMore}});
}
} // namespace

class TestAppImportOps : public QObject, private testsupport::PeerSession
{
    Q_OBJECT
    const QString pagePath = QStringLiteral("/channels/c1/messages");

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
    }
    void cleanup() { stopPeerSession(); }

    void hasMessages_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("has");
        QTest::addColumn<int>("requests");
        QTest::newRow("a message") << Reply::json(200, page(true, 0, true)) << true << 1;
        QTest::newRow("empty channel") << Reply::json(200, page(false, 0, false)) << false << 1;
        QTest::newRow("only deleted messages") << Reply::json(200, page(false, 1, false)) << false << 1;
        // Ten pages of deleted messages and still more: older ones may be visible.
        QTest::newRow("deleted pages without end") << Reply::json(200, page(false, 1, true)) << true << 10;
        QTest::newRow("server error") << Reply::json(500, R"({"error":"boom"})") << true << 1;
        QTest::newRow("no access") << Reply::json(403, R"({"code":"MISSING_PERMISSIONS"})") << true << 1;
    }
    void hasMessages()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, has);
        QFETCH(int, requests);
        peer->route("GET", pagePath, reply);
        discord::AppImportOps ops(discord::importOpsServicesOf(fx->session()), CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")));
        QCOMPARE(await(ops.hasMessages(QStringLiteral("c1"))), has);
        const auto sent = peer->requests("GET", pagePath);
        QCOMPARE(sent.size(), requests);
        // The newest message alone is asked for.
        QCOMPARE(QUrlQuery(sent.first().query).queryItemValue(QStringLiteral("limit")), QStringLiteral("1"));
    }

    // Once its session is gone nothing can be told and nothing is asked.
    void endedSessionCountsAsHoldingMessages()
    {
        peer->route("GET", pagePath, Reply::json(200, page(false, 0, false)));
        auto *session = new SessionContext(*fx->context, SessionIdentity{}, nullptr);
        discord::AppImportOps ops(discord::importOpsServicesOf(*session), CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")));
        delete session;
        QVERIFY(await(ops.hasMessages(QStringLiteral("c1"))));
        QCOMPARE(peer->count("GET", pagePath), 0);
    }
};

VEBRIN_TEST(TestAppImportOps)
#include "app_import_ops_test.moc"
