/*
 * Condenses one audio stream's WebRTC statistics, taken at a fixed interval, into a small JSON
 * summary, and filters such a summary when it comes from another participant. Each add() finds the
 * audio RTP report, follows its links to codec, source or remote reports, and feeds series and
 * counters; toJson() can be called at any time and only reads them. Cumulative statistics go
 * through counters whose step since the last reading gives a rate or a ratio, so the collectors
 * must see readings in time order and at the stated interval. Figures with nothing to tell are
 * mostly left out rather than written as zero.
 */
#include "core/screen_share/share_audio_metrics.h"

#include <QRegularExpression>

#include <cmath>

#include "core/screen_share/stat_values.h"

namespace screen_share {

namespace {

// Infinite and NaN readings become "no value" here, so no caller has to guard its sums against
// them.
std::optional<double> finiteNumber(const Json &values, std::string_view key)
{
    const std::optional<double> v = statLevel(values, key);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// An empty text counts as missing, so it can't replace a codec name or format line that was read
// earlier.
std::optional<QString> nonEmptyText(const Json &values, std::string_view key)
{
    const std::optional<QString> v = statText(values, key);
    return v && !v->isEmpty() ? v : std::nullopt;
}

// A report passes when "kind", or "mediaType" where "kind" is absent, says audio, and also when
// neither field exists. A "kind" that is present but isn't text gives no fallback to "mediaType"
// and the report is turned down.
bool countsAsAudio(const media::StatsReport &r)
{
    std::optional<QString> kind = statText(r.values, "kind");
    if (!json::member(r.values, "kind"))
        kind = statText(r.values, "mediaType");
    const bool absent = !json::member(r.values, "kind") && !json::member(r.values, "mediaType");
    return absent || kind == QStringLiteral("audio");
}

// The pointer refers into the caller's list, so it is valid only as long as that list is
// unchanged. With several audio reports of the type, the first in list order wins.
const media::StatsReport *firstReport(const QList<media::StatsReport> &reports, const QString &type)
{
    for (const media::StatsReport &r : reports)
        if (r.type == type && countsAsAudio(r))
            return &r;
    return nullptr;
}

// Follows a link by id first. When the id is missing or matches nothing, it settles for the sole
// audio report of that type; with two or more the choice would be a guess, so the result is empty.
std::optional<Json> linked(const QList<media::StatsReport> &reports, const QString &type,
                           const std::optional<QString> &id)
{
    if (id)
        for (const media::StatsReport &r : reports)
            if (r.type == type && r.id == *id)
                return r.values;
    const media::StatsReport *only = nullptr;
    int count = 0;
    for (const media::StatsReport &r : reports)
        if (r.type == type && countsAsAudio(r)) {
            only = &r;
            ++count;
        }
    return count == 1 ? std::optional<Json>(only->values) : std::nullopt;
}

// Finds the receiver's feedback on the outbound stream. The first report in list order that
// matches by remoteId, by localId or by ssrc is taken, without ranking the three ways.
std::optional<Json> remoteFor(const QList<media::StatsReport> &reports, const media::StatsReport &outbound)
{
    const std::optional<QString> remoteId = statText(outbound.values, "remoteId");
    const std::optional<double> ssrc = finiteNumber(outbound.values, "ssrc");
    const media::StatsReport *bare = nullptr;
    int bareCount = 0;
    for (const media::StatsReport &r : reports) {
        if (r.type != QLatin1String("remote-inbound-rtp") || !countsAsAudio(r))
            continue;
        const std::optional<QString> localId = statText(r.values, "localId");
        const std::optional<double> theirs = finiteNumber(r.values, "ssrc");
        // The ssrc test first requires our own value: two missing optionals compare equal and
        // would otherwise pair unrelated reports.
        if ((remoteId && r.id == *remoteId) || localId == outbound.id || (ssrc && theirs == ssrc))
            return r.values;
        // A report that names neither its local stream nor an ssrc can't be matched, only
        // remembered. It serves below if it is the sole one and the outbound report names no
        // remoteId that would contradict it.
        if (!localId && !theirs) {
            bare = &r;
            ++bareCount;
        }
    }
    if (!remoteId && bareCount == 1)
        return bare->values;
    return std::nullopt;
}

// Scales before rounding, so 1 of 3 gives 33.3, or 33.33 with two decimals. Any other decimals
// value behaves as one. The whole must not be zero; the callers test for that first.
double pct(double part, double whole, int decimals = 1)
{
    return decimals == 2 ? std::round(part * 10000 / whole) / 100 : std::round(part * 1000 / whole) / 10;
}

// Turns a linear level into decibels below full scale: 1.0 gives 0, 0.5 about -6, 0.001 gives -60.
// Zero has no logarithm, so it and anything fainter than -100 dB land on the -100 floor.
double dbfs(double level)
{
    if (level <= 0)
        return -100;
    return std::max(-100.0, 20 * std::log10(level));
}

void putSeries(Json &out, const char *key, const MetricSeries &series, int decimals = 0)
{
    if (auto j = series.toJson(decimals))
        out[key] = *j;
}

// A zero total leaves the key out, so a reader must take a missing count as "none seen".
void putPositive(Json &out, const char *key, double total)
{
    if (total > 0)
        out[key] = wholeNumber(total);
}

} // namespace

// Each field is replaced only by a usable new value. A reading without the codec report, or with
// part of it, keeps what earlier readings found, and after a codec change the latest values win.
void AudioCodecSummary::read(const std::optional<Json> &values)
{
    if (!values)
        return;
    if (auto c = nonEmptyText(*values, "mimeType"))
        m_codec = c;
    if (auto r = finiteNumber(*values, "clockRate"))
        m_clockRate = r;
    if (auto n = finiteNumber(*values, "channels"))
        m_channels = n;
    // The cut at 160 characters matches the longest format line that sanitiseAudioInMetrics
    // accepts; a longer one would be dropped whole at the other end.
    if (auto f = nonEmptyText(*values, "sdpFmtpLine"))
        m_fmtp = f->left(160);
}

void AudioCodecSummary::into(Json &out) const
{
    if (m_codec)
        out["codec"] = m_codec->toStdString();
    if (m_clockRate)
        out["clock_rate"] = wholeNumber(*m_clockRate);
    if (m_channels)
        out["channels"] = wholeNumber(*m_channels);
    if (m_fmtp)
        out["fmtp"] = m_fmtp->toStdString();
}

// Gathers loudness in two independent ways: the momentary level feeds the peak series, and the
// growth of energy over duration feeds the mean. A report may carry either one, so each keeps its
// own sample count for its percentage.
void AudioLoudness::read(const std::optional<Json> &values)
{
    if (!values)
        return;
    if (const std::optional<double> level = finiteNumber(*values, "audioLevel")) {
        m_hasData = true;
        m_nonZero = m_nonZero || *level > 0;
        ++m_levelSamples;
        m_peak.add(dbfs(*level));
        if (*level >= 0.99)
            ++m_fullScale;
    }
    // Both counters advance before either result is tested. Joining the calls in one condition
    // could skip the second, and the two steps would then cover different spans of time.
    const std::optional<double> energy = m_energy.next(finiteNumber(*values, "totalAudioEnergy"));
    const std::optional<double> duration = m_duration.next(finiteNumber(*values, "totalSamplesDuration"));
    if (energy && duration && *duration > 0) {
        m_hasData = true;
        m_nonZero = m_nonZero || *energy > 0;
        // Energy is the squared level summed over seconds, so its root over the duration is the
        // RMS level. A growth of 0.05 in 5 s gives sqrt(0.01) = 0.1, which is -20 dBFS.
        const double rms = std::sqrt(*energy / *duration);
        ++m_meanSamples;
        m_mean.add(dbfs(rms));
        // An RMS below 0.001 is under -60 dBFS and counts the interval as silent.
        if (rms < 0.001)
            ++m_silent;
    }
}

// Writes nothing without a reading. When no level or energy was ever above zero, a single flag
// replaces the figures, which tells a dead source from a merely quiet one.
void AudioLoudness::into(Json &out) const
{
    if (!m_hasData)
        return;
    if (!m_nonZero) {
        out["level_all_zero"] = true;
        return;
    }
    putSeries(out, "peak_dbfs", m_peak, 1);
    putSeries(out, "mean_dbfs", m_mean, 1);
    if (m_fullScale > 0 && m_levelSamples > 0)
        out["full_scale_pct"] = pct(m_fullScale, m_levelSamples);
    if (m_silent > 0 && m_meanSamples > 0)
        out["silent_pct"] = pct(m_silent, m_meanSamples);
}

// Takes one reading of the sending side. A reading without an audio outbound report changes
// nothing and isn't counted, so "samples" is the number of readings that found a stream.
void AudioOutMetricsCollector::add(const QList<media::StatsReport> &reports)
{
    const media::StatsReport *outbound = firstReport(reports, QStringLiteral("outbound-rtp"));
    if (!outbound)
        return;
    ++m_samples;
    const Json &v = outbound->values;
    m_codec.read(linked(reports, QStringLiteral("codec"), statText(v, "codecId")));
    // The outbound report is only the starting point for loudness: the levels are read from the
    // media-source report it links to.
    m_loudness.read(linked(reports, QStringLiteral("media-source"), statText(v, "mediaSourceId")));
    // 80000 bytes since the last reading make 80000 * 8 / 1000 / 5 = 128 kbps. The divisor is
    // fixed, so calling add() at another pace would skew the rate.
    if (const auto sent = m_bytes.next(finiteNumber(v, "bytesSent")))
        m_kbps.add(*sent * 8 / 1000 / kIntervalSeconds);
    if (const auto target = finiteNumber(v, "targetBitrate"); target && *target > 0)
        m_target.add(*target / 1000);
    m_packets.next(finiteNumber(v, "packetsSent"));
    m_retransmitted.next(finiteNumber(v, "retransmittedPacketsSent"));
    m_nacks.next(finiteNumber(v, "nackCount"));
    if (const std::optional<Json> remote = remoteFor(reports, *outbound)) {
        m_lost.next(finiteNumber(*remote, "packetsLost"));
        // WebRTC gives jitter in seconds; the series holds milliseconds.
        if (const auto jitter = finiteNumber(*remote, "jitter"))
            m_jitter.add(*jitter * 1000);
    }
}

Json AudioOutMetricsCollector::toJson() const
{
    Json out{{"samples", m_samples}};
    m_codec.into(out);
    putSeries(out, "kbps", m_kbps);
    putSeries(out, "target_kbps", m_target);
    putPositive(out, "packets", m_packets.total());
    // Lost packets come from the remote report and sent packets from our own, so the share is
    // taken of the packets sent: 5 lost of 1000 gives 0.5.
    if (m_lost.total() > 0 && m_packets.total() > 0)
        out["loss_pct"] = pct(m_lost.total(), m_packets.total());
    putPositive(out, "retransmitted", m_retransmitted.total());
    putPositive(out, "nacks", m_nacks.total());
    putSeries(out, "jitter_ms", m_jitter, 1);
    m_loudness.into(out);
    return out;
}

// The receiving counterpart of the sender's add(). Here loudness and loss are read from the
// inbound report itself, so no remote report is needed.
void AudioInMetricsCollector::add(const QList<media::StatsReport> &reports)
{
    const media::StatsReport *inbound = firstReport(reports, QStringLiteral("inbound-rtp"));
    if (!inbound)
        return;
    ++m_samples;
    const Json &v = inbound->values;
    m_codec.read(linked(reports, QStringLiteral("codec"), statText(v, "codecId")));
    m_loudness.read(v);
    if (const auto got = m_bytes.next(finiteNumber(v, "bytesReceived")))
        m_kbps.add(*got * 8 / 1000 / kIntervalSeconds);
    m_received.next(finiteNumber(v, "packetsReceived"));
    m_lost.next(finiteNumber(v, "packetsLost"));
    if (const auto jitter = finiteNumber(v, "jitter"))
        m_jitter.add(*jitter * 1000);
    // The delay is a sum in seconds over all samples that left the jitter buffer, so growth is
    // divided by growth: 9600 s over 240000 samples is 40 ms each. Both counters advance before
    // the test to stay in step.
    const auto delay = m_delay.next(finiteNumber(v, "jitterBufferDelay"));
    const auto emitted = m_emitted.next(finiteNumber(v, "jitterBufferEmittedCount"));
    if (delay && emitted && *emitted > 0)
        m_jitterBuffer.add(*delay * 1000 / *emitted);
    m_samplesReceived.next(finiteNumber(v, "totalSamplesReceived"));
    m_concealed.next(finiteNumber(v, "concealedSamples"));
    m_silentConcealed.next(finiteNumber(v, "silentConcealedSamples"));
    m_concealmentEvents.next(finiteNumber(v, "concealmentEvents"));
    m_inserted.next(finiteNumber(v, "insertedSamplesForDeceleration"));
    m_removed.next(finiteNumber(v, "removedSamplesForAcceleration"));
}

Json AudioInMetricsCollector::toJson() const
{
    Json out{{"samples", m_samples}};
    m_codec.into(out);
    putSeries(out, "kbps", m_kbps);
    // Lost packets aren't part of the received count, so the whole is their sum: 990 received and
    // 10 lost give 1.0.
    if (m_received.total() + m_lost.total() > 0)
        out["loss_pct"] = pct(m_lost.total(), m_received.total() + m_lost.total());
    putSeries(out, "jitter_ms", m_jitter, 1);
    putSeries(out, "jitter_buffer_ms", m_jitterBuffer, 1);
    putPositive(out, "samples_received", m_samplesReceived.total());
    // Two decimals keep small shares apart: 120 concealed of 240000 samples is 0.05, which one
    // decimal would round to 0.1. Once samples have arrived, a 0 is written here too.
    if (m_samplesReceived.total() > 0)
        out["concealed_pct"] = pct(m_concealed.total(), m_samplesReceived.total(), 2);
    putPositive(out, "concealment_events", m_concealmentEvents.total());
    putPositive(out, "silent_concealed", m_silentConcealed.total());
    putPositive(out, "inserted_for_deceleration", m_inserted.total());
    putPositive(out, "removed_for_acceleration", m_removed.total());
    m_loudness.into(out);
    return out;
}

// Builds a fresh object from known keys instead of deleting from the received one, so unknown keys
// never get through. Anything but an object, or an object with nothing usable, gives no value.
std::optional<Json> sanitiseAudioInMetrics(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // These are the numeric keys the receiving collector can write. A number added to its toJson()
    // or to AudioLoudness::into must be listed here too, or it is lost on arrival.
    static const QStringList kKeys{
        QStringLiteral("samples"), QStringLiteral("clock_rate"), QStringLiteral("channels"), QStringLiteral("kbps"),
        QStringLiteral("loss_pct"), QStringLiteral("jitter_ms"), QStringLiteral("jitter_buffer_ms"),
        QStringLiteral("samples_received"), QStringLiteral("concealed_pct"), QStringLiteral("concealment_events"),
        QStringLiteral("silent_concealed"), QStringLiteral("inserted_for_deceleration"),
        QStringLiteral("removed_for_acceleration"), QStringLiteral("peak_dbfs"), QStringLiteral("mean_dbfs"),
        QStringLiteral("full_scale_pct"), QStringLiteral("silent_pct")};
    Json out = copyMetricNumbers(value, kKeys);
    // Takes a type and subtype with a slash, such as "audio/opus"; a bare "opus" doesn't match.
    static const QRegularExpression kMime(QStringLiteral("^[A-Za-z]{1,12}/[A-Za-z0-9._-]{1,32}$"));
    static const QRegularExpression kFmtp(QStringLiteral("^[A-Za-z0-9=;:,._ -]{1,160}$"));
    // Yields the member only when it is text and fits the pattern; a missing member, another type
    // or a mismatch leaves the key out without rejecting the rest.
    const auto matching = [&value](const char *key, const QRegularExpression &pattern) -> std::optional<QString> {
        const Json *v = json::member(value, key);
        const std::optional<QString> text = v ? json::text(*v) : std::nullopt;
        // A whole-text match: "$" would also take a text that ends in a line break.
        if (text && !text->contains(QLatin1Char('\n')) && pattern.match(*text).hasMatch())
            return text;
        return std::nullopt;
    };
    if (auto codec = matching("codec", kMime))
        out["codec"] = codec->toStdString();
    if (auto fmtp = matching("fmtp", kFmtp))
        out["fmtp"] = fmtp->toStdString();
    // Only a real boolean true is passed on, since the sender writes this flag only when it holds.
    if (const Json *zero = json::member(value, "level_all_zero"); zero && zero->is_boolean() && zero->get<bool>())
        out["level_all_zero"] = true;
    if (out.empty())
        return std::nullopt;
    return out;
}

} // namespace screen_share
