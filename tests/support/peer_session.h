#pragma once
// A fresh application context (SessionFixture) whose API clients talk to a scripted peer on a
// loopback port, for tests of services against the server.
#include <functional>
#include <memory>

#include "await.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"

namespace testsupport {

// Mixed into a test class; start in init(), stop in cleanup():
//
//     class TestX : public QObject, private testsupport::PeerSession
//     {
//         void init() { QVERIFY(startPeerSession()); ... }
//         void cleanup() { stopPeerSession(); }
//     };
class PeerSession
{
protected:
    std::unique_ptr<SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;

    // A fresh context (reading `clock` when given) and app mode, and a listening peer as the core
    // server with the API clients made for it; nobody is signed in. False when the peer cannot
    // listen.
    [[nodiscard]] bool startPeerSession(SessionFixtureOptions options = {}, std::function<qint64()> clock = {})
    {
        fx = std::make_unique<SessionFixture>(options);
        if (clock)
            fx->app().setClock(std::move(clock));
        peer = std::make_unique<testpeer::TestPeer>();
        if (!peer->listen())
            return false;
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}});
        await(ApiConfig::initApiClients(fx->app()));
        return true;
    }
    void stopPeerSession()
    {
        fx.reset();
        peer.reset();
        EnvFile::unload();
        testsupport::app().mode().reset();
    }
};

} // namespace testsupport
