#include "core/voice/share_stats_loop.h"

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/screen_share/stat_values.h"
#include "core/voice/voice_room.h"

namespace voice {

ShareStatsLoop::ShareStatsLoop(TimerSource &timers, screen_share::ShareGuardHost &guards, Hooks hooks,
                               QObject *parent)
    : QObject(parent), m_timers(timers), m_guardHost(guards), m_hooks(std::move(hooks))
{}

ShareStatsLoop::~ShareStatsLoop()
{
    if (m_timer)
        m_timer->cancel();
}

void ShareStatsLoop::start(std::optional<screen_share::PublishedLayer> published, bool audio)
{
    ++m_serial;
    m_guards = {};
    m_senderLog = {};
    m_cpu.read(); // primes the meter
    m_metrics.emplace();
    m_metrics->cores = m_cpu.cores();
    m_metrics->audio = audio;
    m_metrics->published = published;
    m_metrics->overloadSteps = m_guards.overload.steps;
    m_metrics->bandwidthSteps = m_guards.bandwidth.steps;
    m_running = true;
    m_ticking = false;
    schedule();
}

void ShareStatsLoop::stop()
{
    m_running = false;
    ++m_serial;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void ShareStatsLoop::schedule()
{
    if (!m_running)
        return;
    m_timer = m_timers.start(this, kEvery, [this] {
        async::detach(this, tick(), "share statistics");
        schedule();
    });
}

QCoro::Task<> ShareStatsLoop::tick()
{
    VoiceRoom *room = m_hooks.room ? m_hooks.room() : nullptr;
    // A tick skips while the last one still reads.
    if (!m_running || m_ticking || !room)
        co_return;
    m_ticking = true;
    const quint64 serial = m_serial;
    QPointer<ShareStatsLoop> self(this);
    auto reading = caught(room->shareStats());
    const Caught<QList<media::StatsReport>> read = co_await std::move(reading);
    if (!self || serial != m_serial)
        co_return;
    m_ticking = false;
    if (read.error || read.value->isEmpty())
        co_return;
    const QList<media::StatsReport> &reports = *read.value;
    QList<screen_share::ShareLayerStats> layers;
    QList<screen_share::ScreenShareEncoderSample> encoder;
    QList<Json> outbound;
    for (const media::StatsReport &r : reports) {
        if (r.type != QLatin1String("outbound-rtp") || screen_share::statText(r.values, "kind") == QLatin1String("audio"))
            continue;
        layers << screen_share::ShareLayerStats::fromReportValues(r.values);
        encoder << screen_share::ScreenShareEncoderSample::fromReportValues(r.values);
        outbound << r.values;
    }
    const QList<Json> pairs = screen_share::reportValues(reports, QStringLiteral("candidate-pair"));
    const screen_share::ScreenShareNetworkSample network = screen_share::ScreenShareNetworkSample::fromReportValues(
        pairs, outbound, screen_share::reportValues(reports, QStringLiteral("remote-inbound-rtp")));
    const std::optional<qint64> bwe = screen_share::screenShareBweKbps(pairs);
    const std::optional<double> sourceFps = screen_share::screenShareSourceFps(reports);
    if (m_metrics)
        m_metrics->add(layers, encoder, bwe, network, screen_share::screenShareRoute(reports), sourceFps, m_cpu.read());
    screen_share::checkScreenShareOverload(m_guardHost, m_guards, layers, encoder,
                                           bwe ? std::optional<double>(double(*bwe)) : std::nullopt, sourceFps);
    if (m_hooks.log)
        m_hooks.log(m_senderLog.next(layers, bwe, encoder, network));
}

std::optional<Json> ShareStatsLoop::take(std::optional<std::chrono::milliseconds> duration, const QList<Json> &viewers)
{
    std::optional<screen_share::ShareMetricsCollector> collector = std::exchange(m_metrics, std::nullopt);
    if (!collector || !duration || collector->samples() < 1)
        return std::nullopt;
    return screen_share::screenShareFeedbackMetrics(collector->toJson(*duration), viewers);
}

} // namespace voice
