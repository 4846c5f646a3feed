/*
 * Builds the viewer's summary of a watched share and, on the sharer's side, filters what viewers
 * send back. The collector folds one status at a time into running sums, and toJson() reads them
 * without resetting, so a later summary covers the earlier ones too. On the sharer's side a packet
 * passes the cheap checks, then the sender's bucket, and a metrics packet is then parsed and
 * sanitised before it is stored. Metrics and status packets from one sender draw on the same
 * bucket.
 */
#include "core/screen_share/viewer_metrics.h"

#include <cmath>

#include "core/base/json_reader.h"
#include "core/screen_share/share_audio_metrics.h"

namespace screen_share {

void ViewerMetricsCollector::add(const ScreenShareViewerStatus &status, const std::optional<QString> &route,
                                 bool renderIsNew)
{
    ++m_samples;
    // No bytes and no packets counts as a pause: the second goes into the total and the paused
    // count but into no average, so a still share doesn't pull fps or kbps down.
    if (status.kbps == 0 && status.packetsReceived == 0) {
        ++m_paused;
        m_pausedLast = true;
        return;
    }
    // Reads and clears the flag in one step, so just the first sample after a pause is marked. Its
    // frame gaps would include the pause itself, so the smoothness block below skips it, while its
    // packets and losses still count.
    const bool afterPause = std::exchange(m_pausedLast, false);
    if (route)
        countIn(m_routes, *route);
    m_received += status.packetsReceived;
    m_windowPackets += status.packetsReceived;
    ++m_windowSamples;
    m_lost += status.packetsLost;
    m_plis += status.plis;
    const bool lossNow = status.packetsLost >= 1 || status.plis >= 1;
    m_lossSeen = m_lossSeen || lossNow;
    m_fps.add(status.fps);
    m_kbps.add(double(status.kbps));
    if (status.climbing)
        ++m_climbing;
    // Keeps the largest frame by area, with width and height from the same sample. The 64-bit
    // product avoids int overflow.
    if (qint64(status.width) * status.height > qint64(m_width) * m_height) {
        m_width = status.width;
        m_height = status.height;
    }
    if (!afterPause && status.smoothness) {
        const ScreenShareViewerSmoothness &s = *status.smoothness;
        m_spread.add(s.spreadMs);
        m_freezes += s.freezes;
        m_frozenMs += s.frozenMs;
        m_dropped += s.dropped;
        // m_lossSeen covers the samples since the last smoothness reading, this one included, so a
        // freeze counts as lossless only if none of them had a lost packet or a PLI.
        if (!m_lossSeen)
            m_freezesWithoutLoss += s.freezes;
        // Starts again from this sample's loss rather than from false, so a loss now also explains
        // a freeze that shows up in the next reading.
        m_lossSeen = lossNow;
        if (m_earlierSamples > 0) {
            // Compares packets per sample since the last smoothness reading with the average
            // before that. With 1000 packets over 10 earlier samples (100 each), a window of 40
            // packets in one sample is below 50, so its freezes count as quiet. The window joins
            // the earlier totals only after the comparison, or it would be measured partly against
            // itself.
            const double current = double(m_windowPackets) / double(m_windowSamples);
            const double earlier = double(m_earlierPackets) / double(m_earlierSamples);
            if (current < 0.5 * earlier)
                m_freezesQuiet += s.freezes;
        }
        m_earlierPackets += m_windowPackets;
        m_earlierSamples += m_windowSamples;
        m_windowPackets = 0;
        m_windowSamples = 0;
    }
    // The picker hands out a renderer's last report again while it is silent; without renderIsNew
    // the same frames would be added several times.
    if (status.render && renderIsNew) {
        const ScreenShareRenderReading &r = *status.render;
        m_skipped += r.skipped;
        m_repeated += r.repeated;
        m_shown += r.shown;
        // A gap needs two pulls and a conversion time needs a shown frame; otherwise the value
        // would drag the series down with no measurement behind it.
        if (r.pulls > 1)
            m_pullGap.add(r.pullGapMs);
        if (r.shown >= 1)
            m_convert.add(r.convertMs);
    }
}

Json ViewerMetricsCollector::toJson() const
{
    Json out = Json::object();
    const auto put = [&out](const char *key, const std::optional<Json> &v) {
        if (v)
            out[key] = *v;
    };
    const auto positive = [&out](const char *key, qint64 v) {
        if (v > 0)
            out[key] = v;
    };
    out["seconds"] = m_samples;
    positive("paused_seconds", m_paused);
    positive("width", m_width);
    positive("height", m_height);
    put("fps", m_fps.toJson());
    put("kbps", m_kbps.toJson());
    put("spread_ms", m_spread.toJson(1));
    positive("climbing_samples", m_climbing);
    positive("freezes", m_freezes);
    positive("freezes_without_loss", m_freezesWithoutLoss);
    positive("freezes_quiet", m_freezesQuiet);
    positive("frozen_ms", std::llround(m_frozenMs));
    positive("dropped", m_dropped);
    // Percent with one decimal: 299 received and 1 lost gives 1000 / 300 = 3.33, rounded to 3, so
    // 0.3. The check avoids dividing by zero when no packet was counted.
    if (m_received + m_lost > 0)
        out["loss_pct"] = std::round(double(m_lost) * 1000 / double(m_received + m_lost)) / 10;
    positive("plis", m_plis);
    if (!m_routes.isEmpty())
        out["route"] = countsJson(m_routes);
    out["platform"] = m_platform.toStdString();
    out["pixel_ratio"] = std::round(m_pixelRatio * 100) / 100;
    positive("skipped", m_skipped);
    positive("repeated", m_repeated);
    positive("shown", m_shown);
    put("pull_gap_ms", m_pullGap.toJson(1));
    put("convert_ms", m_convert.toJson(1));
    put("audio_in", audioIn);
    return out;
}

std::optional<Json> sanitiseViewerMetrics(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // These names must match the ones toJson() writes: a number added there is not passed on until
    // it is listed here. Platform, route and audio_in are not plain numbers and are checked
    // separately below.
    static const QStringList kKeys{
        QStringLiteral("seconds"),     QStringLiteral("paused_seconds"), QStringLiteral("width"),
        QStringLiteral("height"),      QStringLiteral("fps"),            QStringLiteral("kbps"),
        QStringLiteral("spread_ms"),   QStringLiteral("climbing_samples"), QStringLiteral("freezes"),
        QStringLiteral("freezes_without_loss"), QStringLiteral("freezes_quiet"), QStringLiteral("frozen_ms"),
        QStringLiteral("dropped"),     QStringLiteral("loss_pct"),       QStringLiteral("plis"),
        QStringLiteral("pixel_ratio"), QStringLiteral("skipped"),        QStringLiteral("repeated"),
        QStringLiteral("shown"),       QStringLiteral("pull_gap_ms"),    QStringLiteral("convert_ms")};
    Json out = copyMetricNumbers(value, kKeys);
    if (const Json *audio = json::member(value, "audio_in"))
        if (std::optional<Json> clean = sanitiseAudioInMetrics(*audio))
            out["audio_in"] = std::move(*clean);
    if (const Json *platform = json::member(value, "platform")) {
        const std::optional<QString> p = json::text(*platform);
        static const QStringList kPlatforms{QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("windows"),
                                            QStringLiteral("macos"),   QStringLiteral("linux"), QStringLiteral("web")};
        if (p && kPlatforms.contains(*p))
            out["platform"] = p->toStdString();
    }
    if (const Json *route = json::member(value, "route"); route && route->is_object()) {
        Json routes = Json::object();
        // Looks up the known labels instead of walking the peer's object, so other labels are
        // never copied.
        for (const char *label : {"udp", "tcp", "relay-udp", "relay-tcp", "relay-tls"})
            if (const Json *n = json::member(*route, label); n && n->is_number() && std::isfinite(n->get<double>()))
                routes[label] = *n;
        if (!routes.empty())
            out["route"] = std::move(routes);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// A token bucket that starts full. Five calls in the same millisecond give four true and one
// false; a second later one more passes. A refused call still adds the time gone by to m_tokens,
// so frequent refusals lose no credit.
bool SenderBucket::take(qint64 nowMs)
{
    if (m_lastMs) {
        // A clock that steps back counts as no time passed, so it never takes tokens away.
        const double elapsed = std::max<qint64>(0, nowMs - *m_lastMs) / 1000.0;
        m_tokens = std::min(kBurst, m_tokens + elapsed * kPerSecond);
    }
    m_lastMs = nowMs;
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

bool ShareViewerInbox::allowed(const QString &sender, qint64 nowMs)
{
    if (!m_buckets.contains(sender) && m_buckets.size() >= kMostSenders)
        m_buckets.clear(); // a room never has this many viewers; start the tally again
    // A sender seen for the first time gets a full bucket from operator[]. clear() leaves the
    // buckets alone, so a new share does not refill them.
    return m_buckets[sender].take(nowMs);
}

// The size, sharing and capacity checks come before allowed(), so a packet they refuse costs no
// token, while one that fails to parse does.
bool ShareViewerInbox::takeMetrics(const QString &sender, const QByteArray &payload, bool sharing, qint64 nowMs)
{
    if (sender.isEmpty() || !sharing || payload.size() > kMostPayload)
        return false;
    // Once eight viewers are listed a ninth is refused, but the listed ones can still update their
    // summaries.
    if (!m_metrics.contains(sender) && m_order.size() >= kMostViewers)
        return false;
    if (!allowed(sender, nowMs))
        return false;
    // A summary is flat: a peer's deeper or larger document is refused while it is read.
    json::Limits limits;
    limits.maxDepth = 8;
    limits.maxMembers = 64;
    limits.maxItems = 64;
    limits.maxBytes = 3 * kMostPayload; // a malformed byte comes back as three
    // fromUtf8() replaces malformed bytes with U+FFFD, which takes three bytes in UTF-8, so 4096
    // bytes can grow to 12288, the limit set above.
    const std::optional<Json> parsed = json::read(QString::fromUtf8(payload).toUtf8(), limits).value;
    if (!parsed)
        return false;
    std::optional<Json> clean = sanitiseViewerMetrics(*parsed);
    if (!clean)
        return false;
    // Must run before the insert, which would make contains() true and leave the sender out of
    // viewers(). A later summary replaces the old one and keeps its place.
    if (!m_metrics.contains(sender))
        m_order.append(sender);
    m_metrics.insert(sender, std::move(*clean));
    return true;
}

std::optional<QString> ShareViewerInbox::takeStatus(const QString &sender, const QByteArray &payload, bool sharing,
                                                    qint64 nowMs)
{
    if (!sharing || !allowed(sender.isEmpty() ? QStringLiteral("?") : sender, nowMs))
        return std::nullopt;
    // The cut is made in bytes and may split a character; fromUtf8() then puts a replacement
    // character there.
    QString text = QString::fromUtf8(payload.left(kMostStatus));
    // Line breaks and other control characters become spaces, so one packet can't spread over
    // several log lines.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return QStringLiteral("[ScreenShare] viewer ") + (sender.isEmpty() ? QStringLiteral("?") : sender) +
           QStringLiteral(": ") + text;
}

QList<Json> ShareViewerInbox::viewers() const
{
    QList<Json> out;
    for (const QString &id : m_order)
        out.append(m_metrics.value(id));
    return out;
}

} // namespace screen_share
