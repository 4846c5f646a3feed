// The voice session's join and mute figures (voice_join_figures.h).
#include "voice_join_figures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <memory>

#include "await.h"
#include "community_socket.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "core/services/env.h"
#include "core/services/settings_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/voice/janus_voice_client.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_services.h"
#include "gst_native_half.h"
#include "localsvc_fixture.h"
#include "../support/room_member.h"

namespace voicebench {

namespace {

using svctest::Account;
using svctest::Raw;
using svctest::request;

constexpr int kJitterBufferMs = 50; // the program's
constexpr double kLoud = 0.01;      // RMS of a tone that is heard
constexpr double kSilent = 0.001;   // -60 dBFS
constexpr int kWindow = 480;        // samples: 10 ms at 48 kHz
constexpr int kStoppedMs = 100;     // no sample for this long: the sound stopped (packets are 20 ms)

using benchroom::spinFine;
using benchroom::spinFor;

double rms(const std::vector<float> &samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

// The program's native half as the app context holds it, watched for the remote audio tracks it
// was given.
class WatchedHalf final : public media::NativeHalf
{
public:
    explicit WatchedHalf(std::shared_ptr<media::GstNativeHalf> half) : m_half(std::move(half)) {}

    void invoke(const QString &method, Json arguments, Done done) override
    {
        m_half->invoke(method, std::move(arguments), std::move(done));
    }
    void setEventSink(EventSink sink) override
    {
        m_half->setEventSink([this, sink = std::move(sink)](const QString &channel, const Json &event) {
            const Json *name = json::member(event, "event");
            const Json *track = json::member(event, "track");
            if (name && *name == "onTrack" && track) {
                const Json *kind = json::member(*track, "kind");
                const Json *id = json::member(*track, "id");
                if (kind && *kind == "audio" && id)
                    remoteAudio.append(json::text(*id).value_or(QString()));
            }
            if (sink)
                sink(channel, event);
        });
    }
    void setFrameSink(FrameSink sink) override { m_half->setFrameSink(std::move(sink)); }
    media::MicGate *micGate() override { return m_half->micGate(); }

    bool hearsAny() const
    {
        for (const QString &id : remoteAudio)
            if (!m_half->remoteAudioSamples(id, 1).empty())
                return true;
        return false;
    }

    QStringList remoteAudio;

private:
    std::shared_ptr<media::GstNativeHalf> m_half;
};

// A room member of the media stack alone (the bare join, and the member already in the room).
struct Member : benchroom::RoomMember
{
    explicit Member(int toneHz) : RoomMember(kJitterBufferMs, toneHz) {}
    bool hears() const { return hearsAny(); }
    // The loudness of the newest 10 ms of the first remote track, and how many samples it played.
    double loudness() const { return remoteTracks.isEmpty() ? 0 : rms(half->remoteAudioSamples(remoteTracks.first(), kWindow)); }
    qint64 played() const { return remoteTracks.isEmpty() ? 0 : half->remoteAudioSampleCount(remoteTracks.first()); }
};

using benchroom::Grant;

// Three accounts, the first owns a community with a voice channel the others joined.
struct Community
{
    QList<Account> people;
    QString api;
    QString serverId;
    QString channel;

    explicit Community(svctest::ServiceFixture &fx)
    {
        for (const char *name : {"adaline", "bohdan", "cyrille"})
            people.append(fx.signUp(QLatin1String(name)));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Voice"}, {"api_url", ""}, {"is_public", false}}, people[0].access);
        api = json::text(created.body["server"]["api_url"]).value_or(QString());
        serverId = json::text(created.body["server"]["id"]).value_or(QString());
        channel = json::text(request("POST", api + QStringLiteral("/channels"),
                                     Json{{"name", "Lounge"}, {"type", "voice"}}, people[0].access)
                                 .body["id"])
                      .value_or(QString());
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), people[0].access);
        for (int i = 1; i < people.size(); ++i)
            request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, people[i].access);
    }
    // The community as the voice session is given it with the channel.
    CommunityTarget target() const { return CommunityTarget::atUrl(api, serverId); }
    Grant grant(int person) const { return benchroom::grantFor(api, QStringLiteral("channel_") + channel, people[person]); }
};

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

// The program's voice session of the first account: its session's services signed in to the
// local service with the community socket up, the app's media plug-in over `half`, the voice
// engine as the home window makes it.
struct Session
{
    std::shared_ptr<WatchedHalf> half;
    std::unique_ptr<voice::VoiceServices> services;
    std::unique_ptr<voice::JanusVoiceClient> media;
    std::unique_ptr<voice::VoiceEngine> engine;

