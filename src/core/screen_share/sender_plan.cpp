/*
 * Turns a share profile into limits per encoding and writes them into a video sender.
 * applyScreenShareSenderPlan drives the work: it reads the sender's parameters, has senderPlan
 * build the entries, lets planToParameters lay them over what was read, and hands the result back
 * to the sender. Entries and encodings are matched by position alone, so both must run from the
 * lowest layer to the top one. The calculations use plain values and reach the media plug-in only
 * through the ScreenShareSender interface.
 */
#include "core/screen_share/sender_plan.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/boot_support/screen_share_log.h"
#include "core/media/plugin/peer_connection.h"

namespace screen_share {

namespace {

// Extra px on the long side the even-size search may try.
constexpr int kEvenSearch = 30;
constexpr qint64 kFillerCeiling = 150000; // bit/s
constexpr int kFillerFps = 15;

// A layer running at the top rate may send 20 % above it: fps x 1.2, rounded up.
int withHeadroom(int fps)
{
    // Integer arithmetic that rounds up: 24 fps gives 148 / 5 = 29, 30 fps gives 184 / 5 = 36.
    return (fps * 6 + 4) / 5;
}

class NativeSender final : public ScreenShareSender
{
public:
    explicit NativeSender(std::shared_ptr<media::RTCRtpSenderNative> sender) : m_sender(std::move(sender)) {}
    media::RTCRtpParameters parameters() const override { return m_sender->parameters(); }
    QCoro::Task<bool> setParameters(media::RTCRtpParameters parameters) override
    {
        return m_sender->setParameters(std::move(parameters));
    }

private:
    std::shared_ptr<media::RTCRtpSenderNative> m_sender;
};

void sayShare(const QString &line)
{
    // noquote keeps Qt from printing the QString in quotation marks.
    qCInfo(lcShare).noquote() << line;
}

} // namespace

QString SenderEncodingPlan::toString() const
{
    QString text = QStringLiteral("SenderEncodingPlan(/%1 %2k %3fps")
                       .arg(QString::number(scaleDownBy, 'f', 2), QString::number(maxBitrate / 1000),
                            QString::number(maxFramerate));
    // Layers without a minimum print no "min" part.
    if (minBitrate >= 1)
        text += QStringLiteral(" min %1k").arg(minBitrate / 1000);
    return text + QLatin1Char(')');
}

QString planText(const QList<SenderEncodingPlan> &plan)
{
    QStringList parts;
    for (const SenderEncodingPlan &p : plan)
        parts << p.toString();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

double evenScaleDownBy(QSize source, QSize layer)
{
    // Only the long sides are compared, so portrait and landscape sources work alike.
    const int s = std::max(source.width(), source.height());
    const int l = std::max(layer.width(), layer.height());
    // A layer is never scaled up, and an empty layer size cannot reach the division below.
    if (l >= s || l <= 0)
        return 1;
    // Lengthens the long side by one px per step until both sides, rounded down, are even. A
    // 1600x900 source with a 400 px layer starts at ratio 4, giving 400x225; 402 px is the first
    // length that fits, giving 402x226 and a ratio of about 3.98.
    for (int i = 0; i <= kEvenSearch; ++i) {
        const double r = double(s) / double(l + i);
        // The tried length has passed the source's own, so further steps would only enlarge.
        if (r < 1)
            break;
        const auto w = qint64(std::floor(source.width() / r));
        const auto h = qint64(std::floor(source.height() / r));
        if (w % 2 == 0 && h % 2 == 0)
            return r;
    }
    // No even pair was found; the plain ratio of the long sides is used and a side may stay odd.
    return double(s) / double(l);
}

QList<SenderEncodingPlan> senderPlan(const ScreenShareProfile &profile, int encodingCount, QSize source)
{
    // A count below one is treated as one, so the top layer is always in the plan.
    encodingCount = std::max(encodingCount, 1);
    QList<ScreenShareLayer> layers = profile.lower;
    layers.append(profile.top);
    const int n = int(layers.size());
    const ScreenShareLayer &top = profile.top;

    QList<ScreenShareLayer> list;
    if (n < encodingCount) {
        // With a top layer of 5000 kbit/s at 30 fps, 15 % would be 750 kbit/s, so the ceiling
        // holds the filler at 150 kbit/s and 15 fps.
        const ScreenShareLayer filler{ScreenShareProfile::divide(top.dimensions, 4),
                                      std::min(std::llround(0.15 * double(top.bitrate)), kFillerCeiling),
                                      std::min(top.fps, kFillerFps)};
        // Fillers go in front, which keeps the top layer last: two layers for three encodings
        // become filler, lower, top.
        for (int i = 0; i < encodingCount - n; ++i)
            list.append(filler);
        list.append(layers);
    } else {
        // Cuts from the low end: three layers for one encoding give mid(2), the top alone.
        list = layers.mid(n - encodingCount);
    }

    QList<SenderEncodingPlan> plan;
    for (int i = 0; i < list.size(); ++i) {
        const ScreenShareLayer &layer = list[i];
        const bool isTop = i == list.size() - 1;
        SenderEncodingPlan p;
        p.scaleDownBy = std::max(1.0, evenScaleDownBy(source, layer.dimensions));
        p.maxBitrate = layer.bitrate;
        // Only layers as fast as the top get headroom: beside a 30 fps top sent at 36, a 15 fps
        // layer stays at 15.
        p.maxFramerate = layer.fps < top.fps ? layer.fps : withHeadroom(layer.fps);
        // A 5000 kbit/s top layer gets a minimum of 2000 kbit/s.
        p.minBitrate = isTop ? std::llround(0.4 * double(top.bitrate)) : 0;
        plan.append(p);
    }
    return plan;
}

media::RTCRtpParameters planToParameters(media::RTCRtpParameters parameters, const QList<SenderEncodingPlan> &plan)
{
    for (int i = 0; i < parameters.encodings.size(); ++i) {
        media::RTCRtpEncoding &e = parameters.encodings[i];
        // Encodings past the end of the plan keep their own scale and rates.
        if (i < plan.size()) {
            const SenderEncodingPlan &p = plan[i];
            e.scaleResolutionDownBy = p.scaleDownBy;
            e.maxBitrate = p.maxBitrate;
            e.maxFramerate = p.maxFramerate;
            if (p.minBitrate > 0)
                e.minBitrate = p.minBitrate;
        }
        if (e.ssrc == 0)
            e.ssrc.reset();
        if (e.scalabilityMode && e.scalabilityMode->isEmpty())
            e.scalabilityMode.reset();
        if (e.rid && e.rid->isEmpty())
            e.rid.reset();
        if (e.minBitrate == 0)
            e.minBitrate.reset();
    }
    parameters.degradationPreference = QStringLiteral("maintain-resolution");
    return parameters;
}

std::shared_ptr<ScreenShareSender> senderOf(std::shared_ptr<media::RTCRtpSenderNative> sender)
{
    // Null stays null, so applyScreenShareSenderPlan can recognise a track without a sender and
    // skip it.
    if (!sender)
        return nullptr;
    return std::make_shared<NativeSender>(std::move(sender));
}

QCoro::Task<bool> applyScreenShareSenderPlan(std::shared_ptr<ScreenShareSender> sender, ScreenShareProfile profile,
                                             QSize source)
{
    if (!sender) {
        sayShare(QStringLiteral("[ScreenShare] sender plan skipped: track has no sender"));
        co_return false;
    }
    media::RTCRtpParameters parameters = sender->parameters();
    // Must come before senderPlan, which would raise a count of zero to one and plan for an
    // encoding that is not there.
    if (parameters.encodings.isEmpty()) {
        sayShare(QStringLiteral("[ScreenShare] sender plan skipped: sender has no encodings"));
        co_return false;
    }
    const QList<SenderEncodingPlan> plan = senderPlan(profile, int(parameters.encodings.size()), source);
    // The plan is laid over the parameters just read, so fields it does not touch go back to the
    // sender unchanged.
    parameters = planToParameters(std::move(parameters), plan);
    // The lambda captures by reference; sender and parameters live in this coroutine's frame and
    // so outlast the wait.
    auto set = caught([&] { return sender->setParameters(parameters); });
    const Caught<bool> answer = co_await std::move(set);
    if (answer.failed()) {
        sayShare(QStringLiteral("[ScreenShare] sender plan failed: ") + async::describe(answer.error));
        co_return false;
    }
    // False here means the sender refused the parameters; an exception has already returned above.
    const bool applied = *answer.value;
    const QString line =
        QStringLiteral("[ScreenShare] sender plan applied=%1 source=%2 maintainResolution plan=%3")
            .arg(applied ? QStringLiteral("true") : QStringLiteral("false"), sizeText(source), planText(plan));
    if (screen_share_log_io::screenShareLogEnabled())
        screen_share_log_io::screenShareLog(line);
    else
        sayShare(line);
    co_return applied;
}

} // namespace screen_share
