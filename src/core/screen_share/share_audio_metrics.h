#pragma once
// The share sound's summaries, read from one audio sender's or receiver's WebRTC reports every
// 5 s: the sharer's share sound and microphone ("audio_out", "mic_out") and a viewer's received
// share sound ("audio_in", cleaned by sanitiseAudioInMetrics when it arrives at the sharer).
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/media/plugin/rtp_records.h"
#include "core/screen_share/share_metrics.h"

namespace screen_share {

class AudioCodecSummary
{
public:
    void read(const std::optional<Json> &values);
    void into(Json &out) const;

private:
    std::optional<QString> m_codec;
    std::optional<double> m_clockRate;
    std::optional<double> m_channels;
    std::optional<QString> m_fmtp;
};

class AudioLoudness
{
public:
    void read(const std::optional<Json> &values);
    void into(Json &out) const;

private:
    MetricSeries m_peak, m_mean;
    MetricCounter m_energy, m_duration;
    int m_levelSamples = 0, m_fullScale = 0, m_meanSamples = 0, m_silent = 0;
    bool m_nonZero = false;
    bool m_hasData = false;
};

class AudioOutMetricsCollector
{
public:
    static constexpr double kIntervalSeconds = 5.0;
    void add(const QList<media::StatsReport> &reports);
    Json toJson() const;
    int samples() const { return m_samples; }

private:
    int m_samples = 0;
    AudioCodecSummary m_codec;
    AudioLoudness m_loudness;
    MetricSeries m_kbps, m_target, m_jitter;
    MetricCounter m_bytes, m_packets, m_retransmitted, m_nacks, m_lost;
};

class AudioInMetricsCollector
{
public:
    static constexpr double kIntervalSeconds = 5.0;
    void add(const QList<media::StatsReport> &reports);
    Json toJson() const;
    int samples() const { return m_samples; }

private:
    int m_samples = 0;
    AudioCodecSummary m_codec;
    AudioLoudness m_loudness;
    MetricSeries m_kbps, m_jitter, m_jitterBuffer;
    MetricCounter m_bytes, m_received, m_lost, m_delay, m_emitted, m_samplesReceived, m_concealed,
        m_silentConcealed, m_concealmentEvents, m_inserted, m_removed;
};

std::optional<Json> sanitiseAudioInMetrics(const Json &value);

} // namespace screen_share
