#pragma once
// The screen share of the program's voice room: a capture of a screen over the media plug-in's
// display-media request (the picture, and the sound of the default output's monitor when asked),
// and the share's own feed in the media server's room, a second seat of the same grant that only
// publishes. The others tell it from the member's seat by its display (janus_frames.h).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/media/plugin/media_stream.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "core/voice/voice_share_media.h"

class TimerSource;

namespace media {
class MediaPlugin;
}
namespace screen_share {
class ScreenShareSender;
}

namespace voice {

// A capture made through "getDisplayMedia".
class PluginShareCapture final : public ShareCapture
{
public:
    PluginShareCapture(media::MediaPlugin &plugin, media::StreamPtr stream);
    ~PluginShareCapture() override;

    // Captures with the plug-in's display hints set from `request`.
    static QCoro::Task<std::shared_ptr<ShareCapture>> make(media::MediaPlugin &plugin, ShareCaptureRequest request);

    QString videoTrackId() const override;
    QString audioTrackId() const override;
    QCoro::Task<std::optional<QSize>> firstFrame() override;
    std::optional<QSize> deliveredSize() const override;
    void stopVideo() override;
    void stopAudio() override;
    QCoro::Task<std::optional<media::DesktopCaptureGaps>> gaps() override;

    const media::StreamPtr &stream() const { return m_stream; }
    media::TrackPtr videoTrack() const;

private:
    void releaseWhenDone();

    media::MediaPlugin &m_plugin;
    media::StreamPtr m_stream;
    bool m_videoStopped = false;
    bool m_audioStopped = false;
    bool m_released = false;
};

// The share's feed: joins with the share seat of the grant, publishes the capture, and leaves.
class ShareFeed final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPublishWait{15};

    ShareFeed(media::MediaPlugin &plugin, TimerSource &timers, QObject *parent = nullptr);
    ~ShareFeed() override;

    // Joins and publishes (the picture in `videoLayers` simulcast layers when more than one, lowest
    // first, the top one at `videoMaxBitrate`); returns once the server took the offer; throws the
    // reason it did not.
    QCoro::Task<> publish(QUrl url, QString token, std::shared_ptr<PluginShareCapture> capture, qint64 videoMaxBitrate,
                          int audioMaxBitrate, int videoLayers = 1);
    void leave();
    bool live() const { return m_live; }
    QCoro::Task<> replaceVideo(media::TrackPtr track);
    QCoro::Task<std::shared_ptr<screen_share::ScreenShareSender>> videoSender();
    // The sound sender's parameters at `kbps`; true when the sender took them.
    QCoro::Task<bool> setAudioBitrate(int kbps);
    // The statistics reports of the feed's connection (empty while it has none).
    QCoro::Task<QList<media::StatsReport>> stats() { return m_links.localStats(); }

Q_SIGNALS:
    // The feed went after it was published (kicked, the link failed).
    void lost(const QString &reason);

private:
    QCoro::Task<> limitSender(QString kind, qint64 maxBitrate);

    media::MediaPlugin &m_plugin;
    TimerSource &m_timers;
    media::room::PluginPeerLinks m_links;
    media::room::Room m_room;
    bool m_live = false;
};

} // namespace voice
