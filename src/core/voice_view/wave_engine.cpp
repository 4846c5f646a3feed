/*
 * Steps the members' levels, pitches and start positions from a frame ticker while anything moves,
 * and from a slow poll once all is still. setRoom and setActive bring in state and lead to wake;
 * tick reads the taps, calls place, asks for repaints and ends in sleep when nothing is left to
 * show, and pollIdle goes back to wake. wake cancels the poll and sleep stops the ticker, so one
 * drives at a time. m_members owns the members, while m_byIdentity and m_list hold plain pointers
 * that syncMembers keeps in step.
 */
#include "core/voice_view/wave_engine.h"

#include <algorithm>
#include <cmath>

#include "core/base/clock.h"

namespace voice_wave {

double serverLevel(const WaveParticipant &p)
{
    const bool speaking = p.speaking || p.audioLevel > 0.01;
    if (!p.pttForced && !speaking)
        return 0;
    // A speaking member reported at 0.05 gets 0.35, at 0.2 gets 0.6, and from about 0.33 up gets
    // 1.
    return std::clamp(3 * p.audioLevel, 0.35, 1.0);
}

VoiceWaveEngine::VoiceWaveEngine(voice_levels::VoiceLevelTaps &taps, TimerSource &timers, const Clock &clock,
                                 WavePlacementHost &host, QObject *parent)
    : QObject(parent), m_taps(taps), m_timers(timers), m_host(host),
      m_ticker(timers, clock, [this](double dt) { tick(dt); })
{}

// Both callbacks capture this, so they are stopped before the members are destroyed.
VoiceWaveEngine::~VoiceWaveEngine()
{
    m_ticker.stop();
    if (m_poll)
        m_poll->cancel();
}

VoiceWaveMember *VoiceWaveEngine::member(const QString &identity) const
{
    return m_byIdentity.value(identity);
}

void VoiceWaveEngine::setRoom(QList<WaveParticipant> participants, QSet<QString> silenced,
                              QList<voice_levels::TapTrack> tracks)
{
    m_participants = std::move(participants);
    m_silenced = std::move(silenced);
    m_tracks = std::move(tracks);
    syncMembers();
    wake();
}

// Marks every member absent, marks or makes the listed ones, then sweeps the rest. A member who
// stays keeps its object and so its followers and weights; an identity listed twice shares one
// member.
void VoiceWaveEngine::syncMembers()
{
    const std::size_t before = m_members.size();
    for (auto &m : m_members)
        m->present = false;
    for (const WaveParticipant &p : m_participants) {
        VoiceWaveMember *m = m_byIdentity.value(p.identity);
        if (!m) {
            m_members.push_back(std::make_unique<VoiceWaveMember>(p.identity));
            m = m_members.back().get();
            m_byIdentity.insert(p.identity, m);
        }
        m->present = true;
    }
    for (auto it = m_members.begin(); it != m_members.end();) {
        if ((*it)->present) {
            ++it;
            continue;
        }
        // Before the erase, which destroys the member and the identity used as the key here.
        m_byIdentity.remove((*it)->identity);
        it = m_members.erase(it);
    }
    if (m_members.size() != before)
        m_wasActive = true;
    // Rebuilt each time, which drops pointers to erased members and undoes the painter's sorting.
    m_list.clear();
    for (auto &m : m_members)
        m_list.push_back(m.get());
    m_taps.sync(m_tracks);
}

void VoiceWaveEngine::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        wake();
        return;
    }
    m_ticker.stop();
    if (m_poll)
        m_poll->cancel();
    m_poll.reset();
}

void VoiceWaveEngine::wake()
{
    if (m_poll)
        m_poll->cancel();
    m_poll.reset();
    if (!m_active || m_ticker.running())
        return;
    // Makes the first tick paint and stay awake; without it a silent first frame would go straight
    // back to sleep unpainted.
    m_wasActive = true;
    m_ticker.start();
}

void VoiceWaveEngine::sleep()
{
    if (m_ticker.running())
        m_ticker.stop();
    if (!m_poll)
        armPoll();
}

void VoiceWaveEngine::armPoll()
{
    m_poll = m_timers.start(this, kIdlePoll, [this] {
        // Re-armed before the check, so that a wake from pollIdle cancels the new timer. The other
        // way round, the poll would start again beside the ticker.
        armPoll();
        pollIdle();
    });
}

void VoiceWaveEngine::repaint()
{
    ++m_repaints;
    if (onRepaint)
        onRepaint();
}

