// The community REST clients of a session send through one HTTP client: ending one client ends
// only its own replies, the session's end ends them all, and the open server's requests leave
// before the other servers' queued ones.
#include <QNetworkAccessManager>
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/http.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

class TestSharedHttp : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;

    QString url(const char *server) const { return peer->baseUrl() + QLatin1Char('/') + QLatin1String(server); }

    // Whether a request ended with the transport failure of an aborted or closed client.
    static bool failed(async::SharedTask<Json> &pending)
    {
        try {
            await(pending.result());
            return false;
        } catch (const NetworkException &) {
            return true;
        }
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
    }
    void cleanup()
    {
        peer.reset();
        fx.reset();
    }

    void communityClientsShareTheSessionsHttpClient()
    {
        ApiClients &api = fx->session().api();
        QVERIFY(api.communityHttp());
        auto a = ApiConfig::apiClientFor(api, url("a"));
        auto b = ApiConfig::apiClientFor(api, url("b"));
        peer->route("GET", "/a/ping", Reply::json(200, R"({"from":"a"})"));
        peer->route("GET", "/b/ping", Reply::json(200, R"({"from":"b"})"));
        QCOMPARE(json::dump(await(a->get(QStringLiteral("/ping")))), QByteArray(R"({"from":"a"})"));
        QCOMPARE(json::dump(await(b->get(QStringLiteral("/ping")))), QByteArray(R"({"from":"b"})"));
        // Neither client made an HTTP client of its own: none hangs under either.
        QVERIFY(a->findChildren<QNetworkAccessManager *>().isEmpty());
        QVERIFY(b->findChildren<QNetworkAccessManager *>().isEmpty());
    }

    // Two clients with a request each under way on the shared HTTP client; one of them ends (or
    // the session does). The ended client's request fails at once; the other's is answered when
    // the server answers.
    void endingOneClientEndsOnlyItsReplies_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("otherAnswered");
        QTest::newRow("closed") << QStringLiteral("close") << true;
        QTest::newRow("evicted busy, then idle") << QStringLiteral("evict") << true;
        QTest::newRow("session ended") << QStringLiteral("session") << false;
    }
    void endingOneClientEndsOnlyItsReplies()
    {
        QFETCH(QString, end);
        QFETCH(bool, otherAnswered);
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/a/slow", Reply::json(200, R"({"from":"a"})").heldBy(gate));
        peer->route("GET", "/b/slow", Reply::json(200, R"({"from":"b"})").heldBy(gate));
        ApiClients &api = fx->session().api();
        // Eviction and the session's end work on the registry; closing on a client alone.
        const bool registry = end == QLatin1String("evict") || end == QLatin1String("session");
        const auto make = [&](const char *server) {
            return registry ? ApiConfig::apiClientFor(api, url(server))
                            : std::make_shared<ApiClient>(testsupport::app().tokens(), url(server), std::nullopt, api.communityHttp());
        };
        auto a = make("a");
        auto b = make("b");
        auto pendingA = async::SharedTask<Json>::start(a->get(QStringLiteral("/slow")));
        auto pendingB = async::SharedTask<Json>::start(b->get(QStringLiteral("/slow")));
        QVERIFY(peer->waitForRequests("GET", "/a/slow", 1));
        QVERIFY(peer->waitForRequests("GET", "/b/slow", 1));
        QCOMPARE(http::liveReplyCount(a.get()), 1);
        QCOMPARE(http::liveReplyCount(b.get()), 1);

        if (end == QLatin1String("close")) {
            a->close();
        } else if (end == QLatin1String("evict")) {
            // Pushed out of the registry while busy: it finishes its request, then closes.
            for (int i = 0; i < 12; ++i)
                ApiConfig::apiClientFor(api, url("other") + QString::number(i));
            QVERIFY(a->closeWhenIdle());
            QVERIFY(b->closeWhenIdle());
        } else {
            fx->context->renewSession();
        }

        if (end != QLatin1String("evict"))
            QVERIFY(end == QLatin1String("session") || failed(pendingA));
        gate->open();
        if (otherAnswered) {
            QCOMPARE(json::dump(await(pendingB.result())), QByteArray(R"({"from":"b"})"));
            QCOMPARE(http::liveReplyCount(b.get()), 0);
        } else {
            QVERIFY(failed(pendingA));
            QVERIFY(failed(pendingB));
        }
        if (end == QLatin1String("evict")) {
            QCOMPARE(json::dump(await(pendingA.result())), QByteArray(R"({"from":"a"})"));
            QVERIFY(a->closed());
        }
    }

    // The session's HTTP client goes with the session; a client still held elsewhere then fails
    // its requests as closed instead of sending through a deleted one.
    void sessionsEndDeletesTheSharedHttpClient()
    {
        auto client = ApiConfig::apiClientFor(fx->session().api(), url("a"));
        QPointer<QNetworkAccessManager> shared = fx->session().api().communityHttp();
        fx->context->renewSession();
        QTRY_VERIFY(shared.isNull());
        QVERIFY(fx->session().api().communityHttp());
        QVERIFY_THROWS_EXCEPTION(NetworkException, await(client->get(QStringLiteral("/ping"))));
        QCOMPARE(peer->requests().size(), 0);
    }

    // Qt keeps six connections to one host. Five are held without an answer and one is answered
    // when the gate opens, so the queued requests then leave one by one on that connection: the
    // open server's, queued last, goes first.
    void openServersRequestsLeaveFirst()
    {
        constexpr int kConnectionsPerHost = 6;
        ApiClients &api = fx->session().api();
        auto other = ApiConfig::apiClientFor(api, url("other"));
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/other/stuck", Reply::noAnswer());
        peer->route("GET", "/other/held", Reply::json(200, "{}").heldBy(gate));
        peer->route("GET", "/other/queued", Reply::json(200, "{}"));
        peer->route("GET", "/open/channels", Reply::json(200, "{}"));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), url("open"), /*isServerOnline=*/false));
        auto open = api.clientFor(CommunityTarget::atUrl(api.communitySocketBase()));
        QCOMPARE(open->priority(), QNetworkRequest::HighPriority);
        QCOMPARE(other->priority(), QNetworkRequest::NormalPriority);

        std::vector<async::SharedTask<Json>> pending;
        for (int i = 0; i < kConnectionsPerHost - 1; ++i)
            pending.push_back(async::SharedTask<Json>::start(other->get(QStringLiteral("/stuck"))));
        pending.push_back(async::SharedTask<Json>::start(other->get(QStringLiteral("/held"))));
        QVERIFY(peer->waitForRequests("GET", "/other/stuck", kConnectionsPerHost - 1));
        QVERIFY(peer->waitForRequests("GET", "/other/held", 1));
        for (int i = 0; i < 3; ++i)
            pending.push_back(async::SharedTask<Json>::start(other->get(QStringLiteral("/queued"))));
        auto channels = async::SharedTask<Json>::start(open->get(QStringLiteral("/channels")));
        gate->open();
        await(channels.result());
        QVERIFY(peer->waitForRequests("GET", "/other/queued", 3));
        QStringList order;
        for (const auto &request : peer->requests())
            if (request.path == QLatin1String("/open/channels") || request.path == QLatin1String("/other/queued"))
                order << request.path;
        QCOMPARE(order.first(), QStringLiteral("/open/channels"));

        // Another server opened: the first one's client goes back in line.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), url("other"), false));
        QCOMPARE(open->priority(), QNetworkRequest::NormalPriority);
        QCOMPARE(other->priority(), QNetworkRequest::HighPriority);
        other->close();
    }
};
VEBRIN_TEST(TestSharedHttp)

#include "shared_http_test.moc"
