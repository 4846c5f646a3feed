#pragma once
// The full-screen viewer's once-a-second reading of the share it shows: a status from the
// receiver's counters, the renderers' reports of the share's track and the sharer's announced
// layers; every 5th status goes to the sharer as text on "vebrin.screen_share_viewer".
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

#include "core/media/plugin/rtp_records.h"
#include "core/screen_share/share_audio_metrics.h"
#include "core/screen_share/viewer_metrics.h"
#include "core/screen_share/viewer_status.h"

namespace screen_share {

// What the receiver of a watched share gives at one moment.
struct ShareReceiverReading
{
    QString trackSid;     // the publication's track sid
    QString mediaTrackId; // the media track the renderers name
    qint64 bytesReceived = 0;
    double fps = 0;
    int width = 0;
    int height = 0;
    std::optional<ScreenShareViewerFlow> flow; // none without an "inbound-rtp" report
    std::optional<QString> attribute;          // the sharer's "vebrin.screen_share"
    QList<ScreenShareLayerInfo> declaredLayers; // the publication's own layer list
    std::optional<QSize> publishedSize;         // the publication's own dimensions
    std::optional<QString> route;               // of the receiver's reports
};

// What the sampler reads and where it sends. `read` answers none when the share has no received
// video track (or its receiver no report); `send` publishes a payload on a topic to the sharer
// alone.
struct ShareViewerSource
{
    std::function<std::optional<ShareReceiverReading>()> read;
    std::function<void(const QString &topic, const QByteArray &payload)> send;
    // The share sound's receiver reports, read every 5th tick (none: no sound track).
    std::function<std::optional<QList<media::StatsReport>>()> readAudio;
    double pixelRatio = 1.0; // of the viewer's view
};

class ScreenShareViewerSampler
{
public:
    static constexpr int kReportEvery = 5;
    static constexpr int kMetricsEvery = 15;
    static constexpr int kAudioEvery = 5;
    static inline const QString kPlatform = QStringLiteral("linux");

    explicit ScreenShareViewerSampler(ShareViewerSource source) : m_source(std::move(source)) {}

    // A renderer's report; counted only when it names the share's track.
    void addRendererStats(const Json &stats);
    // One tick (every 1 s): the status to show (none: the badge goes); every 5th tick also reads
    // the share sound.
    const std::optional<ScreenShareViewerStatus> &sample();
    const std::optional<ScreenShareViewerStatus> &status() const { return m_status; }
    int statusSamples() const { return m_statusSamples; }
    // The page closes: the metrics go a last time.
    void close();
    // The summary of the share track watched now (none before its first status).
    const std::optional<ViewerMetricsCollector> &metrics() const { return m_metrics; }
    // Every 5 s: the share sound's receiver reports, for the summary.
    void addAudio(const QList<media::StatsReport> &reports);

private:
    void relayMetrics();

    ShareViewerSource m_source;
    std::optional<ViewerMetricsCollector> m_metrics;
    AudioInMetricsCollector m_audio;
    std::optional<ScreenShareViewerStatusTracker> m_tracker;
    std::optional<QString> m_trackSid;
    QString m_mediaTrackId;
    std::optional<ScreenShareViewerStatus> m_status;
    int m_statusSamples = 0;
    int m_ticks = 0;
    ScreenShareRenderPicker m_picker;
};

} // namespace screen_share
