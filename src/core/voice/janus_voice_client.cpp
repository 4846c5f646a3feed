#include "core/voice/janus_voice_client.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "core/voice/voice_moderation.h"

namespace voice {

namespace {

using media::room::Room;

Json audioConstraints(const CaptureOptions &options)
{
    Json audio = Json::object();
    if (options.deviceId)
        audio["deviceId"] = options.deviceId->toStdString();
    for (const char *flag :
         {"noiseSuppression", "echoCancellation", "autoGainControl", "googHighpassFilter", "googTypingNoiseDetection"})
        audio[flag] = options.processing;
    return Json{{"audio", audio}, {"video", false}};
}

class StreamMicTrack final : public MicTrack
{
public:
    explicit StreamMicTrack(media::StreamPtr stream) : m_stream(std::move(stream)) {}
    QString id() const override { return m_stream->id(); }
    void stop() override
    {
        for (const media::TrackPtr &track : m_stream->audioTracks())
            async::detach(track->stop(), "voice mic stop");
        async::detach(m_stream->dispose(), "voice mic dispose");
    }
    const media::StreamPtr &stream() const { return m_stream; }
    void setEnabled(bool on)
    {
        for (const media::TrackPtr &track : m_stream->audioTracks())
            track->setEnabled(on);
    }

private:
    media::StreamPtr m_stream;
};

class JanusVoiceRoom final : public VoiceRoom
{
public:
    JanusVoiceRoom(JanusVoiceClient &client, media::MediaPlugin &media, TimerSource &timers, CaptureOptions capture)
        : m_client(client), m_media(media), m_links(media), m_room(timers, m_links), m_capture(std::move(capture))
    {
        QObject::connect(&m_links, &media::room::PluginPeerLinks::trackSubscribed, this,
                         [this](const media::room::PluginPeerLinks::RemoteTrack &track) {
                             if (track.track && track.track->kind() == QLatin1String("audio"))
                                 Q_EMIT remoteAudioSubscribed(track.identity);
                         });
        QObject::connect(&m_room, &Room::reconnecting, this, [this] { Q_EMIT reconnecting(); });
        QObject::connect(&m_room, &Room::reconnected, this, [this] { Q_EMIT reconnected(); });
        QObject::connect(&m_room, &Room::signalingConnectionFailure, this, [this](const QString &reason) {
            m_failure = reason;
            if (m_wasConnected)
                Q_EMIT disconnected(DisconnectReason::signalingConnectionFailure);
            if (m_settled)
                m_settled->complete();
        });
        QObject::connect(&m_room, &Room::connected, this, [this] {
            m_wasConnected = true;
            if (m_settled)
                m_settled->complete();
            Q_EMIT changed();
        });
        QObject::connect(&m_room, &Room::participantRemoved, this,
                         [this] { Q_EMIT disconnected(DisconnectReason::participantRemoved); });
        QObject::connect(&m_room, &Room::duplicateIdentity, this,
                         [this] { Q_EMIT disconnected(DisconnectReason::duplicateIdentity); });
        QObject::connect(&m_room, &Room::roomDeleted, this,
                         [this] { Q_EMIT disconnected(DisconnectReason::roomDeleted); });
        QObject::connect(&m_room, &Room::participantConnected, this, [this](const Room::Participant &p) {
            Q_EMIT participantConnected(p.identity);
            Q_EMIT changed();
        });
        QObject::connect(&m_room, &Room::participantDisconnected, this, [this](const Room::Participant &p) {
            Q_EMIT participantDisconnected(p.identity);
            Q_EMIT changed();
        });
        QObject::connect(&m_room, &Room::activeSpeakersChanged, this, [this] { Q_EMIT changed(); });
        QObject::connect(&m_room, &Room::dataReceived, this,
                         [this](const QString &topic, const QString &payload, const QString &sender) {
                             Q_EMIT dataReceived(topic, payload.toUtf8(), sender);
                         });
        QObject::connect(&m_room, &Room::publishFailed, this, [this](const QString &reason) {
            m_publishFailure = reason;
            m_published.reset();
            Q_EMIT changed();
        });
    }

    State state() const override
    {
        switch (m_room.state()) {
        case Room::State::Connected:
            return State::Connected;
        case Room::State::Connecting:
            return State::Connecting;
        case Room::State::Reconnecting:
            return State::Reconnecting;
        case Room::State::Disconnected:
            break;
        }
        return State::Disconnected;
    }

    QList<VoiceParticipant> participants() const override
    {
        QList<VoiceParticipant> out;
        const QStringList speakers = m_room.activeSpeakers();
        if (m_room.state() != Room::State::Disconnected)
            out.append({m_room.identity(), m_room.identity(), true, speakers.contains(m_room.identity()),
                        m_published && m_micOn, false, false});
        for (const Room::Participant &p : m_room.participants())
            out.append({p.identity, p.identity, false, speakers.contains(p.identity), true, false, false});
        return out;
    }
    bool hasLocalParticipant() const override { return m_room.state() != Room::State::Disconnected; }

    QCoro::Task<> join(QString url, QString token) override
    {
        m_settled = std::make_shared<async::CompletionSignal>();
        const std::shared_ptr<async::CompletionSignal> settled = m_settled;
        m_links.setServer(QUrl(url));
        if (!m_room.connectTo(QUrl(url), token))
            throw std::runtime_error("unreadable media token");
        QPointer<JanusVoiceRoom> self(this);
        co_await settled->wait();
        if (!self)
            throw std::runtime_error("room gone");
        if (m_room.state() != Room::State::Connected)
            throw std::runtime_error(m_failure.isEmpty() ? "room connection failed" : m_failure.toStdString());
    }

