/*
 * Polls the receive counters of the remote audio tracks and runs a recovery when they show that
 * playout or the media path is dead. Each timer tick arms the next one and starts a poll, which
 * feeds the same samples to both detectors and hands a hit to recoverPlayout(). The detectors
 * compare against the previous poll, so they are reset when the polls are interrupted and when a
 * recovery begins. After a wait the room and this object are checked again, because either may
 * have gone meanwhile. Starting blocked playback is a separate path that does not touch the
 * detectors.
 */
#include "core/voice/playout_watch.h"

#include <exception>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace voice {

bool PlayoutStallDetector::next(const PlayoutSamples &samples)
{
    int receiving = 0;
    int playing = 0;
    for (auto it = samples.constBegin(); it != samples.constEnd(); ++it) {
        const auto before = m_last.constFind(it.key());
        if (before == m_last.constEnd())
            continue;
        // Going from 100 to 150 packets while the samples stay at 48000 counts the track as
        // receiving but not as playing. A track's first poll has nothing to compare with and is
        // passed over above.
        const qint64 packets = it->packetsReceived - before->packetsReceived;
        const qint64 played = it->totalSamplesReceived - before->totalSamplesReceived;
        // A counter that went back belongs to a receiver that started again.
        if (packets < 0 || played < 0 || packets < kMinPackets)
            continue;
        ++receiving;
        if (played > 0)
            ++playing;
    }
    // Stored before the returns below, so the next differences span one poll and tracks that left
    // are forgotten. A poll without a receiving track then leaves the stall count as it is.
    m_last = samples;
    if (receiving == 0)
        return false;
    if (playing > 0) {
        m_stalls = 0;
        return false;
    }
    ++m_stalls;
    // Stays true on further stalled polls until reset().
    return m_stalls >= kStallPolls;
}

void PlayoutStallDetector::reset()
{
    m_last.clear();
    m_stalls = 0;
}

std::optional<QString> PacketGapDetector::next(const PlayoutSamples &samples, qint64 nowMs)
{
    std::optional<QString> stopped;
    QHash<QString, Seen> seen;
    for (auto it = samples.constBegin(); it != samples.constEnd(); ++it) {
        // quietSince starts empty, so a new packet or a pause in speaking ends the quiet spell.
        // The spell dates from the first poll without new packets: quiet polls at 2, 4, 6 and 8 s
        // report the track at 8 s, when 6 s have passed.
        Seen now{it->packetsReceived, std::nullopt};
        const auto before = m_seen.constFind(it.key());
        // Only a track seen receiving before, still marked speaking, with no new packet counts;
        // a counter that went back belongs to a receiver that started again.
        if (before != m_seen.constEnd() && it->speaking && it->packetsReceived == before->packets &&
            before->packets > 0)
            now.quietSince = before->quietSince.value_or(nowMs);
        if (now.quietSince && nowMs - *now.quietSince >= std::chrono::milliseconds(kSilentFor).count() && !stopped)
            stopped = it.key();
        seen.insert(it.key(), now);
    }
    m_seen = std::move(seen);
    return stopped;
}

void PacketGapDetector::reset()
{
    m_seen.clear();
}

PlayoutWatch::PlayoutWatch(PlayoutHost &host, TimerSource &timers, const Clock &clock, QObject *parent)
    : QObject(parent), m_host(host), m_timers(timers), m_clock(clock)
{}

PlayoutWatch::~PlayoutWatch()
{
    if (m_timer)
        m_timer->cancel();
}

void PlayoutWatch::start()
{
    // Ends any earlier chain of ticks, so that two never run side by side.
    stop();
    schedule();
}

void PlayoutWatch::stop()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_detector.reset();
    m_gaps.reset();
}

void PlayoutWatch::schedule()
{
    m_timer = m_timers.start(this, kPollInterval, [this] {
        // Armed before the poll, so a slow or failing poll does not break the chain of ticks.
        schedule();
        async::detach(this, poll(), "voice playout poll");
    });
}

QCoro::Task<> PlayoutWatch::poll()
{
    // A poll can outlast the interval while its recovery runs; the ticks in that time do nothing.
    if (m_polling)
        co_return;
    const quint64 room = m_host.room();
    if (room == 0 || !m_host.connected() || m_host.deafened()) {
        m_detector.reset();
        m_gaps.reset();
        co_return;
    }
    async::OwnerGuard guard(this);
    m_polling = true;
    try {
        auto collect = m_host.collectSamples();
        const PlayoutSamples samples = co_await std::move(collect);
        if (!guard)
            co_return;
        // The room may have changed during the wait, and counters of the former one must not reach
        // the detectors.
        const bool notPlaying = m_host.room() == room && m_detector.next(samples);
        const std::optional<QString> stopped =
            m_host.room() == room ? m_gaps.next(samples, m_clock.nowMs()) : std::nullopt;
        if (stopped)
            qCWarning(lcVoice).noquote() << "[VOICE] no packets on" << *stopped << "while its member speaks";
        if (stopped || notPlaying) {
            auto recover = recoverPlayout(room, int(samples.size()), stopped.has_value());
            co_await std::move(recover);
            if (!guard)
                co_return;
        }
    } catch (const std::exception &e) {
        // With the guard down the object is gone, so not even m_polling may be written.
        if (!guard)
            co_return;
        qCWarning(lcVoice).noquote() << "[VOICE] playout watch poll failed:" << e.what();
    }
    m_polling = false;
}

