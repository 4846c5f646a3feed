#pragma once
// What the voice engine needs of the media-room client: audio devices, a microphone track made
// before the room connects, and rooms with their events. The program's client stands on
// media::room::Room (janus_voice_client.h); tests script a fake one.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/screen_share/viewer_sampler.h"
#include "core/voice/camera_controls.h"
#include "core/voice/device_routing.h"
#include "core/voice/playout_watch.h"
#include "core/voice/reconnect_rules.h"
#include "core/voice/voice_share_media.h"
#include "core/voice/voice_state.h"

namespace media::room {
class DataTopics;
}

namespace voice {

struct CaptureOptions
{
    std::optional<QString> deviceId;
    // Noise suppression, echo cancellation, gain control, high-pass and typing-noise detection.
    bool processing = false;
    bool operator==(const CaptureOptions &) const = default;
};

// The media server let us into no room: `key` (a translation key) says why to the user, `what`
// to the log; `unanswered` when it stopped answering, so the join's time is spent.
class VoiceRoomUnavailable : public std::runtime_error
{
public:
    VoiceRoomUnavailable(QString translationKey, const QString &why, bool stoppedAnswering)
        : std::runtime_error(why.isEmpty() ? translationKey.toStdString() : why.toStdString()),
          key(std::move(translationKey)), unanswered(stoppedAnswering)
    {}
    QString key;
    bool unanswered = false;
};

// A failure of the media stack on a stream it runs for the session: the capture of a local track
// failed or ended, the encoder chain sending a track failed, or the sound output failed.
struct MediaFault
{
    enum class Part { Capture, Encoder, Output, Playout };
    Part part = Part::Capture;
    QString trackId;    // the local track (capture, encoder), the remote one (playout); empty for the output
    bool ended = false; // the stream ended rather than failed
    QString message;    // the media stack's own words, for the log
    bool operator==(const MediaFault &) const = default;
};

// A remote participant's audio track as the room plays it.
struct RemoteAudioTrack
{
    QString identity;
    QString trackId;
    bool operator==(const RemoteAudioTrack &) const = default;
};

// A local microphone track.
class MicTrack
{
public:
    virtual ~MicTrack() = default;
    // The audio track's id, by which the media stack knows it (push-to-talk gate, level taps).
    virtual QString id() const = 0;
    virtual void stop() = 0;
};

class VoiceRoom : public QObject
{
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    using QObject::QObject;

