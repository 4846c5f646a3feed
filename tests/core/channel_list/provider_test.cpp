// The channels provider: each server's own address, one load while it runs, failures not kept,
// channel events drop the kept list.
#include <QtTest>

#include "channel_list_fixture.h"
#include "core/channel_list/channels_provider.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

class TestChannelsProvider : public QObject, private testsupport::ChannelListFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(startList()); }
    void cleanup() { stopList(); }

    void loadsFromTheServersOwnAddress()
    {
        testpeer::TestPeer other; // another joined server; the open one is `peer`
        QVERIFY(other.listen());
        other.route("GET", QStringLiteral("/channels"), Reply::json(500, "{}"));
        const Server server = Server::fromJson(Json{{"id", "s9"}, {"api_url", other.baseUrl()}});
        ChannelsProvider &provider = ChannelsProvider::of(fx->session());
        QCOMPARE(&ChannelsProvider::of(fx->session()), &provider);

        // A failure gives an empty list and is not kept.
        QVERIFY(await(provider.channels(server)).isEmpty());
        QVERIFY(!provider.holds(QStringLiteral("s9")));

        // Two readers while it loads: one request; then kept.
        other.route("GET", QStringLiteral("/channels"), Reply::json(200, R"({"channels":[{"id":"c1"},{"id":"c2"}]})"));
        auto first = provider.channels(server);
        auto second = provider.channels(server);
        QCOMPARE(await(std::move(first)).size(), 2);
        QCOMPARE(await(std::move(second)).size(), 2);
        QCOMPARE(await(provider.channels(server)).size(), 2);
        QCOMPARE(other.count("GET", QStringLiteral("/channels")), 2);
        QCOMPARE(peer->count("GET", QStringLiteral("/channels")), 0);

        // A channel event of that server drops the list; other frames keep it.
        provider.onFrame(QStringLiteral("s9"), Json{{"type", "new_message"}});
        QVERIFY(provider.holds(QStringLiteral("s9")));
        provider.onFrame(QStringLiteral("s9"), Json{{"type", "channel_created"}});
        QVERIFY(!provider.holds(QStringLiteral("s9")));
        other.route("GET", QStringLiteral("/channels"), Reply::json(200, R"({"channels":[{"id":"c3"}]})"));
        QCOMPARE(await(provider.channels(server)).size(), 1);
        QCOMPARE(other.count("GET", QStringLiteral("/channels")), 3);
    }

    void nothingOfOneAccountReachesTheNext()
    {
        startOn(QStringLiteral("s1"));
        QCOMPARE(fx->session().channelListSnapshots().size(), 1);
        list.reset();
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "other"}}),
                                     QStringLiteral("refresh")));
        QCOMPARE(fx->session().identity().userId, std::optional<QString>(QStringLiteral("other")));
        QCOMPARE(fx->session().channelListSnapshots().size(), 0);
        QVERIFY(!ChannelsProvider::of(fx->session()).holds(QStringLiteral("s1")));
    }
};

VEBRIN_TEST(TestChannelsProvider)
#include "provider_test.moc"
