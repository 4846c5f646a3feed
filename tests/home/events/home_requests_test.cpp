// The home state's loads of every joined server go through the session's one HTTP client: thirty
// servers polled at once reach the service over one pool of connections, and the session's end
// ends the polls still waiting.
#include <QtTest>

#include <QSet>

#include "core/context/app_context.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
constexpr int kServers = 30;
constexpr int kConnectionsPerHost = 6; // what Qt keeps open to one host
} // namespace

class TestHomeRequests : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::shared_ptr<testpeer::Gate> gate;

    static QString presencePath(int i) { return QStringLiteral("/s%1/voice/presence").arg(i); }

    int presenceRequests() const
    {
        int n = 0;
        for (const auto &r : peer->requests())
            n += r.path.endsWith(QLatin1String("/voice/presence")) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        peer->route("POST", "/profiles/me/presence", Reply::json(200, "{}"));
        peer->route("GET", "/me/servers", Reply::json(200, R"({"servers":[]})"));
        gate = std::make_shared<testpeer::Gate>();
        QList<Server> servers;
        for (int i = 0; i < kServers; ++i) {
            const QString api = peer->baseUrl() + QStringLiteral("/s%1").arg(i);
            servers << Server::fromJson(Json{{"id", QStringLiteral("id%1").arg(i)},
                                             {"name", QStringLiteral("Server %1").arg(i)},
                                             {"api_url", api},
                                             {"online", true}});
            peer->route("GET", presencePath(i), Reply::json(200, R"({"channels":{}})").heldBy(gate));
        }
        home->setState([&servers](HomeState &s) { s.servers = servers; });
    }
    void cleanup()
    {
        gate.reset();
        stopHome();
    }

    void allServersShareOnePoolOfConnections()
    {
        auto poll = async::SharedTask<void>::start(home->pollVoicePresenceOfAllServers());
        QTRY_COMPARE(presenceRequests(), kConnectionsPerHost);
        gate->open();
        await(poll.result());
        QSet<int> connections;
        for (int i = 0; i < kServers; ++i) {
            const auto asked = peer->requests("GET", presencePath(i));
            QCOMPARE(asked.size(), 1);
            connections.insert(asked.first().connection);
        }
        QVERIFY2(connections.size() <= kConnectionsPerHost, qPrintable(QString::number(connections.size())));
    }

    void sessionsEndEndsThePollsStillWaiting()
    {
        auto poll = async::SharedTask<void>::start(home->pollVoicePresenceOfAllServers());
        QTRY_COMPARE(presenceRequests(), kConnectionsPerHost);
        fx->context->renewSession();
        // Every poll failed at once: the sent ones aborted, the queued ones never sent.
        await(poll.result());
        QCOMPARE(presenceRequests(), kConnectionsPerHost);
        QVERIFY(home->state().voicePresenceByServer.isEmpty());
    }
};
VEBRIN_TEST(TestHomeRequests)

#include "home_requests_test.moc"