    virtual State state() const = 0;
    // The local participant first, then the others in the room's order.
    virtual QList<VoiceParticipant> participants() const = 0;
    virtual bool hasLocalParticipant() const = 0;
    // Connects to the room; throws the reason when it cannot.
    virtual QCoro::Task<> join(QString url, QString token) = 0;
    // The published microphone, or none.
    virtual std::shared_ptr<MicTrack> publishedMic() const = 0;
    // Publishes `track` (bitrate in bit/s); throws on failure.
    virtual QCoro::Task<> publishMic(std::shared_ptr<MicTrack> track, int maxBitrate) = 0;
    // Switches the local microphone on (making and publishing a track when there is none) or off;
    // throws on failure.
    virtual QCoro::Task<> setMicrophoneEnabled(bool on) = 0;
    // Sends or withholds the published microphone's media without unpublishing it.
    virtual void setMicMediaEnabled(bool on) = 0;
    // The published microphone's gain, 0..1.
    virtual void setMicVolume(double gain) = 0;
    // The others' audio: what plays, how loud (0..2), whether it plays at all, and whether the
    // server sends it.
    virtual QList<RemoteAudioTrack> remoteAudio() const = 0;
    virtual void setRemoteVolume(const QString &trackId, double volume) = 0;
    virtual bool remoteEnabled(const QString &trackId) const = 0;
    virtual void setRemoteEnabled(const QString &trackId, bool enabled) = 0;
    virtual void setPublicationEnabled(const QString &identity, const QString &trackId, bool enabled) = 0;
    // The receive counters of the remote audio tracks that play (by track id); a track without a
    // report is left out.
    virtual QCoro::Task<PlayoutSamples> receiveStats() = 0;
    // Stops and starts the receiving of one remote audio track.
    virtual QCoro::Task<> setSubscribed(QString trackId, bool subscribed) = 0;
    // Whether the room's sound reaches an output, and a try to start it; audioPlaybackChanged
    // reports changes.
    virtual bool canPlaybackAudio() const = 0;
    virtual QCoro::Task<> startAudio() = 0;
    // The published microphone's capture device ("" for the default) and its restart on another.
    virtual QString micDeviceId() const = 0;
    virtual QCoro::Task<> restartMic(std::optional<QString> deviceId) = 0;
    // The published camera, its switch (a failure's text names the cause) and its capture device.
    virtual std::optional<CameraTrack> publishedCamera() const = 0;
    virtual QCoro::Task<> setCameraEnabled(bool enabled, std::optional<CameraCapture> capture) = 0;
    virtual QCoro::Task<> retargetCamera(QString trackId, std::optional<QString> deviceId, CameraPosition position) = 0;
    // Leaves and releases the room's media; it emits nothing after this.
    virtual void leave() = 0;
    // The room's data messages by topic (the activities of the room, the bubble chart's swings);
    // none when the room carries none.
    virtual media::room::DataTopics *dataTopics() { return nullptr; }
    // A moderator deafened us (false) or undeafened us: the room stops or starts hearing the
    // others (the server ends what we listen to meanwhile).
    virtual void setListening(bool on) { Q_UNUSED(on); }

