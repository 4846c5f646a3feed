// A member of a media-server room made of the media stack alone, as the program builds it for a
// voice session: a media plug-in with a native half of its own (a test-tone microphone, or a
// source of the sound server), the room's peer connections over it and the room client. Shared by the media and voice
// benchmarks, which link the native half, the local service and the test support.
#pragma once

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

#include "await.h"
#include "core/base/clock.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "gst_native_half.h"
#include "localsvc_fixture.h"
#include "media_authority.h"
#include "media_fixture.h"
#include "media_harness.h"

namespace benchroom {

// Spins the event loop in 1 ms steps (the figures are in milliseconds) until `ready` holds or
// `ms` pass.
inline bool spinFine(const std::function<bool()> &ready, int ms)
{
    return mediatest::spinUntil(ready, ms, 1);
}

inline void spinFor(int ms)
{
    spinFine([] { return false; }, ms);
}

struct RoomMember
{
    std::unique_ptr<TimerSource> timers = makeQtTimerSource();
    Clock clock;
    std::shared_ptr<media::GstNativeHalf> half;
    media::MediaPlugin plugin{*timers, clock};
    media::room::PluginPeerLinks links{plugin};
    media::room::Room room{*timers, links};
    QString micTrack;
    QStringList remoteTracks; // the remote audio tracks' ids, as they came

    // The microphone is the sound server's source `micDevice`, else a test tone of `toneHz`.
    RoomMember(int jitterBufferMs, int toneHz, const QString &micDevice = {})
    {
        half = std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{true, true, jitterBufferMs});
        plugin.install(half);
        QObject::connect(&links, &media::room::PluginPeerLinks::trackSubscribed, &links,
                         [this](const media::room::PluginPeerLinks::RemoteTrack &t) {
                             if (t.track && t.track->kind() == u"audio")
                                 remoteTracks.append(t.track->id());
                         });
        QObject::connect(&room, &media::room::Room::connected, &room, [this] { room.publish(true, false); });
        testsupport::await(plugin.mediaDevices().selectAudioOutput(QStringLiteral("vebrin_out")));
        const media::StreamPtr mic = testsupport::await(plugin.mediaDevices().getUserMedia(Json{
            {"audio", Json{{"deviceId", micDevice.isEmpty() ? QStringLiteral("test:tone:%1").arg(toneHz) : micDevice}}},
            {"video", false}}));
        if (mic && !mic->audioTracks().isEmpty())
            micTrack = mic->audioTracks().first()->id();
        links.setLocalStream(mic);
    }
    ~RoomMember()
    {
        room.leave();
        spinFor(50);
    }
    RoomMember(const RoomMember &) = delete;
    RoomMember &operator=(const RoomMember &) = delete;

    void setMic(bool on)
    {
        half->invoke(QStringLiteral("mediaStreamTrackSetEnable"),
                     Json{{"trackId", micTrack}, {"enabled", on}, {"peerConnectionId", "local"}},
                     [](media::NativeReply) {});
    }
    // The voice isolator on the microphone, in the voice-gated mode the program starts with.
    void setIsolation(bool on)
    {
        testsupport::await(plugin.invokeMethod(QStringLiteral("audioProcessing/setEnabled"),
                                               Json{{"enabled", on}, {"backendId", on ? 2 : 0}}));
    }
    // Whether the `remote`-th remote audio track has played a sample.
    bool hears(int remote) const
    {
        return remoteTracks.size() > remote && !half->remoteAudioSamples(remoteTracks[remote], 1).empty();
    }
    bool hearsAny() const
    {
        for (int i = 0; i < remoteTracks.size(); ++i)
            if (hears(i))
                return true;
        return false;
    }
};

// What the local service grants an account for a room of the media server.
struct Grant
{
    QUrl url;
    QString token;
};

inline Grant grantFor(const QString &api, const QString &room, const svctest::Account &person)
{
    const svctest::Raw answer = svctest::request("POST", api + QStringLiteral("/livekit/token"),
                                                 Json{{"room", room}, {"username", person.username}}, person.access);
    return Grant{QUrl(json::text(answer.body["url"]).value_or(QString())),
                 json::text(answer.body["token"]).value_or(QString())};
}

// The media server and a local service that reaches it: the ground of the media, voice and
// share benchmarks. When either fails `fx` is null and `why` says what failed. With `pulse`, this
// process plays into the media server's own sound server (PULSE_SERVER of its environment file).
// The benchmark's CMakeLists names the build's script and shim (VEBRIN_MEDIA_SCRIPT_PATH,
// VEBRIN_JANUS_SHIM_PATH).
struct MediaService
{
    // The build's media server script and getifaddrs shim, as the tests are given them, unless
    // the environment names others; set before the server starts.
    struct BuildPaths
    {
        BuildPaths()
        {
            if (qEnvironmentVariableIsEmpty("VEBRIN_MEDIA_SCRIPT"))
                qputenv("VEBRIN_MEDIA_SCRIPT", VEBRIN_MEDIA_SCRIPT_PATH);
            if (qEnvironmentVariableIsEmpty("VEBRIN_JANUS_SHIM"))
                qputenv("VEBRIN_JANUS_SHIM", VEBRIN_JANUS_SHIM_PATH);
        }
    } paths;
    testsupport::MediaHarness server;
    std::unique_ptr<svctest::ServiceFixture> fx;
    QString why;

    explicit MediaService(bool pulse = false)
    {
        if (!server.available()) {
            why = server.why();
            return;
        }
        if (pulse) {
            QFile env(server.envFile());
            if (env.open(QIODevice::ReadOnly))
                for (const QByteArray &line : env.readAll().split('\n'))
                    if (line.startsWith("PULSE_SERVER="))
                        qputenv("PULSE_SERVER", line.mid(13));
        }
        localsvc::Options options;
        options.media = localsvc::JanusEndpoints::fromEnvFile(server.envFile());
        fx = std::make_unique<svctest::ServiceFixture>(options);
        if (!fx->started || !spinFine([&] { return fx->service->mediaAuthority().available(); }, 10000)) {
            why = QStringLiteral("the local service did not reach the media server");
            fx.reset();
        }
    }
};

// A voice channel in a new community of `owner`'s: the community's API address and the channel's
// media room.
struct VoiceRoom
{
    QString api;
    QString room;
};

inline VoiceRoom makeVoiceRoom(svctest::ServiceFixture &fx, const svctest::Account &owner, const QString &community)
{
    const svctest::Raw created =
        svctest::request("POST", fx.base() + QStringLiteral("/servers"),
                         Json{{"name", community}, {"api_url", ""}, {"is_public", false}}, owner.access);
    const QString api = json::text(created.body["server"]["api_url"]).value_or(QString());
    const QString voice = json::text(svctest::request("POST", api + QStringLiteral("/channels"),
                                                      Json{{"name", "Lounge"}, {"type", "voice"}}, owner.access)
                                         .body["id"])
                              .value_or(QString());
    return {api, QStringLiteral("channel_") + voice};
}

} // namespace benchroom