QCoro::Task<> PlayoutWatch::recoverPlayout(quint64 room, int trackCount, bool packetsStopped)
{
    async::OwnerGuard guard(this);
    const qint64 now = m_clock.nowMs();
    // A refused attempt returns before the detectors are reset, so the next poll can raise the
    // same stall again.
    if (m_lastRecoveryAt && now - *m_lastRecoveryAt < std::chrono::milliseconds(kRecoveryGap).count())
        co_return;
    // The window runs from the last recovery of either kind: after a reselection at 0 s and a
    // rejoin at 60 s, a stall at 150 s still finds the flag set and rejoins.
    if (!m_lastRecoveryAt || now - *m_lastRecoveryAt > std::chrono::milliseconds(kReselectWindow).count())
        m_outputReselected = false;
    if (m_recoveries >= kMaxRecoveries)
        co_return;
    // Counted before the waits below, so a failed attempt is used up too.
    ++m_recoveries;
    m_lastRecoveryAt = now;
    m_detector.reset();
    m_gaps.reset();

    const QString output = m_host.outputDeviceId();
    bool found = false;
    if (!packetsStopped && !m_outputReselected && !output.isEmpty()) {
        try {
            auto present = m_host.audioOutputPresent(output);
            found = co_await std::move(present);
        } catch (const std::exception &) {
            // An output that cannot be checked counts as absent, which leads to the rejoin.
            found = false;
        }
        if (!guard)
            co_return;
    }
    const QString step = found ? QStringLiteral("reselect_output") : QStringLiteral("rejoin");
    qCWarning(lcVoice).noquote() << QStringLiteral("[VOICE] playout stalled (%1 tracks, %2): %3")
                                        .arg(trackCount)
                                        .arg(packetsStopped ? QStringLiteral("packets stopped")
                                                            : QStringLiteral("receiving, none playing"))
                                        .arg(step);
    const bool chosen = !m_host.outputFollowsDefault() && !output.isEmpty();
    m_host.capture(QStringLiteral("voice_playout_stalled"),
                   Json{{"step", step.toStdString()},
                        {"cause", packetsStopped ? "no_packets" : "not_playing"},
                        {"tracks", trackCount},
                        {"attempt", m_recoveries},
                        {"output", chosen ? "chosen" : "default"}});
    m_host.showNotice(QStringLiteral("voice_playout_restarted"));
    if (!found) {
        // Asked after the device query, during which the user may have left or changed rooms.
        if (m_host.hasTarget() && m_host.room() == room && !m_host.leaving()) {
            auto rejoin = m_host.startAutoRejoin();
            co_await std::move(rejoin);
        }
        co_return;
    }
    // Set before the wait, so a selection that throws is used up as well.
    m_outputReselected = true;
    try {
        auto select = m_host.selectAudioOutput(output);
        co_await std::move(select);
    } catch (const std::exception &) {
        // the next stall rejoins
    }
}

QCoro::Task<> PlayoutWatch::resumeAudioPlayback()
{
    async::OwnerGuard guard(this);
    if (m_host.room() == 0)
        co_return;
    try {
        auto start = m_host.startAudio();
        co_await std::move(start);
    } catch (const std::exception &e) {
        if (guard)
            qCWarning(lcVoice).noquote() << "[VoiceMixin] startAudio failed:" << e.what();
    }
    // The room's own answer decides, whether or not startAudio() threw.
    if (guard)
        m_host.setAudioPlaybackBlocked(!m_host.canPlaybackAudio());
}

QCoro::Task<> PlayoutWatch::recoverAudioPlaybackAfterResume()
{
    async::OwnerGuard guard(this);
    // Unlike the banner's tap, this leaves the blocked flag untouched while playback already
    // works.
    if (m_host.room() == 0 || m_host.canPlaybackAudio())
        co_return;
    try {
        auto start = m_host.startAudio();
        co_await std::move(start);
    } catch (const std::exception &) {
        // the banner stays and the user can tap it
    }
    if (guard)
        m_host.setAudioPlaybackBlocked(!m_host.canPlaybackAudio());
}

} // namespace voice