    // Screen share: whether the grant lets this member share at all.
    virtual bool canShare() const { return false; }
    // Publishes the capture's picture (bit/s at most) and its sound, when it has one, on the
    // share's own feed; returns once the server took them; throws on failure or refusal.
    // `videoLayers` simulcast layers (1 or 3) are asked of the picture's sender; the sender's
    // parameters say how many it took.
    virtual QCoro::Task<> publishShare(std::shared_ptr<ShareCapture> capture, qint64 videoMaxBitrate,
                                       int audioMaxBitrate, int videoLayers);
    // Takes the share's feed out of the room (nothing when none is published).
    virtual QCoro::Task<> unpublishShare();
    // Sends `capture`'s picture in place of the published one, without a new offer; throws.
    virtual QCoro::Task<> replaceShareVideo(std::shared_ptr<ShareCapture> capture);
    // The sender of the published share picture, or none.
    virtual QCoro::Task<std::shared_ptr<screen_share::ScreenShareSender>> shareSender();
    // The layers this member announces ("" for none); throws when the grant allows no share.
    virtual void setShareAttribute(const QString &value);
    // What the others announce, by identity (only valid announcements).
    virtual QHash<QString, QString> shareAttributes() const { return {}; }
    // The others' shares this room receives.
    virtual QList<RemoteShare> remoteShares() const { return {}; }
    // How large `identity`'s share is drawn here (empty: nowhere): a room whose shares come in
    // layers receives the one that covers it.
    virtual void setShareViewSize(const QString &identity, QSize size)
    {
        Q_UNUSED(identity);
        Q_UNUSED(size);
    }
    // What the receiver of `identity`'s share picture reads now (none without one); the pictures
    // themselves come as shareFrame.
    virtual QCoro::Task<std::optional<screen_share::ShareReceiverReading>> shareReading(QString identity);
    // The statistics reports of the share's own connection (empty without a published share).
    virtual QCoro::Task<QList<media::StatsReport>> shareStats();
    // Sends the share's sound at `kbps` at most; true when its sender took the new parameters.
    virtual QCoro::Task<bool> setShareAudioBitrate(int kbps);
    // The clip attributes ("vebrin.clip", "vebrin.clipping"): this member's announced to the room
    // (again to each newcomer; throws when the room carries none), this member's as announced, and
    // the others' by identity (dropped when they leave).
    virtual void setClipAttributes(const QHash<QString, QString> &attributes)
    {
        Q_UNUSED(attributes)
        throw std::runtime_error("this room carries no attributes");
    }
    virtual QHash<QString, QString> clipAttributes() const { return {}; }
    virtual QHash<QString, QHash<QString, QString>> remoteClipAttributes() const { return {}; }
    // Sends `payload` on a data topic of the room; false when the room carries no data.
    virtual bool sendData(const QString &topic, const QByteArray &payload)
    {
        Q_UNUSED(topic)
        Q_UNUSED(payload)
        return false;
    }

Q_SIGNALS:
    void reconnecting();
    void reconnected();
    void disconnected(voice::DisconnectReason reason);
    void participantConnected(const QString &identity);
    void participantDisconnected(const QString &identity);
    void connectionQualityChanged(const QString &identity, voice::ConnectionQuality quality);
    void audioPlaybackChanged(bool playing);
    void dataReceived(const QString &topic, const QByteArray &payload, const QString &sender);
    void remoteAudioSubscribed(const QString &identity);
    // Who is there, who speaks, who has which track: the participant list changed.
    void changed();
    // The share feed lost its publication on its own (the server dropped it, the link failed).
    void shareLost(const QString &reason);
    // Another member's share picture came (a null frame before its first) or drew a new frame;
    // and its picture went.
    void shareFrame(const QString &identity, const QImage &frame);
    void shareFrameEnded(const QString &identity);
};

class VoiceMediaClient
{
public:
    virtual ~VoiceMediaClient() = default;
    virtual QCoro::Task<QStringList> audioInputs() = 0;
    virtual QCoro::Task<QStringList> audioOutputs() = 0;
    virtual QCoro::Task<> selectAudioOutput(QString deviceId) = 0;
    // Every device with its kind; the sound server's defaults are marked.
    virtual QCoro::Task<QList<AudioDevice>> devices() = 0;
    // Called on every change of the device list.
    virtual void setDevicesChanged(std::function<void()> changed) = 0;
    // Called on every fault of the media stack (none: faults are dropped).
    virtual void setMediaFaults(std::function<void(const MediaFault &)> fault) { Q_UNUSED(fault) }
    // Why the media stack could not be opened at all (its module is missing or broken); none while
    // it opened or was not tried.
    virtual std::optional<QString> mediaUnavailable() const { return std::nullopt; }
    // The labels of the video inputs by id; throws when they cannot be listed.
    virtual QCoro::Task<QHash<QString, QString>> cameraLabels() = 0;
    virtual QCoro::Task<bool> effectsSupported() = 0;
    // Whether the effect is drawn on the video track now.
    virtual QCoro::Task<bool> applyEffect(QString trackId, BackgroundEffect effect) = 0;
    // Throws when the microphone cannot be opened.
    virtual QCoro::Task<std::shared_ptr<MicTrack>> createMicTrack(CaptureOptions options) = 0;
    // The native noise isolation the microphone input profile asks for ("" or another: off). A
    // failure is logged and changes nothing.
    virtual QCoro::Task<> setIsolation(QString inputProfile) = 0;
    // A room with the program's options, not yet connected; `maxBitrate` of published audio.
    virtual std::unique_ptr<VoiceRoom> makeRoom(CaptureOptions capture, int maxBitrate) = 0;
    // Captures a screen (and the system's sound when asked); throws when it cannot.
    virtual QCoro::Task<std::shared_ptr<ShareCapture>> captureScreen(ShareCaptureRequest request);
    // Whether the capturer scales the picture to the size it is asked for.
    virtual bool captureScales() const { return true; }
    // Adds or removes a sound track in the set whose Opus goes out in stereo.
    virtual void markStereo(const QString &trackId, bool stereo)
    {
        Q_UNUSED(trackId)
        Q_UNUSED(stereo)
    }
};

} // namespace voice
