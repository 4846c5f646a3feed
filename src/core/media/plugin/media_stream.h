#pragma once
// Media devices, streams and tracks of the media plug-in: captures (microphone, camera, screen)
// come back as streams of tracks that stand for native objects and are addressed by id later;
// the device list, its change notifications, the audio input and output choice and track volumes.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"

namespace media {

class MediaPlugin;

class MediaStreamTrackNative
{
public:
    MediaStreamTrackNative(MediaPlugin &plugin, QString id, QString label, QString kind, bool enabled,
                           QString peerConnectionId, Json settings = Json::object());
    // A track from a track map ("id", "label", "kind", "enabled" required; "settings" a map).
    static std::shared_ptr<MediaStreamTrackNative> fromMap(MediaPlugin &plugin, const Json &map,
                                                           const QString &peerConnectionId);

    const QString &id() const { return m_id; }
    const QString &label() const { return m_label; }
    const QString &kind() const { return m_kind; }
    bool enabled() const { return m_enabled; }
    bool muted() const { return m_muted; }
    const QString &peerConnectionId() const { return m_peerConnectionId; }
    // The settings as the native half reported them (keys are text).
    Json getSettings() const { return m_settings; }

    // Tells the native half without waiting, then records the flag; an audio track is muted
    // while disabled.
    void setEnabled(bool enabled);
    // Releases the native track ("trackDispose").
    QCoro::Task<> stop();

private:
    MediaPlugin &m_plugin;
    QString m_id;
    QString m_label;
    QString m_kind;
    bool m_enabled = true;
    bool m_muted = false;
    QString m_peerConnectionId;
    Json m_settings;
};

using TrackPtr = std::shared_ptr<MediaStreamTrackNative>;

class MediaStreamNative
{
public:
    MediaStreamNative(MediaPlugin &plugin, QString streamId, QString ownerTag);
    // A stream from a stream map ("streamId", "ownerTag", "audioTracks", "videoTracks").
    static std::shared_ptr<MediaStreamNative> fromMap(MediaPlugin &plugin, const Json &map);

    const QString &id() const { return m_streamId; }
    const QString &ownerTag() const { return m_ownerTag; }
    const QList<TrackPtr> &audioTracks() const { return m_audio; }
    const QList<TrackPtr> &videoTracks() const { return m_video; }
    // The audio tracks, then the video tracks.
    QList<TrackPtr> getTracks() const { return m_audio + m_video; }

    // Local bookkeeping only: nothing is sent.
    void addTrack(TrackPtr track);
    void removeTrack(const TrackPtr &track);
    // Empties both lists and fills them from track maps; every track takes the owner tag as its
    // connection id.
    void setMediaTracks(const Json &audioMaps, const Json &videoMaps);
    // Releases the native stream ("streamDispose").
    QCoro::Task<> dispose();

private:
    MediaPlugin &m_plugin;
    QString m_streamId;
    QString m_ownerTag;
    QList<TrackPtr> m_audio;
    QList<TrackPtr> m_video;
};

using StreamPtr = std::shared_ptr<MediaStreamNative>;

struct MediaDeviceInfo
{
    QString deviceId;
    std::optional<QString> groupId;
    std::optional<QString> kind;
    QString label;
};

class MediaDeviceNative
{
public:
    explicit MediaDeviceNative(MediaPlugin &plugin);

    // Called when the native half reports a device change.
    std::function<void()> ondevicechange;
    // Called with the event when the native half reports a fault of one of its streams
    // ("onMediaFault": "part", "trackId", "reason", "message").
    std::function<void(const Json &)> onmediafault;

    // The display-capture hints that screen share sets before each capture.
    bool displayCursor = false;
    QString displayContentHint = QStringLiteral("motion");
    int displayTargetWidth = 0;
    int displayTargetHeight = 0;

    QCoro::Task<StreamPtr> getUserMedia(Json constraints);
    QCoro::Task<StreamPtr> getDisplayMedia(Json constraints);
    QCoro::Task<Json> getSources();
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices();
    QCoro::Task<MediaDeviceInfo> selectAudioOutput(QString deviceId);

private:
    MediaPlugin &m_plugin;
};

class NativeAudioManagement
{
public:
    explicit NativeAudioManagement(MediaPlugin &plugin) : m_plugin(plugin) {}
    QCoro::Task<> selectAudioInput(QString deviceId);
    // The playback gain of an audio track; any other track is left alone and nothing is sent.
    QCoro::Task<> setVolume(TrackPtr track, double volume);

private:
    MediaPlugin &m_plugin;
};

} // namespace media
