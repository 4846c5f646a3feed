#pragma once
// The viewer's summary of a share it watches full screen (sent to the sharer on
// "vebrin.screen_share_metrics" every 15 statuses, on a track change and on close), and the
// sharer's side of both viewer topics: what a viewer may send is capped, cleaned and rate
// limited per sender before it is kept or logged.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json.h"
#include "core/screen_share/share_metrics.h"
#include "core/screen_share/viewer_status.h"

namespace screen_share {

inline const QString kViewerMetricsTopic = QStringLiteral("vebrin.screen_share_metrics");

class ViewerMetricsCollector
{
public:
    ViewerMetricsCollector(QString platform, double pixelRatio)
        : m_platform(std::move(platform)), m_pixelRatio(pixelRatio)
    {}

    void add(const ScreenShareViewerStatus &status, const std::optional<QString> &route, bool renderIsNew = true);
    Json toJson() const;
    int samples() const { return m_samples; }
    // The sound's summary, made by its own collector (none: no samples).
    std::optional<Json> audioIn;

private:
    QString m_platform;
    double m_pixelRatio = 1;
    MetricSeries m_fps, m_kbps, m_spread, m_pullGap, m_convert;
    int m_samples = 0, m_paused = 0, m_climbing = 0, m_width = 0, m_height = 0;
    qint64 m_freezes = 0, m_freezesWithoutLoss = 0, m_freezesQuiet = 0, m_dropped = 0;
    qint64 m_received = 0, m_lost = 0, m_plis = 0, m_skipped = 0, m_repeated = 0, m_shown = 0;
    double m_frozenMs = 0;
    bool m_pausedLast = false;
    bool m_lossSeen = false;
    qint64 m_windowPackets = 0, m_windowSamples = 0, m_earlierPackets = 0, m_earlierSamples = 0;
    QList<std::pair<QString, int>> m_routes;
};

// A clean summary (only the known keys, finite numbers, a known platform and route labels), or
// none when nothing is left.
std::optional<Json> sanitiseViewerMetrics(const Json &value);

// Allows a sender a few packets at once and then one a second.
class SenderBucket
{
public:
    static constexpr double kBurst = 4;
    static constexpr double kPerSecond = 1;
    bool take(qint64 nowMs);

private:
    double m_tokens = kBurst;
    std::optional<qint64> m_lastMs;
};

// What the sharer takes from its viewers while it shares.
class ShareViewerInbox
{
public:
    static constexpr qsizetype kMostPayload = 4096; // bytes of a metrics summary
    static constexpr qsizetype kMostStatus = 512;   // bytes of a status text kept
    static constexpr qsizetype kMostViewers = 8;
    static constexpr qsizetype kMostSenders = 64; // buckets kept

    // A metrics packet; answers whether it was kept.
    bool takeMetrics(const QString &sender, const QByteArray &payload, bool sharing, qint64 nowMs);
    // A status packet: the share log's line, none when it is not taken.
    std::optional<QString> takeStatus(const QString &sender, const QByteArray &payload, bool sharing, qint64 nowMs);
    // The viewers' summaries in the order they first came; emptied by the share's start and end.
    QList<Json> viewers() const;
    void clear() { m_order.clear(), m_metrics.clear(); }

private:
    bool allowed(const QString &sender, qint64 nowMs);

    QStringList m_order;
    QHash<QString, Json> m_metrics;
    QHash<QString, SenderBucket> m_buckets;
};

} // namespace screen_share
