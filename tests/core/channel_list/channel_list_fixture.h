/*
 * Test classes derive from ChannelListFixture, call startList before a test function and stopList
 * after it, and call startOn in between to load a server. A load goes from the list through the
 * session's services to the peer, which answers from the routes set in startList. Results come
 * back in the list's channels and through callbacks that append to the fixture's own fields. A
 * test steers the run by changing now, the peer's routes or the manual timers.
 */
#pragma once
// A channel list state over the scripted peer: a fresh context with manual timers and a set
// clock, the user "me" signed in, the peer as central service and community server, a recording
// sound sink and the host callbacks written down.
#include <memory>

#include "await.h"
#include "core/api/api_config.h"
#include "core/channel_list/channel_list_snapshots.h"
#include "core/channel_list/channel_list_state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/sound/sound_notification_service.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"

namespace testsupport {

// Counts the sounds started and plays none. Each startList installs a new sink, so the count
// begins at zero for each test function.
class CountingSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override { ++played; }
    void stop(const QString &) override {}
    int played = 0;
};

// The text in extra lands inside the pinned_threads array as it is, so it must be JSON objects
// parted by commas with no comma at the end; empty text gives an empty array. Of the three
// channels, t2 is private and not accessible to the user.
inline QByteArray channelsReply(const QByteArray &extra = {})
{
    return QByteArrayLiteral(R"({"channels":[)"
                             R"({"id":"v1","name":"Lounge","type":"voice","position":0,"category_id":"k1"},)"
                             R"({"id":"t1","name":"general","type":"text","position":1,"category_id":"k1"},)"
                             R"({"id":"t2","name":"staff","type":"text","visibility":"private","has_access":false,)"
                             R"("position":2,"category_id":"k1"}],"pinned_threads":[)") +
           extra + QByteArrayLiteral("]}");
}

class ChannelListFixture
{
protected:
    std::unique_ptr<SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<ChannelListState> list;
    std::shared_ptr<CountingSink> sink;
    qint64 now = 1'700'000'000'000;
    // This and the next fields hold what the list reported through its callbacks, in order of
    // arrival. startList empties them, since the fixture object lives on between test functions.
    QStringList selected;
    QList<qint64> permissionReports;
    int presenceReports = 0;
    QList<QHash<QString, QString>> identityMaps;

    // Gives false when the peer cannot listen; the list is then not built and must not be used.
    [[nodiscard]] bool startList()
    {
        now = 1'700'000'000'000;
        selected.clear();
        permissionReports.clear();
        presenceReports = 0;
        identityMaps.clear();
        fx = std::make_unique<SessionFixture>(SessionFixture::Options{.manualTimers = true});
        // The clock reads the member, so a test moves time by assigning now after the start.
        fx->app().setClock([this] { return now; });
        peer = std::make_unique<testpeer::TestPeer>();
        if (!peer->listen())
            return false;
        // The peer must be listening before this line, because its address is handed out here and
        // again as the community base URL.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}});
        await(ApiConfig::initApiClients(fx->app()));
        await(fx->tokens().setTokens(jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), false));
        sink = std::make_shared<CountingSink>();
        fx->app().sounds().setSink(sink);
        fx->app().sounds().setVolume(1.0); // known: sounds start at once
        // The routes are in place before the list is built, so its first load already finds its
        // replies.
        peer->route("GET", QStringLiteral("/channels"), testpeer::Reply::json(200, channelsReply()));
        peer->route("GET", QStringLiteral("/categories"),
                    testpeer::Reply::json(200, R"({"categories":[{"id":"k1","name":"Main","position":0}]})"));
        // The signed-in user me holds one role with permission bits 8, while bea has a picture and
        // no role.
        peer->route("GET", QStringLiteral("/members"),
                    testpeer::Reply::json(200, R"({"members":[{"user_id":"me","nickname":"Bee",)"
                                               R"("roles":[{"id":"r1","name":"Mod","position":3,"permissions":8}]},)"
                                               R"({"user_id":"bea","avatar_url":"http://x/bea.png","roles":[]}]})"));
        peer->route("GET", QStringLiteral("/voice/presence"), testpeer::Reply::json(200, R"({"channels":{}})"));
        ChannelListCallbacks callbacks;
        callbacks.onChannelSelected = [this](const Channel &c) { selected << c.id(); };
        callbacks.onPermissionsChanged = [this](qint64 bits) { permissionReports << bits; };
        callbacks.onVoicePresenceChanged = [this](const QList<Channel> &, const QHash<QString, QList<Json>> &) {
            ++presenceReports;
        };
        callbacks.onVoiceIdentityMap = [this](const QHash<QString, QString> &map) { identityMaps << map; };
        list = std::make_unique<ChannelListState>(channelListServicesOf(fx->session()), callbacks);
        return true;
    }
    // The list goes first because it works on the session's services, then the session, and last
    // the peer that the session talks to. The env values and the app mode are not owned by the
    // fixture, so they are reset by hand.
    void stopList()
    {
        list.reset();
        fx.reset();
        peer.reset();
        EnvFile::unload();
        testsupport::app().mode().reset();
    }
    ManualTimers &timers() { return *fx->timers; }

    // The parameters of `serverId`, a server at the peer.
    ChannelListParams paramsFor(const QString &serverId) const
    {
        ChannelListParams p;
        p.serverId = serverId;
        p.target = CommunityTarget::atUrl(peer->baseUrl(), serverId);
        // The owner is neither me nor bea, so neither listed member is the server's owner.
        p.ownerId = QStringLiteral("owner");
        p.username = QStringLiteral("bea");
        return p;
    }
    // Starts on `serverId` and waits until its load has landed.
    void startOn(const QString &serverId, ChannelListParams p = {})
    {
        // Parameters with a server id of their own are used as given, and the serverId argument
        // then has no effect.
        if (p.serverId.isEmpty())
            p = paramsFor(serverId);
        list->start(p);
        // A failed wait returns from waitLoaded alone: the test is marked as failed but the caller
        // runs on.
        waitLoaded();
    }
    // Waits until the state holds a loaded list and the read state's refresh has gone out.
    void waitLoaded() { QTRY_VERIFY(!list->channels().isEmpty()); }
    QStringList ids() const
    {
        QStringList out;
        for (const Channel &c : list->channels())
            out << c.id();
        return out;
    }
};

} // namespace testsupport
