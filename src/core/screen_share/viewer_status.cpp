/*
 * Turns cumulative receiver counters and renderer reports into the per-second status a viewer sees
 * and sends. The tracker keeps the previous reading, and next() derives bitrate, smoothness and
 * packet counts from the difference to it, so it has to be called once a second for the rates to
 * be right. The picker separately decides which renderer's report goes with the status. A counter
 * that falls, as after a restart, is read as no change rather than as a negative amount.
 */
#include "core/screen_share/viewer_status.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/screen_share/stat_values.h"

namespace screen_share {

namespace {

QString oneDecimal(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

ScreenShareViewerFlow ScreenShareViewerFlow::fromReportValues(const Json &values)
{
    ScreenShareViewerFlow f;
    f.framesDecoded = statNumber(values, "framesDecoded");
    f.totalInterFrameDelay = statNumber(values, "totalInterFrameDelay");
    f.totalSquaredInterFrameDelay = statNumber(values, "totalSquaredInterFrameDelay");
    f.freezeCount = statNumber(values, "freezeCount");
    f.totalFreezesDuration = statNumber(values, "totalFreezesDuration");
    f.framesDropped = statNumber(values, "framesDropped");
    f.packetsReceived = statNumber(values, "packetsReceived");
    f.packetsLost = statNumber(values, "packetsLost");
    f.pliCount = statNumber(values, "pliCount");
    return f;
}

// Gets mean and spread from the growth of two running sums, without the single gaps. For gaps of
// 0.02 s and 0.04 s the sums grow by 0.06 and 0.002: the mean is 0.03, the mean square 0.001, the
// variance 0.001 - 0.0009 = 0.0001, so the spread is 10 ms.
std::optional<ScreenShareViewerSmoothness>
ScreenShareViewerSmoothness::between(const std::optional<ScreenShareViewerFlow> &previous,
                                     const ScreenShareViewerFlow &current)
{
    if (!previous)
        return std::nullopt;
    const double frames = current.framesDecoded - previous->framesDecoded;
    // Written as a negation so that NaN is turned away too, along with a frame counter that stood
    // still or fell.
    if (!(frames > 0))
        return std::nullopt;
    const double mean = (current.totalInterFrameDelay - previous->totalInterFrameDelay) / frames;
    const double meanSquare = (current.totalSquaredInterFrameDelay - previous->totalSquaredInterFrameDelay) / frames;
    // With nearly equal gaps, rounding can push the difference just below zero, and sqrt would
    // then give NaN.
    const double variance = std::max(0.0, meanSquare - mean * mean);
    ScreenShareViewerSmoothness s;
    s.meanGapMs = mean * 1000.0;
    s.spreadMs = std::sqrt(variance) * 1000.0;
    const auto count = [](double d) {
        return int(std::clamp<double>(std::round(d), 0, std::numeric_limits<int>::max()));
    };
    s.freezes = count(current.freezeCount - previous->freezeCount);
    s.frozenMs = std::max(0.0, (current.totalFreezesDuration - previous->totalFreezesDuration) * 1000.0);
    s.dropped = count(current.framesDropped - previous->framesDropped);
    return s;
}

QString ScreenShareViewerSmoothness::debugLabel() const
{
    return QStringLiteral("gaps %1±%2ms freezes %3 (%4ms) dropped %5")
        .arg(oneDecimal(meanGapMs), oneDecimal(spreadMs))
        .arg(freezes)
        .arg(std::llround(frozenMs))
        .arg(dropped);
}

QString ScreenShareViewerSmoothness::summary() const
{
    return QStringLiteral("%1 ± %2 ms").arg(std::llround(meanGapMs)).arg(std::llround(spreadMs));
}

ScreenShareRenderReading ScreenShareRenderReading::fromReportValues(const Json &map)
{
    ScreenShareRenderReading r;
    r.framesIn = statInteger(map, "in");
    r.shown = statInteger(map, "shown");
    r.skipped = statInteger(map, "skipped");
    r.repeated = statInteger(map, "repeated");
    r.pulls = statInteger(map, "pulls");
    r.pullGapMs = statNumber(map, "pullGapMs");
    r.pullSpreadMs = statNumber(map, "pullSpreadMs");
    r.convertMs = statNumber(map, "convertMs");
    return r;
}

// Up to 60 frames the limit is a flat 3, above that 5 % of the frames: with 100 frames in, 5
// skipped or repeated are still even and 6 are not.
bool ScreenShareRenderReading::uneven() const
{
    return double(skipped + repeated) > std::max(3.0, double(framesIn) * 0.05);
}

QString ScreenShareRenderReading::debugLabel() const
{
    return QStringLiteral("render in %1 shown %2 skipped %3 repeated %4 pulls %5 gap %6±%7ms convert %8ms")
        .arg(framesIn)
        .arg(shown)
        .arg(skipped)
        .arg(repeated)
        .arg(pulls)
        .arg(oneDecimal(pullGapMs), oneDecimal(pullSpreadMs), oneDecimal(convertMs));
}

void ScreenShareRenderPicker::add(const Json &stats)
{
    // The id may be a string or a number, and 7 and "7" name the same renderer. Reports without a
    // usable id share the empty one and overwrite each other.
    const Json *idValue = json::member(stats, "id");
    QString id;
    if (idValue && idValue->is_string())
        id = QString::fromStdString(idValue->get<std::string>());
    else if (idValue && idValue->is_number())
        id = QString::fromStdString(idValue->dump());
    if (!m_latest.contains(id))
        m_order.append(id);
    m_latest.insert(id, stats);
    // A report sets the age back to 0, so a renderer that keeps reporting never ages out.
    m_ages.insert(id, 0);
    m_fresh.insert(id);
}

// Picks first and ages afterwards, so each call shortens the life of silent renderers; call it
// once per tick.
std::pair<bool, std::optional<Json>> ScreenShareRenderPicker::take()
{
    std::optional<QString> picked;
    qint64 most = 0;
    for (const QString &id : std::as_const(m_order)) {
        const qint64 pulls = statInteger(m_latest.value(id), "pulls");
        // The first renderer is taken even with 0 pulls, and a later one must have strictly more,
        // so a tie stays with the one added earlier.
        if (!picked || pulls > most) {
            picked = id;
            most = pulls;
        }
    }
    const bool isNew = picked && m_fresh.contains(*picked);
    // Clears the mark for all renderers, not just the picked one: "new" means reported since the
    // last take.
    m_fresh.clear();
    std::optional<Json> map;
    // Copied before the ageing loop, which may remove the picked renderer on this very call.
    if (picked)
        map = m_latest.value(*picked);
    for (auto it = m_order.begin(); it != m_order.end();) {
        const int age = m_ages.value(*it) + 1;
        if (age > kMostAge) {
            m_latest.remove(*it);
            m_ages.remove(*it);
            it = m_order.erase(it);
        } else {
            m_ages.insert(*it, age);
            ++it;
        }
    }
    return {isNew, std::move(map)};
}

// Uses the short side, so a portrait 1080x1920 share also reads "1080p".
QString ScreenShareViewerStatus::resolutionLabel() const
{
    return QString::number(std::min(width, height)) + QLatin1Char('p');
}

QString ScreenShareViewerStatus::bitrateLabel() const
{
    if (kbps < 1000)
        return QString::number(kbps) + QStringLiteral(" kbps");
    return oneDecimal(double(kbps) / 1000.0) + QStringLiteral(" Mbps");
}

QString ScreenShareViewerStatus::summary() const
{
    return resolutionLabel() + QStringLiteral(" · ") + QString::number(fps) + QStringLiteral(" fps · ") +
           bitrateLabel();
}

// A renderer's report outweighs the receiver's frame spacing: with one present, the spread is not
// looked at and only its own skips and repeats or a freeze count. The 8 ms limit applies when
// there is no report.
bool ScreenShareViewerStatus::uneven() const
{
    if (render)
        return render->uneven() || (smoothness && smoothness->freezes >= 1);
    if (smoothness)
        return smoothness->spreadMs > 8.0 || smoothness->freezes >= 1;
    return false;
}

QString ScreenShareViewerStatus::report() const
{
    QString text = QStringLiteral("%1x%2 %3fps %4kbps").arg(width).arg(height).arg(fps).arg(kbps);
    if (climbing)
        text += QStringLiteral(" climbing");
    if (smoothness)
        text += QLatin1Char(' ') + smoothness->debugLabel();
    if (render)
        text += QStringLiteral(" | ") + render->debugLabel();
    return text;
}

std::optional<qint64> declaredKbps(const QList<ScreenShareLayerInfo> &layers, int shortSide)
{
    const ScreenShareLayerInfo *nearest = nullptr;
    int best = 0;
    for (const ScreenShareLayerInfo &l : layers) {
        const int distance = std::abs(std::min(l.width, l.height) - shortSide);
        // Strictly nearer, so a tie keeps the earlier layer: for a short side of 540, layers of
        // 360 and 720 are both 180 away and the first listed wins.
        if (!nearest || distance < best) {
            nearest = &l;
            best = distance;
        }
    }
    if (!nearest)
        return std::nullopt;
    const qint64 kbps = std::llround(double(nearest->bitrate) / 1000.0);
    // Tested after rounding, so a bitrate of 499 becomes 0 and counts as not announced.
    return kbps > 0 ? std::optional<qint64>(kbps) : std::nullopt;
}

std::optional<ScreenShareViewerStatus>
ScreenShareViewerStatusTracker::next(qint64 bytesReceived, const std::optional<ScreenShareViewerFlow> &flow, double fps,
                                     int height, const QList<ScreenShareLayerInfo> &layers,
                                     std::optional<int> publishedHeight, std::optional<int> publishedWidth,
                                     const std::optional<ScreenShareRenderReading> &reading, int width)
{
    const std::optional<qint64> previousBytes = m_lastBytes;
    const std::optional<ScreenShareViewerFlow> previousFlow = m_lastFlow;
    // Stored before the early return, so a reading without a frame size still serves as the base
    // for the next one. A missing flow is stored as well, which leaves the following reading
    // without smoothness or packet counts.
    m_lastBytes = bytesReceived;
    m_lastFlow = flow;
    if (!previousBytes || width < 1 || height < 1)
        return std::nullopt;

    // A growth of 125000 bytes gives 1000 kbps.
    const qint64 kbps =
        std::llround(double(std::max<qint64>(0, bytesReceived - *previousBytes)) * 8.0 / 1000.0 / kIntervalSeconds);
    const int receivedShort = std::min(width, height);
    bool smaller = false;
    if (publishedWidth && publishedHeight && *publishedWidth >= 1 && *publishedHeight >= 1)
        smaller = receivedShort < std::min(*publishedWidth, *publishedHeight);
    const std::optional<qint64> declared = declaredKbps(layers, receivedShort);
    const std::optional<qint64> previousKbps = m_lastKbps;
    m_lastKbps = kbps;

    const double k = double(kbps);
    // Decides whether the bitrate is still rising towards the announced one, with gaps between the
    // limits so the flag doesn't flicker. With 4000 announced, 3400 or more ends the climb; a rise
    // of 10 % below 2800 starts it; a rise of 2 % merely restarts the flat count. After 1000, a
    // sample of 1200 sets climbing, and 1210, 1220 and 1200 are then three flat samples in a row,
    // which clear it.
    if (!declared || !previousKbps) {
        m_climbing = false;
        m_flatSamples = 0;
    } else if (k >= 0.85 * double(*declared)) {
        m_climbing = false;
        m_flatSamples = 0;
    } else if (k >= 1.1 * double(*previousKbps) && k < 0.7 * double(*declared)) {
        m_climbing = true;
        m_flatSamples = 0;
    } else if (k >= 1.02 * double(*previousKbps)) {
        m_flatSamples = 0;
    } else if (++m_flatSamples >= 3) {
        m_climbing = false;
    }

    ScreenShareViewerStatus s;
    s.width = width;
    s.height = height;
    s.fps = int(std::clamp<double>(std::round(fps), 0, 100000));
    s.kbps = kbps;
    // A picture smaller than the published one counts as climbing whatever the bitrate does.
    s.climbing = smaller || m_climbing;
    if (flow)
        s.smoothness = ScreenShareViewerSmoothness::between(previousFlow, *flow);
    s.render = reading;
    if (flow && previousFlow) {
        // The clamp keeps the difference within what llround can return as a 64-bit integer.
        const auto rise = [](double now, double before) {
            return std::max<qint64>(0, std::llround(std::clamp(now - before, -9.0e15, 9.0e15)));
        };
        s.packetsReceived = rise(flow->packetsReceived, previousFlow->packetsReceived);
        s.packetsLost = rise(flow->packetsLost, previousFlow->packetsLost);
        s.plis = rise(flow->pliCount, previousFlow->pliCount);
    }
    return s;
}

} // namespace screen_share
