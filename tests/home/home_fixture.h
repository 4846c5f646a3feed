#pragma once
// A home state over the scripted peer: a fresh application context with manual timers, a peer
// that is both the central service and every community server, a signed-in user "me", and the
// home controller with a recording view and voice session.
//
//     class TestX : public QObject, private testsupport::HomeFixture
//     {
//         void init() { QVERIFY(startHome()); peer->route(...); home->start(); }
//         void cleanup() { stopHome(); }
//     };
#include <memory>

#include "await.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "fake_home_view.h"
#include "fake_voice_session.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"

namespace testsupport {

class HomeFixture
{
protected:
    std::unique_ptr<SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<FakeHomeView> view;
    std::unique_ptr<FakeVoiceSession> voice;
    std::unique_ptr<HomeController> home;
    qint64 now = 1'700'000'000'000;

    // A fresh context, a listening peer, the user "me" signed in, and a home controller that is
    // made but not started. False when the peer cannot listen.
    [[nodiscard]] bool startHome(const QString &userId = QStringLiteral("me"))
    {
        fx = std::make_unique<SessionFixture>(SessionFixture::Options{.manualTimers = true});
        fx->app().setClock([this] { return now; });
        peer = std::make_unique<testpeer::TestPeer>();
        if (!peer->listen())
            return false;
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}});
        await(ApiConfig::initApiClients(fx->app()));
        await(fx->tokens().setTokens(jwtExpiringIn(3600, Json{{"sub", userId.toStdString()}}),
                                     QStringLiteral("refresh")));
        makeHome();
        return true;
    }
    // A new home controller on the current session (the previous one stopped and gone).
    void makeHome()
    {
        home.reset();
        view = std::make_unique<FakeHomeView>();
        voice = std::make_unique<FakeVoiceSession>();
        home = std::make_unique<HomeController>(fx->session(), *view, *voice);
    }
    void stopHome()
    {
        home.reset();
        view.reset();
        voice.reset();
        fx.reset();
        peer.reset();
        EnvFile::unload();
        testsupport::app().mode().reset();
    }
    ManualTimers &timers() { return *fx->timers; }
    // The central service lists one server, "s1" ("Tea Room", served at <peer>/c/s1, online) with
    // `extra` fields; its community address.
    QString routeTeaRoom(const Json &extra = Json::object())
    {
        const QString api = peer->baseUrl() + QStringLiteral("/c/s1");
        Json server{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}, {"online", true}};
        server.update(extra);
        peer->route("GET", "/me/servers",
                    testpeer::Reply::json(
                        200, QByteArray::fromStdString(
                                 Json{{"servers", Json::array({Json{{"server", server}, {"position", 0}}})}}.dump())));
        peer->route("GET", "/servers/s1", testpeer::Reply::json(200, QByteArray::fromStdString(server.dump())));
        return api;
    }
};

} // namespace testsupport
