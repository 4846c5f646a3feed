#pragma once
// The program's media-room client for the voice engine: the media plug-in (app.media()) for
// devices and the microphone, and media::room::Room for the room itself, its peer connections
// on the program side (media::room::PluginPeerLinks), which publish the microphone made here.
#include <memory>

#include "core/voice/voice_room.h"

class TimerSource;

namespace media {
class MediaPlugin;
class MediaStreamNative;
} // namespace media

namespace voice {

// The native half's "onMediaFault" event; none for a part it does not name. Throws MalformedReply
// without a "part".
std::optional<MediaFault> mediaFaultFrom(const Json &event);

class JanusVoiceClient final : public VoiceMediaClient
{
public:
    // `media` and `timers` outlive the client.
    JanusVoiceClient(media::MediaPlugin &media, TimerSource &timers);

    QCoro::Task<QStringList> audioInputs() override;
    QCoro::Task<QStringList> audioOutputs() override;
    QCoro::Task<> selectAudioOutput(QString deviceId) override;
    QCoro::Task<QList<AudioDevice>> devices() override;
    // The process's one device-change listener of the media plug-in.
    void setDevicesChanged(std::function<void()> changed) override;
    // The process's one fault listener of the media plug-in.
    void setMediaFaults(std::function<void(const MediaFault &)> fault) override;
    std::optional<QString> mediaUnavailable() const override;
    QCoro::Task<QHash<QString, QString>> cameraLabels() override;
    QCoro::Task<bool> effectsSupported() override;
    QCoro::Task<bool> applyEffect(QString trackId, BackgroundEffect effect) override;
    QCoro::Task<std::shared_ptr<MicTrack>> createMicTrack(CaptureOptions options) override;
    QCoro::Task<> setIsolation(QString inputProfile) override;
    std::unique_ptr<VoiceRoom> makeRoom(CaptureOptions capture, int maxBitrate) override;
    QCoro::Task<std::shared_ptr<ShareCapture>> captureScreen(ShareCaptureRequest request) override;
    void markStereo(const QString &trackId, bool stereo) override;

private:
    QCoro::Task<QStringList> devices(QString kind);

    media::MediaPlugin &m_media;
    TimerSource &m_timers;
};

} // namespace voice
