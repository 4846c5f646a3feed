// The home state over the local service, end to end with a second user: a server the user joins
// over REST (outside the program) reaches the rail through the core socket's "servers_changed",
// and a kick by the server's owner turns the open server into a removed one with its dialog.
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "home/fake_home_view.h"
#include "home/fake_voice_session.h"
#include "localsvc/localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestHomeEventsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::app().mode().reset(); }
    void cleanup()
    {
        EnvFile::unload();
        testsupport::app().mode().reset();
    }

    void joinedOverRestAppearsThenAKickRemovesIt()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);

        // Bob in the program, with his core socket up.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        fx.useSession(bob);
        SessionContext &session = fx.session.session();
        session.connectSockets();
        QVERIFY(spinUntil([&] { return session.api().coreWs->state() == WsConnectionState::connected; }));
        testsupport::FakeHomeView view;
        testsupport::FakeVoiceSession voice;
        HomeController home(session, view, voice);
        home.start();
        QVERIFY(spinUntil([&] { return !home.state().loadingServers; }));
        QVERIFY(home.state().servers.isEmpty());

        // Ada's server; Bob joins it over REST, outside the program.
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        QCOMPARE(created.status, 201);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const Raw invite = request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access);
        const QString code = *json::text(invite.body["code"]);
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status,
                 200);
        QCOMPARE(
            request("POST", fx.base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access).status,
            201);
        const auto listed = [&] {
            for (const Server &s : home.state().servers)
                if (s.id() == serverId)
                    return true;
            return false;
        };
        QVERIFY(spinUntil(listed));

        // Bob opens it; his community socket is accepted by the server.
        Server server = home.state().servers.first();
        await(home.openServer(server));
        QCOMPARE(home.state().selectedServer->id(), serverId);
        WsClient &socket = *session.api().communityWs;
        if (socket.state() == WsConnectionState::disconnected)
            await(socket.connect());
        // The server tells only sockets it accepted: Ada changes her nickname until Bob's socket
        // hears of it.
        const int tick = home.state().membersReloadTick;
        bool accepted = false;
        for (int i = 0; i < 20 && !accepted; ++i) {
            request("PATCH", apiUrl + QStringLiteral("/members/me"), Json{{"nickname", "Ada " + std::to_string(i)}},
                    ada.access);
            accepted = spinUntil([&] { return home.state().membersReloadTick > tick; }, 500);
        }
        QVERIFY(accepted);

        // Ada kicks him: the server is marked removed, its channel goes and the dialog says why.
        QCOMPARE(request("DELETE", apiUrl + QStringLiteral("/members/") + bobId, std::nullopt, ada.access).status, 200);
        QVERIFY(spinUntil([&] { return home.state().kickedBanned.contains(serverId); }));
        QCOMPARE(home.state().kickedBanned.value(serverId).reason, QStringLiteral("kick"));
        QCOMPARE(view.kickedBannedDialogs.size(), 1);
        QVERIFY(!home.state().selectedChannel);
        home.stop();
    }
};

VEBRIN_TEST(TestHomeEventsEndToEnd)
#include "home_events_e2e_test.moc"