    std::shared_ptr<MicTrack> publishedMic() const override { return m_published; }

    QCoro::Task<> publishMic(std::shared_ptr<MicTrack> track, int) override
    {
        if (const auto *mic = dynamic_cast<const StreamMicTrack *>(track.get()))
            m_links.setLocalStream(mic->stream());
        m_published = track;
        m_micOn = true;
        m_publishFailure.clear();
        m_room.publish(true, false);
        Q_EMIT changed();
        co_return;
    }

    QCoro::Task<> setMicrophoneEnabled(bool on) override
    {
        QPointer<JanusVoiceRoom> self(this);
        if (on && !m_published) {
            auto creating = m_client.createMicTrack(m_capture);
            std::shared_ptr<MicTrack> track = co_await std::move(creating);
            if (!self) {
                track->stop();
                co_return;
            }
            auto publishing = publishMic(std::move(track), 0);
            co_await std::move(publishing);
            co_return;
        }
        setMicMediaEnabled(on);
        m_micOn = on;
        Q_EMIT changed();
    }

    void setMicVolume(double gain) override
    {
        if (auto *mic = dynamic_cast<StreamMicTrack *>(m_published.get()))
            for (const media::TrackPtr &track : mic->stream()->audioTracks())
                async::detach(m_media.audio().setVolume(track, gain), "voice mic gain");
    }

    QList<RemoteAudioTrack> remoteAudio() const override
    {
        QList<RemoteAudioTrack> out;
        for (const media::room::PluginPeerLinks::RemoteTrack &t : m_links.remoteTracks())
            if (t.track && t.track->kind() == QLatin1String("audio"))
                out.append({t.identity, t.track->id()});
        return out;
    }
    void setRemoteVolume(const QString &trackId, double volume) override
    {
        if (const media::TrackPtr track = remote(trackId))
            async::detach(m_media.audio().setVolume(track, volume), "voice remote volume");
    }
    bool remoteEnabled(const QString &trackId) const override
    {
        const media::TrackPtr track = remote(trackId);
        return track && track->enabled();
    }
    void setRemoteEnabled(const QString &trackId, bool enabled) override
    {
        if (const media::TrackPtr track = remote(trackId))
            track->setEnabled(enabled);
    }
    // The server keeps sending; the track is switched off here instead.
    void setPublicationEnabled(const QString &, const QString &, bool) override {}

    void setMicMediaEnabled(bool on) override
    {
        if (auto *mic = dynamic_cast<StreamMicTrack *>(m_published.get()))
            mic->setEnabled(on);
    }

    void leave() override
    {
        QObject::disconnect(&m_room, nullptr, this, nullptr);
        m_room.leave();
        if (m_published)
            std::exchange(m_published, nullptr)->stop();
    }

private:
    media::TrackPtr remote(const QString &trackId) const
    {
        for (const media::room::PluginPeerLinks::RemoteTrack &t : m_links.remoteTracks())
            if (t.track && t.track->id() == trackId)
                return t.track;
        return nullptr;
    }

    JanusVoiceClient &m_client;
    media::MediaPlugin &m_media;
    media::room::PluginPeerLinks m_links;
    Room m_room;
    CaptureOptions m_capture;
    std::shared_ptr<MicTrack> m_published;
    bool m_micOn = false;
    bool m_wasConnected = false;
    QString m_failure;
    QString m_publishFailure;
    std::shared_ptr<async::CompletionSignal> m_settled;
};

} // namespace

JanusVoiceClient::JanusVoiceClient(media::MediaPlugin &media, TimerSource &timers) : m_media(media), m_timers(timers) {}

QCoro::Task<QStringList> JanusVoiceClient::devices(QString kind)
{
    auto listing = m_media.mediaDevices().enumerateDevices();
    const QList<media::MediaDeviceInfo> all = co_await std::move(listing);
    QStringList ids;
    for (const media::MediaDeviceInfo &device : all)
        if (device.kind == kind)
            ids << device.deviceId;
    co_return ids;
}

QCoro::Task<QStringList> JanusVoiceClient::audioInputs()
{
    return devices(QStringLiteral("audioinput"));
}

QCoro::Task<QStringList> JanusVoiceClient::audioOutputs()
{
    return devices(QStringLiteral("audiooutput"));
}

QCoro::Task<> JanusVoiceClient::selectAudioOutput(QString deviceId)
{
    return m_media.selectAudioOutput(std::move(deviceId));
}

QCoro::Task<std::shared_ptr<MicTrack>> JanusVoiceClient::createMicTrack(CaptureOptions options)
{
    auto opening = m_media.mediaDevices().getUserMedia(audioConstraints(options));
    media::StreamPtr stream = co_await std::move(opening);
    co_return std::make_shared<StreamMicTrack>(std::move(stream));
}

QCoro::Task<> JanusVoiceClient::setIsolation(QString inputProfile)
{
    return applyAudioSettings(m_media, std::move(inputProfile));
}

std::unique_ptr<VoiceRoom> JanusVoiceClient::makeRoom(CaptureOptions capture, int)
{
    return std::make_unique<JanusVoiceRoom>(*this, m_media, m_timers, std::move(capture));
}

} // namespace voice
