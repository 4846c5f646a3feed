/*
 * Turns statistics readings into one-line log texts. The fromReportValues functions copy the
 * needed values out of a report into plain samples, and each log class keeps its last sample so
 * that next() can print the growth since then. The two sound logs return nothing for their first
 * sample, which only sets the baseline, while the viewer line comes out at once and counts from
 * zero. No sample carries a timestamp, so the rates hold only when next() is called at the
 * interval the formulas assume.
 */
#include "core/screen_share/share_logs.h"

#include <cmath>

#include "core/screen_share/stat_values.h"

namespace screen_share {

namespace {

// kbit/s over a 1 s tick, "0" when nothing was added.
QString rate(double before, double now)
{
    // 4000 bytes gained give 4000 * 8 / 1000 = 32. A counter that fell, as after a restart, gives
    // "0" too and not a negative rate.
    const double grown = now - before;
    return grown > 0 ? QString::number(wholeNumber(grown * 8 / 1000)) : QStringLiteral("0");
}

QString level(const std::optional<double> &l)
{
    // The leading space belongs to the part, so callers can append the result whether or not a
    // level exists.
    return l ? QStringLiteral(" level ") + QString::number(*l, 'f', 3) : QString();
}

} // namespace

ShareReceiverStats ShareReceiverStats::fromReportValues(const Json &values)
{
    ShareReceiverStats s;
    s.framesDecoded = statLevel(values, "framesDecoded");
    s.framesDropped = statLevel(values, "framesDropped");
    s.framesPerSecond = statLevel(values, "framesPerSecond");
    s.frameWidth = statLevel(values, "frameWidth");
    s.frameHeight = statLevel(values, "frameHeight");
    s.decoderImplementation = statText(values, "decoderImplementation");
    return s;
}

QString formatScreenShareReceiverStats(const ShareReceiverStats &stats, const std::optional<ShareReceiverStats> &previous)
{
    constexpr double kInterval = 5.0;
    const ShareReceiverStats none;
    const ShareReceiverStats &before = previous ? *previous : none;
    // Decoded frames become a rate, dropped frames stay a plain count: 150 more decoded frames
    // print as 30/s, 4 more dropped as 4.
    const qint64 decoded = wholeNumber((stats.framesDecoded.value_or(0) - before.framesDecoded.value_or(0)) / kInterval);
    const qint64 dropped = wholeNumber(stats.framesDropped.value_or(0) - before.framesDropped.value_or(0));
    // The decoder name must stay the last argument: chained arg() calls search the text already
    // filled in, so a "%1" inside the name would swallow a later value.
    return QStringLiteral("[ScreenShare] viewer %1x%2 %3fps decoded %4/s dropped %5 %6")
        .arg(wholeNumber(stats.frameWidth.value_or(0)))
        .arg(wholeNumber(stats.frameHeight.value_or(0)))
        .arg(wholeNumber(stats.framesPerSecond.value_or(0)))
        .arg(decoded)
        .arg(dropped)
        .arg(stats.decoderImplementation.value_or(QString()));
}

std::optional<QString> ScreenShareViewerStatsLog::next(const std::optional<ShareReceiverStats> &stats,
                                                       const std::optional<ScreenShareViewerFlow> &flow)
{
    std::optional<ScreenShareViewerSmoothness> smoothness;
    if (flow)
        smoothness = ScreenShareViewerSmoothness::between(m_flow, *flow);
    // A missing flow clears this baseline, while missing statistics leave m_stats alone, so the
    // next line counts from the last reading that arrived.
    m_flow = flow;
    if (!stats)
        return std::nullopt;
    QString line = formatScreenShareReceiverStats(*stats, m_stats);
    m_stats = stats;
    if (smoothness)
        line += QLatin1Char(' ') + smoothness->debugLabel();
    return line;
}

InboundAudioSample InboundAudioSample::fromReportValues(const Json &values)
{
    // Filled by position, so the order must follow the struct's fields; swapping the two counters
    // would still compile.
    return {statNumber(values, "bytesReceived"), statNumber(values, "concealedSamples"), statLevel(values, "audioLevel")};
}

std::optional<QString> ScreenShareAudioInboundLog::next(const InboundAudioSample &sample)
{
    // The exchange moves the baseline on before the early return; otherwise the first sample would
    // never be stored.
    const std::optional<InboundAudioSample> previous = std::exchange(m_previous, sample);
    if (!previous)
        return std::nullopt;
    QString line = QStringLiteral("[ShareAudioIn] recv ") + rate(previous->bytesReceived, sample.bytesReceived) +
                   QStringLiteral("kbps") + level(sample.audioLevel);
    const double concealed = sample.concealedSamples - previous->concealedSamples;
    if (concealed > 0)
        line += QStringLiteral(" concealed +") + QString::number(wholeNumber(concealed));
    return line;
}

OutboundAudioSample OutboundAudioSample::fromReportValues(const std::optional<Json> &mediaSource,
                                                          const std::optional<Json> &outbound)
{
    OutboundAudioSample s;
    // Without an outbound report both figures stay 0, while a missing source leaves the level
    // unset, which drops it from the line.
    if (outbound) {
        s.bytesSent = statNumber(*outbound, "bytesSent");
        s.targetBitrate = statNumber(*outbound, "targetBitrate");
    }
    if (mediaSource)
        s.audioLevel = statLevel(*mediaSource, "audioLevel");
    return s;
}

std::optional<QString> ScreenShareAudioStatsLog::next(const std::optional<OutboundAudioSample> &mic,
                                                      const OutboundAudioSample &share)
{
    const std::optional<OutboundAudioSample> previousShare = std::exchange(m_share, share);
    // Stored even when there is no microphone, so one that comes back later shows "?" first and
    // not a rate stretched over its absence.
    const std::optional<OutboundAudioSample> previousMic = std::exchange(m_mic, mic);
    if (!previousShare)
        return std::nullopt;
    QString line = QStringLiteral("[ShareAudio] share ") + rate(previousShare->bytesSent, share.bytesSent) +
                   QStringLiteral("kbps target %1kbps").arg(wholeNumber(share.targetBitrate / 1000)) +
                   level(share.audioLevel);
    if (mic) {
        const std::optional<QString> micRate =
            previousMic ? std::optional<QString>(rate(previousMic->bytesSent, mic->bytesSent)) : std::nullopt;
        line += QStringLiteral(" | mic ") + micRate.value_or(QStringLiteral("?")) +
                QStringLiteral("kbps target %1kbps").arg(wholeNumber(mic->targetBitrate / 1000)) + level(mic->audioLevel);
        bool ok = false;
        // The printed rate is parsed back here; without a baseline ok stays false and the level
        // alone decides. Otherwise either sign is enough: a level of 0.02, or 8 kbit/s, which is
        // 1000 bytes in a tick.
        const int micKbps = micRate ? micRate->toInt(&ok) : 0;
        const bool speaking = (mic->audioLevel && *mic->audioLevel >= 0.02) || (ok && micKbps >= 8);
        if (speaking)
            line += QStringLiteral(" SPEAKING");
    }
    return line;
}

} // namespace screen_share
