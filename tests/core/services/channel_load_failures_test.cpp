// The channel service's list loads against a scripted server that fails: the channels, the
// categories, a channel's pinned threads and all threads each answer a failed load (never an
// empty list passing for a loaded one) on an error status and on a time-out, and each goes to the
// server its caller names, whichever server is selected meanwhile.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/context/session_context.h"
#include "core/services/community/channel_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {
constexpr auto kShortLimit = 150ms; // the request time limit of these tests

enum class Load { channels, categories, channelThreads, allThreads };

struct ChannelAnswer
{
    qsizetype count = 0;
    std::optional<RequestFailure> failure;
};
} // namespace

Q_DECLARE_METATYPE(Load)

class TestChannelLoadFailures : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    ChannelService &channels() { return fx->session().channels(); }
    CommunityTarget target() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }

    // The route of a load and a reply holding one item.
    static std::pair<QString, QByteArray> routeOf(Load load)
    {
        switch (load) {
        case Load::channels:
            return {"/channels", R"({"channels":[{"id":"c1","name":"general"}]})"};
        case Load::categories:
            return {"/categories", R"({"categories":[{"id":"k1","name":"Main"}]})"};
        case Load::channelThreads:
            return {"/channels/c1/threads", R"({"threads":[{"id":"t1","name":"faq","parent_channel_id":"c1"}]})"};
        case Load::allThreads:
            break;
        }
        return {"/threads", R"({"threads":[{"id":"t1","name":"faq","parent_channel_id":"c1"}]})"};
    }

    ChannelAnswer run(Load load, const CommunityTarget &at)
    {
        switch (load) {
        case Load::channels: {
            const ListLoad<Channel> r = await(channels().loadChannels(at));
            return {r.items.size(), r.failure};
        }
        case Load::categories: {
            const ListLoad<Category> r = await(channels().loadCategories(at));
            return {r.items.size(), r.failure};
        }
        case Load::channelThreads: {
            const ListLoad<Channel> r = await(channels().loadThreadsForChannel(at, QStringLiteral("c1")));
            return {r.items.size(), r.failure};
        }
        case Load::allThreads:
            break;
        }
        const ListLoad<Channel> r = await(channels().loadAllThreads(at));
        return {r.items.size(), r.failure};
    }

    static QList<std::pair<const char *, Load>> loads()
    {
        return {{"channels", Load::channels},
                {"categories", Load::categories},
                {"channel threads", Load::channelThreads},
                {"all threads", Load::allThreads}};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void loadsSayTheyFailed_data()
    {
        QTest::addColumn<Load>("load");
        QTest::addColumn<int>("status");  // 0: no answer
        QTest::addColumn<QString>("key"); // the failure's text key; "" when loaded
        for (const auto &[name, load] : loads()) {
            QTest::addRow("%s: 200", name) << load << 200 << "";
            QTest::addRow("%s: 500", name) << load << 500 << "request_failed_refused";
            QTest::addRow("%s: time-out", name) << load << 0 << "request_failed_timed_out";
        }
    }
    void loadsSayTheyFailed()
    {
        QFETCH(Load, load);
        QFETCH(int, status);
        QFETCH(QString, key);
        // Only a peer that never answers meets the short time limit: a real answer never races it.
        if (status == 0)
            fx->session().api().clientFor(target())->setRequestTimeout(testsupport::scaled(kShortLimit));
        const auto [path, body] = routeOf(load);
        peer->route("GET", path,
                    status == 0     ? Reply::noAnswer()
                    : status == 200 ? Reply::json(200, body)
                                    : Reply::json(status, R"({"error":"down"})"));
        const ChannelAnswer answer = run(load, target());
        QCOMPARE(answer.failure ? answer.failure->textKey() : QString(), key);
        QCOMPARE(answer.count, qsizetype(answer.failure ? 0 : 1));
        QCOMPARE(peer->count("GET", path), 1);
    }

    // A load goes to the server it names: another selected server is never asked.
    void loadsGoToTheNamedServer_data()
    {
        QTest::addColumn<Load>("load");
        for (const auto &[name, load] : loads())
            QTest::newRow(name) << load;
    }
    void loadsGoToTheNamedServer()
    {
        QFETCH(Load, load);
        testpeer::TestPeer selected; // the server the user looks at meanwhile
        QVERIFY(selected.listen());
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), selected.baseUrl(), false));
        const auto [path, body] = routeOf(load);
        peer->route("GET", path, Reply::json(200, body));
        selected.route("GET", path, Reply::json(200, body));
        const ChannelAnswer answer = run(load, target());
        QVERIFY(!answer.failure);
        QCOMPARE(peer->count("GET", path), 1);
        QCOMPARE(selected.count("GET", path), 0);
    }

    // A target that names no server goes to the configured community server (the one a server
    // listed without an API address of its own is served by), never to the selected server.
    void targetWithoutServerUsesTheConfiguredServer()
    {
        testpeer::TestPeer selected;
        QVERIFY(selected.listen());
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), selected.baseUrl(), false));
        const auto [path, body] = routeOf(Load::channels);
        peer->route("GET", path, Reply::json(200, body));
        selected.route("GET", path, Reply::json(200, body));
        const ChannelAnswer answer = run(Load::channels, CommunityTarget{});
        QVERIFY(!answer.failure);
        QCOMPARE(peer->count("GET", path), 1);
        QCOMPARE(selected.count("GET", path), 0);
    }
};

VEBRIN_TEST(TestChannelLoadFailures)
#include "channel_load_failures_test.moc"
