#pragma once
// A signed-in session ("me") on manual timers with the scripted peer as the central service and a
// second peer as the community server "s1" whose kitten Miso the screens show, over a window of a
// chosen width (below 992 px the screens open as bottom sheets).
#include <QSignalSpy>
#include <QWidget>

#include <memory>

#include "clocked_peer_session.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/pets/pet_states.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "test_peer.h"

namespace petfeedtest {

using testpeer::Reply;

struct PetFixture : testsupport::ClockedPeerSession
{
    std::unique_ptr<testpeer::TestPeer> community;
    std::unique_ptr<QWidget> window;
    // Keeps the pet's state alive past the screens that watch it.
    std::shared_ptr<PetWatch> pet;

    [[nodiscard]] bool start(int width)
    {
        if (!startSignedIn())
            return false;
        community = std::make_unique<testpeer::TestPeer>();
        if (!community->listen())
            return false;
        fx->session().pets().noteServerList({{QStringLiteral("s1"), community->baseUrl()}});
        pet = fx->session().pets().watch(QStringLiteral("s1"));
        peer->route("GET", "/servers/s1/pet", Reply::json(200, "{}"));
        peer->route("GET", "/servers/s1",
                    Reply::json(200, json::dump(Json{{"id", "s1"},
                                                     {"name", "Tea House"},
                                                     {"api_url", community->baseUrl().toStdString()}})));
        community->route("GET", "/channels",
                         Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text"},
                                                           {"id":"v1","name":"Lounge","type":"voice"}]})"));
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        ToastMessenger::install(window.get(), &fx->app().timers());
        window->show();
        return true;
    }
    void stop()
    {
        window.reset();
        pet.reset();
        stopSignedIn();
        community.reset();
    }
    SessionContext &session() { return fx->session(); }

    // The pet's view: Miso with `food`, the "can" flags and its place.
    void servePet(const Json &can, const Json &place = Json{{"kind", "text"}, {"channel_id", "t1"}}, int food = 3,
                  const Json &extra = Json::object())
    {
        Json view{{"remote", {{"pet", {{"name", "Miso"}, {"coat", "ginger"}, {"food", food}}}}},
                  {"place", place},
                  {"can", can}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            view[it.key()] = it.value();
        community->route("GET", "/pet", Reply::json(200, json::dump(view)));
    }
    const PetView &view() const { return *pet->state().read().view; }
    static QByteArray bodyOf(const testpeer::Request &r) { return r.body; }
    static Json jsonOf(const testpeer::Request &r) { return Json::parse(r.body.toStdString(), nullptr, false); }
};

} // namespace petfeedtest
