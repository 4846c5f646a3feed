/*
 * Turns a short description of a pet into the server reply that the real session code loads, so
 * screens under test get their state by the same path as in the app. A test calls start(), then
 * showPet() for the first pet and again for every change, with sendFrame() for events pushed over
 * the socket, and stop() at the end. The first showPet() opens the watch, and later ones reload
 * the same server's pet, so a screen opened in between sees the change live.
 */
#pragma once
// A signed-in session whose community server is a scripted peer holding one pet ("s1"), for the
// kitten's screens: the perch, its card and the tricks panel.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "peer_session.h"
#include "test_peer.h"

namespace pets_play {

// The defaults give an awake, fed pet in channel "c1". Strings are held as bare pointers and read
// in petJson(), so they must outlive the last showPet() made with the spec.
struct PetSpec
{
    const char *place = "text";
    const char *channel = "c1";
    bool asleep = false;
    qint64 food = 40;
    bool talk = true;
    bool summon = false;
    bool manage = false;
    qint64 hearts = 2;
    bool pet = true;
    // A pet visiting from "Tea House" (Biscuit, visit "v1") sits in this channel; none without.
    const char *guestIn = nullptr;
    // Has no effect unless guestIn is set.
    const char *guestState = "active";
};

inline Json petJson(const PetSpec &spec)
{
    // Begins as an empty object, so a spec without a pet sends {} for "remote" and not null.
    Json remote = Json::object();
    if (spec.pet)
        remote["pet"] = Json{{"coat", "ginger"}, {"name", "Miso"}, {"food", spec.food}, {"talk_enabled", spec.talk}};
    Json place{{"kind", spec.place}};
    // Null and "" both leave the key out; the pointer is tested before it is read.
    if (spec.channel && *spec.channel)
        place["channel_id"] = spec.channel;
    Json view{{"remote", remote},
              {"place", place},
              {"asleep", spec.asleep},
              {"my_bond", {{"hearts", spec.hearts}}},
              {"can", {{"summon", spec.summon}, {"manage", spec.manage}}}};
    // A guest takes two entries: the channel it sits in, at the top level, and the visit itself
    // inside "remote", with this server as host.
    if (spec.guestIn) {
        view["visitor_channel_id"] = spec.guestIn;
        view["remote"]["visits_in"] = Json::array({Json{{"id", "v1"},
                                                        {"state", spec.guestState},
                                                        {"host_server", "s1"},
                                                        {"pet_server_name", "Tea House"},
                                                        {"pet_name", "Biscuit"},
                                                        {"pet_coat", "snow"}}});
    }
    return view;
}

class Fixture : protected testsupport::PeerSession
{
protected:
    // Stays empty until the first showPet(). Tests read the pet's shared state through it.
    std::shared_ptr<PetWatch> watch;

    SessionContext &session() { return fx->session(); }
    PetHooks &hooks() { return petHooks(fx->app()); }
    // The order matters: the tokens and the base URL have to be set before the socket connects to
    // the peer with them. False means the session is not usable; tests check it in init().
    [[nodiscard]] bool start()
    {
        if (!startPeerSession())
            return false;
        testsupport::await(
            fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), false));
        testsupport::await(fx->session().api().communityWs->connect());
        if (!peer->waitForSockets(1))
            return false;
        // Ties "s1" to the scripted peer, so requests for that server's pet go there.
        fx->session().pets().noteServerList({{QStringLiteral("s1"), peer->baseUrl()}});
        peer->route("GET", "/servers/s1/pet", testpeer::Reply::json(200, "{}"));
        return true;
    }
    void stop()
    {
        // Released while the session that made it is still alive.
        watch.reset();
        stopPeerSession();
    }
    // The pet as the server has it, loaded and shown.
    [[nodiscard]] bool showPet(const PetSpec &spec)
    {
        // The reply has to be in place before the watch or the reload below asks for it.
        peer->route("GET", "/pet", testpeer::Reply::json(200, json::dump(petJson(spec))));
        if (!watch)
            watch = fx->session().pets().watch(QStringLiteral("s1"));
        else
            testsupport::await(fx->session().pets().reload(QStringLiteral("s1")));
        // Polls until the loaded view matches in sleep, presence of a pet and food. A change in
        // another field, such as the place or the guest, is not waited for, so the caller has to
        // wait for its effect on the screen.
        return QTest::qWaitFor(
            [&] {
                const PetLoad &load = watch->state().read();
                return load.status == PetLoad::Status::data && load.view && load.view->asleep == spec.asleep &&
                       load.view->pet.has_value() == spec.pet && (!spec.pet || load.view->pet->food == spec.food);
            },
            5000);
    }
    void sendFrame(const Json &frame) { peer->sendFrame(json::dumpText(frame)); }
};

} // namespace pets_play
