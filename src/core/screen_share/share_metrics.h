#pragma once
// The sharer's summary of one share, fed by the statistics loop every 5 s: what was sent, at what
// size and rate, how the encoder, network and machine did, the capture gaps and the guards'
// steps; joined at the end with the viewers' reports into the feedback record
// ({"share", "viewers_reported", "viewers"}). Keys are snake_case in a fixed order; a value that
// would be zero, empty or missing is left out.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/media/plugin/desktop_capture.h"
#include "core/screen_share/share_stats.h"
#include "core/utils/media/cpu_meter.h"

namespace screen_share {

class MetricSeries
{
public:
    void add(std::optional<double> value);
    // {"mean"[, "min"][, "max"]} rounded to `decimals` (0, 1 or 2); none while empty.
    std::optional<Json> toJson(int decimals = 0) const;
    int count() const { return m_count; }

private:
    int m_count = 0;
    double m_sum = 0;
    std::optional<double> m_min;
    std::optional<double> m_max;
};

// A cumulative counter turned into what it gained; the first reading is the baseline and a
// decrease starts a new one.
class MetricCounter
{
public:
    std::optional<double> next(std::optional<double> value);
    double total() const { return m_total; }

private:
    double m_total = 0;
    std::optional<double> m_last;
};

class LayeredMetricCounter
{
public:
    void next(const std::optional<QString> &layer, double value);
    double total() const;

private:
    QStringList m_order;
    QHash<QString, MetricCounter> m_counters;
};

class GapTally
{
public:
    void add(std::optional<qint64> count, std::optional<qint64> totalMs, std::optional<qint64> maxMs = std::nullopt);
    std::optional<Json> toJson(bool withMax = true) const;

private:
    MetricCounter m_count;
    MetricCounter m_totalMs;
    qint64 m_maxMs = 0;
    bool m_seen = false;
};

// The numbers of `source` under `keys` (in that order): finite numbers, and maps reduced to their
// finite "mean", "min" and "max".
Json copyMetricNumbers(const Json &source, const QStringList &keys);

// {"share", "viewers_reported" (at most 8), "viewers" (when any)}.
Json screenShareFeedbackMetrics(const Json &share, const QList<Json> &viewers);

struct PublishedLayer
{
    int width = 0;
    int height = 0;
    int kbps = 0;
    int fps = 0;
};

class ShareMetricsCollector
{
public:
    static constexpr double kIntervalSeconds = 5.0;

    void add(const QList<ShareLayerStats> &stats, const QList<ScreenShareEncoderSample> &encoder,
             std::optional<qint64> bweKbps, const ScreenShareNetworkSample &network,
             const std::optional<QString> &route, std::optional<double> sourceFps,
             const std::optional<media::CpuMeter::Reading> &cpu);
    void addGaps(const media::DesktopCaptureGaps &gaps);
    Json toJson(std::chrono::milliseconds shared) const;
    int samples() const { return m_samples; }

    int cores = 0;
    bool audio = false;
    std::optional<PublishedLayer> published;
    // The guards' own step lists (none: no steps).
    std::shared_ptr<const QStringList> overloadSteps;
    std::shared_ptr<const QStringList> bandwidthSteps;
    std::shared_ptr<const QStringList> audioSteps;
    // The sound and microphone summaries, made by their own collectors (none: no samples).
    std::optional<Json> audioOut;
    std::optional<Json> micOut;

private:
    MetricSeries m_kbps, m_target, m_fps, m_sourceFps, m_bwe, m_rtt, m_cpuApp, m_cpuMachine;
    MetricCounter m_packetsSent, m_packetsLost, m_nacks;
    LayeredMetricCounter m_keyframes, m_keyframeRequests, m_framesEncoded, m_qpSum, m_encodeTime;
    QHash<QString, MetricCounter> m_bytes;
    QList<std::pair<QString, int>> m_limited;
    QList<std::pair<QString, int>> m_routes;
    GapTally m_captureGaps, m_audioGaps, m_wifiStalls;
    int m_samples = 0;
    int m_idle = 0;
    int m_width = 0;
    int m_height = 0;
    int m_layers = 0;
    std::optional<QString> m_encoder;
};

// Adds one to the count of `key`, keeping the order keys first came in.
void countIn(QList<std::pair<QString, int>> &counts, const QString &key);
Json countsJson(const QList<std::pair<QString, int>> &counts);

} // namespace screen_share