    Session(svctest::ServiceFixture &fx, const Community &c)
    {
        AppContext &app = testsupport::app();
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        testsupport::await(ApiConfig::initApiClients(app));
        fx.useSession(c.people[0]);
        testsupport::await(testsupport::joinCommunitySocket(app.session(), c.api));
        half = std::make_shared<WatchedHalf>(
            std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{true, true, kJitterBufferMs}));
        app.media().install(half);
        app.sounds().setSink(std::make_shared<SilentSink>());
        // A tone for a microphone, played into the private sound server, no isolation (a tone
        // is what it takes away).
        testsupport::await(app.settings().setVoiceInputDeviceId(QStringLiteral("test:tone:440")));
        testsupport::await(app.settings().setVoiceOutputDeviceId(QStringLiteral("vebrin_out")));
        testsupport::await(app.settings().setSetting(QStringLiteral("voice_input_profile"), QStringLiteral("off")));
        services = voice::makeSessionVoiceServices(app.session(), [](const home::Snack &) {});
        media = std::make_unique<voice::JanusVoiceClient>(app.media(), app.timers());
        engine = std::make_unique<voice::VoiceEngine>(*services, *media, app.timers(), app.clock());
        testsupport::await(engine->warm());
    }
    ~Session()
    {
        if (engine && engine->state().connected)
            testsupport::await(engine->leaveVoice());
        engine.reset();
        spinFor(200);
    }
};

// The session's join from the click to the first sample of the member already in the room.
double clickOnce(Session &s, const Community &c)
{
    s.half->remoteAudio.clear();
    const Json channel{{"id", c.channel.toStdString()}, {"name", "Lounge"}, {"type", "voice"}};
    QElapsedTimer t;
    t.start();
    async::detach(s.engine.get(), s.engine->connectToVoice(channel, c.target(), std::nullopt), "bench join");
    const bool heard = spinFine([&] { return s.half->hearsAny(); }, 10000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    testsupport::await(s.engine->leaveVoice());
    spinFor(800); // the room lets the feed go
    return heard ? ms : -1;
}

// The media stack's room join with a grant asked for before the clock starts.
double bareOnce(const Community &c)
{
    Member joining(440);
    const Grant g = c.grant(2);
    QElapsedTimer t;
    t.start();
    if (!joining.room.connectTo(g.url, g.token))
        return -1;
    const bool heard = spinFine([&] { return joining.hears(); }, 10000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return heard ? ms : -1;
}

// The session's microphone switched off to the other member's playout of it falling below
// -60 dBFS over 10 ms (or stopping: the time then counts to the last sample); then switched on
// again.
double muteOnce(Session &s, const Member &listener)
{
    if (!spinFine([&] { return listener.loudness() > kLoud; }, 5000))
        return -1;
    QElapsedTimer t;
    t.start();
    s.engine->toggleMic();
    qint64 lastCount = listener.played();
    QElapsedTimer still;
    still.start();
    const bool silent = spinFine(
        [&] {
            const qint64 count = listener.played();
            if (count != lastCount) {
                lastCount = count;
                still.restart();
            }
            return listener.loudness() < kSilent || still.elapsed() >= kStoppedMs;
        },
        3000);
    double ms = double(t.nsecsElapsed()) / 1e6;
    if (listener.loudness() >= kSilent)
        ms -= still.elapsed(); // stopped: silent since the last sample
    spinFor(300);
    s.engine->toggleMic();
    return silent ? ms : -1;
}

} // namespace

JoinFigures measureJoins(int runs)
{
    JoinFigures out;
    benchroom::MediaService ground;
    if (!ground.fx) {
        out.skipped = ground.why;
        return out;
    }
    svctest::ServiceFixture &fx = *ground.fx;
    const Community c(fx);
    Session session(fx, c);

    // The member already in the room, sending its tone.
    Member other(660);
    const Grant g = c.grant(1);
    if (!other.room.connectTo(g.url, g.token) ||
        !spinFine([&] { return other.room.state() == media::room::Room::State::Connected; }, 10000)) {
        out.skipped = QStringLiteral("the first member did not reach the room");
        return out;
    }
    spinFor(1500); // its publisher connection is up

    for (int i = 0; i < runs; ++i) {
        // The two take turns, the first of each pair alternating, so a slower stretch of the
        // machine weighs on both alike.
        for (const bool clickFirst : {i % 2 == 0, i % 2 != 0}) {
            const double ms = clickFirst ? clickOnce(session, c) : bareOnce(c);
            if (ms < 0)
                ++out.unheard;
            else
                (clickFirst ? out.clickMs : out.bareMs).push_back(ms);
        }
    }

    // Mutes: the session in the room, heard by the other member.
    other.remoteTracks.clear();
    const Json channel{{"id", c.channel.toStdString()}, {"name", "Lounge"}, {"type", "voice"}};
    async::detach(session.engine.get(), session.engine->connectToVoice(channel, c.target(), std::nullopt), "bench join");
    if (spinFine([&] { return session.engine->state().connected && other.loudness() > kLoud; }, 10000))
        for (int i = 0; i < runs; ++i)
            if (const double ms = muteOnce(session, other); ms >= 0)
                out.muteMs.push_back(ms);
    return out;
}

} // namespace voicebench
