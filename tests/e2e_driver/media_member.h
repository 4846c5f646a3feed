#pragma once
// One member of a media room for end-to-end tests, on the program's own stack: the media plug-in
// with a test native half (a tone for a microphone, a moving pattern for a camera, the played
// samples kept), the room client and its peer connections over the plug-in. It joins with a grant
// of the local service, publishes, mutes, sends room data, and says what it hears of each other
// member (frequency, level, silent frames) and how many video frames it sees.
#include <QElapsedTimer>
#include <QHash>
#include <QSize>
#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

#include "core/media/plugin/media_stream.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "core/screen_share/viewer_sampler.h"

class TimerSource;

namespace media {
class GstNativeHalf;
class MediaPlugin;
class RTCVideoRenderer;
} // namespace media

namespace voice {
class PluginShareCapture;
class ShareFeed;
class ShareReceivers;
} // namespace voice

namespace e2e {

class MediaMember : public QObject
{
    Q_OBJECT
public:
    // A silent 20 ms frame is below -60 dBFS.
    static constexpr double kSilentRms = 0.001;
    static constexpr int kFrame = 960;

    // Installs a test half into `plugin` (which must have none yet).
    MediaMember(media::MediaPlugin &plugin, TimerSource &timers, QObject *parent = nullptr);
    ~MediaMember() override;

    // Captures the tone (and the camera), joins the room the token grants and publishes once
    // connected. Empty when the room was joined; else why not.
    QCoro::Task<QString> join(QUrl url, QString token, int toneHz, bool camera);
    void setMuted(bool muted);
    bool sendData(const QString &topic, const QString &payload) { return m_room.sendData(topic, payload); }
    void leave();
    // Shares the test picture (the camera pattern at that size and rate) on the grant's share
    // feed and announces it as one layer of `kbps`; empty when it went out, else why not.
    QCoro::Task<QString> startShare(int width, int height, int fps, int kbps);
    void stopShare();
    bool sharing() const { return m_share != nullptr; }
    // Says the share's layers again (joiners, lost packets).
    void announceShare();
    // Watches the others' shares as the program's viewer does: a receiver reading of each once a
    // second, the status every 5th to the sharer on the room's data (`sent` hears each).
    void watchShares(std::function<void(const QString &topic, const QString &payload)> sent);
    // One second of the viewer (the driver's report timer calls it).
    void sampleShares();

    media::room::Room &room() { return m_room; }
    media::room::PluginPeerLinks &links() { return m_links; }

    struct Heard
    {
        double hz = 0;
        double rms = 0;
        double silentFraction = 1; // of the 20 ms frames
        qint64 played = 0;         // samples played so far
    };
    // The last `ms` of what `identity`'s audio played here.
    Heard heard(const QString &identity, int ms) const;
    // Frames per second of `identity`'s video over the last `ms` (0 without video).
    double fps(const QString &identity, int ms) const;
    QStringList remoteIdentities() const;

    // What arrives of `identity`'s screen share: the picture's size, frames per second and how
    // many different pictures came over the last `ms`, and the level (dBFS) of two tones in its
    // sound.
    struct ShareSeen
    {
        QSize size;
        double fps = 0;
        int distinctFrames = 0;
        double toneDb = -200; // of toneHz
        double otherDb = -200; // of otherHz
        qint64 played = 0;
    };
    ShareSeen share(const QString &identity, int ms, double toneHz, double otherHz) const;
    QStringList sharers() const;

private:
    void watchVideo(const media::room::PluginPeerLinks::RemoteTrack &track);
    QString audioTrackOf(const QString &identity) const;

    media::MediaPlugin &m_plugin;
    std::shared_ptr<media::GstNativeHalf> m_half;
    media::room::PluginPeerLinks m_links;
    media::room::Room m_room;
    media::StreamPtr m_local;
    struct Video
    {
        std::unique_ptr<media::RTCVideoRenderer> renderer;
        std::deque<qint64> frames; // ms of the clock below
        std::deque<quint32> sums;  // a checksum of each frame's picture, as `frames`
        QSize size;
    };
    QHash<QString, std::shared_ptr<Video>> m_video; // by identity
    QHash<QString, std::shared_ptr<Video>> m_shareVideo; // by the sharer's identity
    QString shareAudioTrackOf(const QString &identity) const;
    QElapsedTimer m_clock;
    TimerSource &m_timers;
    QUrl m_url;
    QString m_token;
    std::unique_ptr<voice::ShareFeed> m_share;
    std::shared_ptr<voice::PluginShareCapture> m_shareCapture;
    QString m_shareLayers; // the announcement while sharing
    std::unique_ptr<voice::ShareReceivers> m_viewer;
    QHash<QString, std::shared_ptr<screen_share::ScreenShareViewerSampler>> m_samplers;
    QHash<QString, screen_share::ShareReceiverReading> m_readings;
    QHash<QString, QString> m_announced; // by sharer
    std::function<void(const QString &, const QString &)> m_viewerSent;
};

} // namespace e2e
