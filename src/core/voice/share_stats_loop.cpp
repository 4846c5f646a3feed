/*
 * Samples a running share on a repeating timer and turns each reading into metrics, guard checks
 * and a log line. start() resets the state of the share and arms the timer, each firing launches a
 * detached tick(), and take() hands over what the collector gathered. A tick suspends while the
 * room and the capture answer, and the share may end or the loop be destroyed meanwhile. Both
 * start() and stop() therefore raise m_serial, and a tick goes on after an await only if its own
 * copy still matches.
 */
#include "core/voice/share_stats_loop.h"

#include <QScopeGuard>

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
    // The timer callback holds a plain pointer to this loop, so it must not fire after
    // destruction.
    if (m_timer)
        m_timer->cancel();
}

void ShareStatsLoop::start(std::optional<screen_share::PublishedLayer> published, bool audio)
{
    // Raised before the reset below, so a tick still suspended from the earlier share finds itself
    // outdated and leaves the new collector and guards alone.
    ++m_serial;
    m_guards = {};
    m_overloadSteps = 0;
    m_bandwidthSteps = 0;
    m_senderLog = {};
    m_cpu.read(); // primes the meter
    m_metrics.emplace();
    m_metrics->cores = m_cpu.cores();
    m_metrics->audio = audio;
    m_metrics->published = published;
    // The collector shares the guards' step lists, so later steps show up in the metrics by
    // themselves. This has to follow the reset of m_guards, or the collector would hold the
    // previous share's lists.
    m_metrics->overloadSteps = m_guards.overload.steps;
    m_metrics->bandwidthSteps = m_guards.bandwidth.steps;
    m_audio = audio;
    m_gapsRead = false;
    m_audioGuard = {};
    m_audioOut = {};
    m_metrics->audioSteps = m_audioGuard.steps;
    m_running = true;
    // An outdated tick does not clear this flag itself. Left true from the last share, it would
    // make the ticks of the new one skip.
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
    // The next firing is armed without waiting for tick() to finish, so a slow reading can overlap
    // it; m_ticking is what keeps two readings apart.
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
    // What answers after the share it was read for ended goes nowhere.
    const auto current = [&] { return self && serial == m_serial; };
    // Runs on each way out of the coroutine. Say a tick began with serial 3 and stop() and start()
    // have since made it 5: the late tick sees the mismatch and does not clear the flag that now
    // belongs to the new share.
    const auto finished = qScopeGuard([&] {
        if (current())
            m_ticking = false;
    });
    auto reading = caught(room->shareStats());
    const Caught<QList<media::StatsReport>> read = co_await std::move(reading);
    // An outdated, failed or empty reading ends the tick here, before a sample is added or a guard
    // is checked.
    if (!current() || read.error || read.value->isEmpty())
        co_return;
    const QList<media::StatsReport> &reports = *read.value;
    QList<screen_share::ShareLayerStats> layers;
    QList<screen_share::ScreenShareEncoderSample> encoder;
    QList<Json> outbound;
    for (const media::StatsReport &r : reports) {
        // Only the picture's senders pass. A share sent in several layers gives one entry per
        // layer in each of the three lists.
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
    // Marks the list lengths just before the check, which lets takeBackLatestStep() tell a new
    // step from an old one. With 2 steps before and 3 during the check, the last label is the new
    // one.
    m_overloadSteps = m_guards.overload.steps->size();
    m_bandwidthSteps = m_guards.bandwidth.steps->size();
    screen_share::checkScreenShareOverload(m_guardHost, m_guards, layers, encoder,
                                           bwe ? std::optional<double>(double(*bwe)) : std::nullopt, sourceFps);
    if (m_hooks.log)
        m_hooks.log(m_senderLog.next(layers, bwe, encoder, network));

    // soundTick() returns nothing about the share having ended during its own await, so the check
    // is repeated here.
    if (m_audio) {
        auto stepping = soundTick(reports, bwe);
        co_await std::move(stepping);
        if (!current())
            co_return;
    }
    const std::shared_ptr<ShareCapture> capture = m_hooks.capture ? m_hooks.capture() : nullptr;
    if (!capture)
        co_return;
    auto gapsReading = caught(capture->gaps());
    const Caught<std::optional<media::DesktopCaptureGaps>> gaps = co_await std::move(gapsReading);
    // m_metrics needs its own test: take() empties it without raising m_serial.
    if (!current() || gaps.error || !*gaps.value || !m_metrics)
        co_return;
    // The capture counts from its start: the first reading counts from none.
    if (!std::exchange(m_gapsRead, true))
        m_metrics->addGaps(media::DesktopCaptureGaps{});
    m_metrics->addGaps(**gaps.value);
}

QCoro::Task<> ShareStatsLoop::soundTick(QList<media::StatsReport> reports, std::optional<qint64> bweKbps)
{
    // The sound sender's own reports: every report but the picture's senders.
    QList<media::StatsReport> sound;
    for (const media::StatsReport &r : reports)
        if (r.type != QLatin1String("outbound-rtp") || screen_share::statText(r.values, "kind") == QLatin1String("audio"))
            sound << r;
    // The audio summary is fed on every sound tick, even when the guard asks for no change below.
    m_audioOut.add(sound);
    const std::optional<double> bwe = bweKbps ? std::optional<double>(double(*bweKbps)) : std::nullopt;
    const std::optional<int> kbps = m_audioGuard.next(bwe);
    VoiceRoom *room = m_hooks.room ? m_hooks.room() : nullptr;
    if (!kbps || !room)
        co_return;
    const quint64 serial = m_serial;
    QPointer<ShareStatsLoop> self(this);
    auto setting = caught(room->setShareAudioBitrate(*kbps));
    const Caught<bool> set = co_await std::move(setting);
    if (!self || serial != m_serial)
        co_return;
    // An error and a plain false both count as a refusal.
    const bool applied = !set.error && *set.value;
    // Written before refused() undoes the step, so the line still describes the step that was
    // tried.
    m_guardHost.console(screen_share::shareAudioStepLine(m_audioGuard, *bwe, applied));
    // The steps keep only what the sender took.
    if (!applied)
        m_audioGuard.refused();
}

std::function<void()> ShareStatsLoop::takeBackLatestStep() const
{
    std::shared_ptr<QStringList> list;
    // The overload guard is looked at first, so its step is the one returned if both lists have
    // grown.
    if (m_guards.overload.steps->size() > m_overloadSteps)
        list = m_guards.overload.steps;
    else if (m_guards.bandwidth.steps->size() > m_bandwidthSteps)
        list = m_guards.bandwidth.steps;
    if (!list)
        return {};
    // Captures the list and the label but not the loop, so the call stays usable after start() has
    // replaced the guards. It removes nothing once another label has become the last.
    return [list, label = list->last()] {
        if (!list->isEmpty() && list->last() == label)
            list->removeLast();
    };
}

std::optional<Json> ShareStatsLoop::take(std::optional<std::chrono::milliseconds> duration, const QList<Json> &viewers)
{
    // Moved out before the checks, so the collector is gone even when nothing is returned, and a
    // second call yields none.
    std::optional<screen_share::ShareMetricsCollector> collector = std::exchange(m_metrics, std::nullopt);
    if (!collector || !duration || collector->samples() < 1)
        return std::nullopt;
    if (m_audio && m_audioOut.samples() > 0)
        collector->audioOut = m_audioOut.toJson();
    return screen_share::screenShareFeedbackMetrics(collector->toJson(*duration), viewers);
}

} // namespace voice