void VoiceWaveEngine::tick(double dt)
{
    dt = std::clamp(dt, 0.0, FrameTicker::kMaxStep);
    m_syncClock += dt;
    if (m_syncClock > kSyncEvery) {
        m_syncClock = 0;
        m_taps.sync(m_tracks);
    }
    bool activeNow = false;
    bool legend = false;
    int loudCount = 0;
    for (const WaveParticipant &p : m_participants) {
        VoiceWaveMember *m = m_byIdentity.value(p.identity);
        if (!m)
            continue;
        const bool quiet = m_silenced.contains(p.identity);
        double level = 0;
        std::optional<double> pitch;
        if (!quiet) {
            // -1 stands for "the taps have no level", which differs from a tapped level of 0: only
            // the former falls back to the room's signal.
            level = m_taps.levelOf(p.identity, dt).value_or(-1);
            if (level < 0)
                level = serverLevel(p);
            pitch = m_taps.pitchOf(p.identity);
        }
        m->advance(pitch, quiet, level, dt);
        activeNow = activeNow || m->level() > 0;
        const bool loud = m->level() > kLoudLevel;
        loudCount += loud ? 1 : 0;
        if (loud != m->loud) {
            m->loud = loud;
            legend = true;
        }
    }
    // Called on its own rather than behind activeNow ||, which would skip placement while somebody
    // is heard.
    if (place(dt))
        activeNow = true;
    m_ticker.setInterval(loudCount > kFullRateMembers ? kHalfRateFrame : FrameTicker::kFrame);
    if (activeNow || m_wasActive || legend)
        repaint();
    // Worked out before m_wasActive is overwritten; afterwards the first quiet frame would already
    // stop the ticker.
    const bool sleepNow = !activeNow && !m_wasActive && !legend;
    m_wasActive = activeNow;
    if (legend && onLegendChanged)
        onLegendChanged();
    if (sleepNow)
        sleep();
}

bool VoiceWaveEngine::place(double dt)
{
    if (!m_host.visibleArea(m_area))
        return false;
    bool changed = !m_area.same(m_lastArea);
    m_lastArea.copy(m_area);
    // The share of the distance left after dt, so the pace doesn't depend on the frame rate: a 16
    // ms step leaves about 87 %.
    const double ease = std::exp(-kPlaceRate * dt);
    const bool rtl = m_host.rightToLeft();
    const auto settle = [](double weight, double target, double ease) {
        const double next = target + (weight - target) * ease;
        // Snaps to the target once close. Easing alone would keep reporting changes and hold the
        // ticker awake; from 1 to 0 it now ends after about 0.7 s.
        return std::abs(next - target) < 0.002 ? target : next;
    };
    for (auto &owned : m_members) {
        VoiceWaveMember &m = *owned;
        bool usable = m_host.probeOrigin(m.identity, m_scratch);
        // Two pixels of overlap are allowed: with the area starting at 300, an avatar ending at
        // 302 still counts as outside.
        if (usable)
            usable = rtl ? m_scratch.left >= m_area.right - 2 : m_scratch.right <= m_area.left + 2;
        if (usable) {
            if (!m_scratch.same(m.originRect))
                changed = true;
            // Copied only while usable, so the wave eases away from the last good rectangle.
            m.originRect.copy(m_scratch);
        }
        bool anchored = false;
        if (!usable && m_host.probeAnchor(m.identity, m_scratch)) {
            if (!m_scratch.same(m.anchorRect))
                changed = true;
            m.anchorRect.copy(m_scratch);
            anchored = true;
        }
        const double originTarget = usable ? 1 : 0;
        const double anchorTarget = anchored ? 1 : 0;
        if (!m.placed) {
            m.placed = true;
            m.originWeight = originTarget;
            m.anchorWeight = anchorTarget;
            changed = true;
            continue;
        }
        const double origin = settle(m.originWeight, originTarget, ease);
        const double anchor = settle(m.anchorWeight, anchorTarget, ease);
        if (origin != m.originWeight || anchor != m.anchorWeight)
            changed = true;
        m.originWeight = origin;
        m.anchorWeight = anchor;
    }
    return changed;
}

void VoiceWaveEngine::pollIdle()
{
    if (!m_active)
        return;
    // The poll's interval in seconds, here and below; it has to follow kIdlePoll.
    m_syncClock += 0.1;
    if (m_syncClock > kSyncEvery) {
        m_syncClock = 0;
        m_taps.sync(m_tracks);
    }
    for (const WaveParticipant &p : m_participants) {
        if (!m_byIdentity.contains(p.identity) || m_silenced.contains(p.identity))
            continue;
        const double level = m_taps.levelOf(p.identity, 0.1).value_or(-1);
        if ((level < 0 ? serverLevel(p) : level) > 0) {
            wake();
            return;
        }
    }
    // place has already stored the new rectangles, so the next tick may see no move; the flag set
    // by wake still gets it painted.
    if (place(0.1))
        wake();
}

} // namespace voice_wave
