#pragma once
// The program's media-room client for the voice engine: the media plug-in (app.media()) for
// devices and the microphone, and media::room::Room for the room itself. The peer connections
// of a room come from the PeerLinks hook (the program side's factory), which is handed the
// local microphone stream to publish.
#include <functional>
#include <memory>

#include "core/media/room/peer_link.h"
#include "core/voice/voice_room.h"

class TimerSource;

namespace media {
class MediaPlugin;
class MediaStreamNative;
} // namespace media

namespace voice {

class JanusVoiceClient final : public VoiceMediaClient
{
public:
    // A peer connection of `role`; a publisher carries `microphone` (none: no audio yet).
    using PeerLinks = std::function<std::unique_ptr<media::room::PeerLink>(
        media::room::PeerLinkFactory::Role role, std::shared_ptr<media::MediaStreamNative> microphone)>;

    // `media` and `timers` outlive the client.
    JanusVoiceClient(media::MediaPlugin &media, TimerSource &timers, PeerLinks peers);

    QCoro::Task<QStringList> audioInputs() override;
    QCoro::Task<QStringList> audioOutputs() override;
    QCoro::Task<> selectAudioOutput(QString deviceId) override;
    QCoro::Task<std::shared_ptr<MicTrack>> createMicTrack(CaptureOptions options) override;
    std::unique_ptr<VoiceRoom> makeRoom(CaptureOptions capture, int maxBitrate) override;

private:
    QCoro::Task<QStringList> devices(QString kind);

    media::MediaPlugin &m_media;
    TimerSource &m_timers;
    PeerLinks m_peers;
};

} // namespace voice
