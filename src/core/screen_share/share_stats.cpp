/*
 * Reads typed samples out of WebRTC report values and turns two successive samples into one log
 * line. The byte, frame and packet counters are running totals, so formatScreenShareSenderStats()
 * subtracts the previous sample, pairing layers by rid, and ScreenShareStatsLog::next() keeps each
 * sample as the baseline for the following call. Figures from candidate pairs prefer a nominated
 * pair and otherwise use the first pair that offers one. Level values that are absent stay none,
 * while absent counters read 0.
 */
#include "core/screen_share/share_stats.h"

#include <QHash>

#include <cmath>

#include "core/screen_share/stat_values.h"

namespace screen_share {

namespace {

// The divisor for the kbps figure. No elapsed time is measured, so next() has to be called at this
// spacing; calls 10 s apart would show double the real rate.
constexpr double kLogInterval = 5.0; // s

// The flag may be a boolean or a text. A missing flag means not nominated, and a text counts only
// when it is exactly "true".
bool nominated(const Json &pair)
{
    const Json *v = json::member(pair, "nominated");
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    return json::text(*v) == QStringLiteral("true");
}

// The value of `key` of the first nominated pair that has one, else of the first that has one.
std::optional<double> pairValue(const QList<Json> &pairs, std::string_view key)
{
    std::optional<double> first;
    for (const Json &pair : pairs) {
        const std::optional<double> v = statLevel(pair, key);
        // A nominated pair without a readable value is passed over too, so another pair can still
        // supply the figure.
        if (!v)
            continue;
        if (nominated(pair))
            return v;
        if (!first)
            first = v;
    }
    return first;
}

// Any value as text: a text as it is, a number in its short form.
std::optional<QString> asText(const Json &object, std::string_view key)
{
    const Json *v = json::member(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    // A JSON true becomes "true" and the number 7 becomes "7", which lets callers compare texts
    // whatever type the report used.
    return QString::fromStdString(v->dump());
}


} // namespace

ShareLayerStats ShareLayerStats::fromReportValues(const Json &values)
{
    ShareLayerStats s;
    s.rid = statText(values, "rid");
    s.bytesSent = statLevel(values, "bytesSent");
    s.frameWidth = statLevel(values, "frameWidth");
    s.frameHeight = statLevel(values, "frameHeight");
    s.framesPerSecond = statLevel(values, "framesPerSecond");
    s.encoderImplementation = statText(values, "encoderImplementation");
    s.qualityLimitationReason = statText(values, "qualityLimitationReason");
    return s;
}

ScreenShareEncoderSample ScreenShareEncoderSample::fromReportValues(const Json &values)
{
    ScreenShareEncoderSample s;
    s.rid = statText(values, "rid");
    s.qpSum = statNumber(values, "qpSum");
    s.framesEncoded = statNumber(values, "framesEncoded");
    s.keyFramesEncoded = statNumber(values, "keyFramesEncoded");
    s.totalEncodeTime = statNumber(values, "totalEncodeTime");
    s.targetBitrate = statNumber(values, "targetBitrate");
    // PLI and FIR are both receiver requests for a key frame, so they are added; a missing one
    // counts 0.
    s.keyframeRequests = statNumber(values, "pliCount") + statNumber(values, "firCount");
    // Without a usable entry `active` stays none, which the formatter does not take for switched
    // off. Any text but "true" reads as false.
    if (const Json *a = json::member(values, "active"); a && !a->is_null()) {
        if (a->is_boolean())
            s.active = a->get<bool>();
        else
            s.active = asText(values, "active") == QStringLiteral("true");
    }
    return s;
}

ScreenShareNetworkSample ScreenShareNetworkSample::fromReportValues(const QList<Json> &candidatePairs,
                                                                    const QList<Json> &outbound,
                                                                    const QList<Json> &remoteInbound)
{
    ScreenShareNetworkSample n;
    std::optional<double> rtt = pairValue(candidatePairs, "currentRoundTripTime");
    // Only when no pair has a round trip time do the remote reports stand in, and then the largest
    // wins: 0.03 and 0.05 give 50 ms.
    if (!rtt)
        for (const Json &r : remoteInbound)
            if (const auto v = statLevel(r, "roundTripTime"); v && (!rtt || *v > *rtt))
                rtt = v;
    if (rtt)
        n.rttMs = wholeNumber(*rtt * 1000.0);
    // The outbound entries are summed, so the packet and nack figures cover all layers together.
    for (const Json &o : outbound) {
        n.packetsSent += statNumber(o, "packetsSent");
        n.nackCount += statNumber(o, "nackCount");
    }
    for (const Json &r : remoteInbound)
        n.packetsLost += statNumber(r, "packetsLost");
    return n;
}

QList<Json> reportValues(const QList<media::StatsReport> &reports, const QString &type)
{
    QList<Json> out;
    for (const media::StatsReport &r : reports)
        if (r.type == type)
            out.append(r.values);
    return out;
}

std::optional<qint64> screenShareBweKbps(const QList<Json> &candidatePairs)
{
    const std::optional<double> bits = pairValue(candidatePairs, "availableOutgoingBitrate");
    // Rounded to whole kbit/s: 2499600 bit/s gives 2500. No estimate in any pair gives none, which
    // leaves "bwe" out of the log line.
    return bits ? std::optional<qint64>(wholeNumber(*bits / 1000.0)) : std::nullopt;
}

std::optional<double> screenShareSourceFps(const QList<media::StatsReport> &reports)
{
    for (const media::StatsReport &r : reports) {
        if (r.type != QLatin1String("media-source") || asText(r.values, "kind") != QStringLiteral("video"))
            continue;
        const Json *v = json::member(r.values, "framesPerSecond");
        if (!v)
            continue;
        // Stays empty when the value is neither a number nor a readable text; the search then
        // moves on to the next video source.
        std::optional<double> fps;
        if (v->is_number()) {
            fps = v->get<double>();
        } else if (v->is_string()) {
            const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
            bool ok = false;
            // Whole numbers such as "30" are tried first, and "29.97" falls through to the parse
            // as a real number.
            const qint64 whole = text.toLongLong(&ok);
            if (ok) {
                fps = double(whole);
            } else {
                const double real = text.toDouble(&ok);
                if (ok)
                    fps = real;
            }
        }
        if (fps && std::isfinite(*fps))
            return fps;
    }
    return std::nullopt;
}

std::optional<QString> screenShareRoute(const QList<media::StatsReport> &reports)
{
    // Collected in a pass of its own, because a pair may come before the local candidate it refers
    // to.
    QHash<QString, Json> locals;
    for (const media::StatsReport &r : reports)
        if (r.type == QLatin1String("local-candidate"))
            locals.insert(r.id, r.values);
    std::optional<Json> candidate;
    for (const media::StatsReport &r : reports) {
        if (r.type != QLatin1String("candidate-pair"))
            continue;
        const std::optional<QString> id = asText(r.values, "localCandidateId");
        // A pair whose local candidate is not among the reports cannot name a route, so it is
        // skipped even when nominated.
        if (!id || !locals.contains(*id))
            continue;
        if (nominated(r.values)) {
            candidate = locals.value(*id);
            break;
        }
        // Remembers the first usable pair as a fallback while the search for a nominated one goes
        // on.
        if (!candidate)
            candidate = locals.value(*id);
    }
    if (!candidate)
        return std::nullopt;
    QString route = asText(*candidate, "protocol").value_or(QString()).toLower();
    // For a relay, the protocol spoken to the relay server decides: "udp" with a relayProtocol of
    // "tls" gives "relay-tls". Without relayProtocol the candidate's own protocol is used, giving
    // "relay-udp".
    if (asText(*candidate, "candidateType") == QStringLiteral("relay"))
        route = QStringLiteral("relay-") + asText(*candidate, "relayProtocol").value_or(route).toLower();
    static const QStringList kRoutes{QStringLiteral("udp"), QStringLiteral("tcp"), QStringLiteral("relay-udp"),
                                     QStringLiteral("relay-tcp"), QStringLiteral("relay-tls")};
    // Anything outside the list, including an empty protocol, is reported as none.
    return kRoutes.contains(route) ? std::optional<QString>(route) : std::nullopt;
}

namespace {

// The rids are compared as optionals, so a layer without a rid finds the entry that also has none.
// The pointer refers into `list` and is valid only while that list is alive and unchanged.
template<typename T>
const T *byRid(const QList<T> &list, const std::optional<QString> &rid)
{
    for (const T &e : list)
        if (e.rid == rid)
            return &e;
    return nullptr;
}

QString encoderFigures(const ScreenShareEncoderSample *sample, const ScreenShareEncoderSample *previous)
{
    if (!sample)
        return {};
    const ScreenShareEncoderSample none;
    const ScreenShareEncoderSample &before = previous ? *previous : none;
    // Without a previous sample everything since the track began counts.
    const double frames = sample->framesEncoded - before.framesEncoded;
    // No new frames, or a counter that started over, leaves the figures out; this also keeps the
    // divisions below from dividing by 0.
    if (!(frames > 0))
        return {};
    // The QP is an average over the new frames: from 300 to 450 frames with qpSum from 9000 to
    // 13500 gives 4500 / 150 = 30. With 2 key frames, 3 requests and 0.9 s of encoding the text is
    // " qp30 key2/3 enc6.0ms".
    QString text = QStringLiteral(" qp%1 key%2")
                       .arg(wholeNumber((sample->qpSum - before.qpSum) / frames))
                       .arg(wholeNumber(sample->keyFramesEncoded - before.keyFramesEncoded));
    const double requests = sample->keyframeRequests - before.keyframeRequests;
    if (requests > 0)
        text += QLatin1Char('/') + QString::number(wholeNumber(requests));
    text += QStringLiteral(" enc") +
            QString::number((sample->totalEncodeTime - before.totalEncodeTime) * 1000.0 / frames, 'f', 1) +
            QStringLiteral("ms");
    return text;
}

} // namespace

QString formatScreenShareSenderStats(const QList<ShareLayerStats> &stats, std::optional<qint64> bweKbps,
                                     const QList<ScreenShareEncoderSample> &encoder,
                                     const ScreenShareNetworkSample &network,
                                     const QList<ShareLayerStats> &previousStats,
                                     const QList<ScreenShareEncoderSample> &previousEncoder,
                                     const std::optional<ScreenShareNetworkSample> &previousNetwork)
{
    QStringList entries;
    QString implementation;
    bool haveImplementation = false;
    for (const ShareLayerStats &s : stats) {
        // The first layer that names an encoder speaks for the whole line, even if that layer is
        // switched off.
        if (!haveImplementation && s.encoderImplementation) {
            implementation = *s.encoderImplementation;
            haveImplementation = true;
        }
        const QString rid = s.rid.value_or(QStringLiteral("?"));
        const ScreenShareEncoderSample *sample = byRid(encoder, s.rid);
        // An `active` of none is not equal to false, so a layer is shown as off only when the
        // report said so.
        if (sample && sample->active == false) {
            entries << rid + QStringLiteral(" off");
            continue;
        }
        const ShareLayerStats *previous = byRid(previousStats, s.rid);
        // Held at 0 in case the byte total is missing or lower than before.
        const double sent =
            std::max(0.0, s.bytesSent.value_or(0) - (previous ? previous->bytesSent.value_or(0) : 0.0));
        // Bytes to kbit/s: 3125000 bytes in the interval give 3125000 * 8 / 1000 / 5 = 5000.
        const qint64 kbps = wholeNumber(sent * 8 / 1000 / kLogInterval);
        QString text = QStringLiteral("%1 %2x%3 %4fps %5kbps")
                           .arg(rid)
                           .arg(wholeNumber(s.frameWidth.value_or(0)))
                           .arg(wholeNumber(s.frameHeight.value_or(0)))
                           .arg(wholeNumber(s.framesPerSecond.value_or(0)))
                           .arg(kbps);
        // A missing target reads 0 and is left out.
        if (sample && sample->targetBitrate > 0)
            text += QStringLiteral(" of ") + QString::number(wholeNumber(sample->targetBitrate / 1000));
        text += QLatin1Char(' ') + s.qualityLimitationReason.value_or(QStringLiteral("?"));
        text += encoderFigures(sample, byRid(previousEncoder, s.rid));
        entries << text;
    }
    // A layer or implementation left empty leaves no double space behind.
    QString line = QStringLiteral("[ScreenShare] stats ") + implementation + QLatin1Char(' ') +
                   entries.join(QStringLiteral(", "));
    line.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (bweKbps)
        line += QStringLiteral(" bwe %1kbps").arg(*bweKbps);
    if (network.rttMs)
        line += QStringLiteral(" rtt %1ms").arg(*network.rttMs);
    const ScreenShareNetworkSample zero;
    const ScreenShareNetworkSample &before = previousNetwork ? *previousNetwork : zero;
    // Not held at 0 like the two below, since the loss share is written only for a positive count:
    // 12 lost of 2400 sent gives "0.5%".
    const double sent = network.packetsSent - before.packetsSent;
    const double lost = std::max(0.0, network.packetsLost - before.packetsLost);
    const double nacks = std::max(0.0, network.nackCount - before.nackCount);
    if (sent > 0)
        line += QStringLiteral(" lost ") + QString::number(lost * 100 / sent, 'f', 1) + QLatin1Char('%');
    line += QStringLiteral(" nack ") + QString::number(wholeNumber(nacks));
    return line;
}

QString ScreenShareStatsLog::next(const QList<ShareLayerStats> &stats, std::optional<qint64> bweKbps,
                                  const QList<ScreenShareEncoderSample> &encoder,
                                  const ScreenShareNetworkSample &network)
{
    // The line must be built before the members are overwritten, or each difference would be 0.
    // The new sample replaces the old one whole, so a layer missing from one call has no baseline
    // at the next.
    QString line = formatScreenShareSenderStats(stats, bweKbps, encoder, network, m_stats, m_encoder, m_network);
    m_stats = stats;
    m_encoder = encoder;
    m_network = network;
    return line;
}

} // namespace screen_share
