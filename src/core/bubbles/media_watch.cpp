/*
 * Both classes keep a few flags and one deadline, and re-evaluate them on each input. The GIF
 * watch is polled: shown frames move its time stamp, and a tick compares that stamp with the
 * clock. The controls are event-driven: a change of playing, pin or hold goes through restart(),
 * which drops the old timer and then either forces the controls visible or arms a new one.
 */
#include "core/bubbles/media_watch.h"

#include "core/base/clock.h"

namespace bubbles {

bool shouldRestartGif(int restarts, int framesSeen, bool paused, bool isGif, std::chrono::milliseconds sinceLastFrame)
{
    // With ticks every 2 s and the last frame at 0 s, the ticks at 2 and 4 s pass and the one at 6
    // s reloads.
    return isGif && !paused && framesSeen >= 1 && restarts < kGifMaxReloads && sinceLastFrame >= kGifStallAfter;
}

GifStallWatch::GifStallWatch(const Clock &clock, bool isGif, std::function<void()> reload)
    : m_clock(clock), m_isGif(isGif), m_reload(std::move(reload)), m_lastFrameAtMs(m_clock.nowMs())
{}

void GifStallWatch::frameShown(int frameIndex)
{
    m_framesSeen = frameIndex + 1;
    m_lastFrameAtMs = m_clock.nowMs();
}

bool GifStallWatch::tick(bool paused)
{
    const qint64 now = m_clock.nowMs();
    // Time spent in the background never counts as a stall.
    if (paused)
        m_lastFrameAtMs = now;
    const std::chrono::milliseconds since(now - m_lastFrameAtMs);
    if (shouldRestartGif(m_restarts, m_framesSeen, paused, m_isGif, since)) {
        ++m_restarts;
        // Zero frames blocks another reload until the fresh decode has shown one, so a slow load
        // is not taken for a stall.
        m_framesSeen = 0;
        m_lastFrameAtMs = now;
        if (m_reload)
            m_reload();
        return true;
    }
    return isWatching();
}

void GifStallWatch::restart(bool isGif)
{
    m_isGif = isGif;
    m_restarts = 0;
    m_framesSeen = 0;
    m_lastFrameAtMs = m_clock.nowMs();
}

AutoHideState::AutoHideState(TimerSource &timers, std::chrono::milliseconds hideAfter, QObject *parent)
    : QObject(parent), m_timers(timers), m_hideAfter(hideAfter)
{}

AutoHideState::~AutoHideState()
{
    if (m_hideTimer)
        m_hideTimer->cancel();
}

void AutoHideState::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    restart();
}

void AutoHideState::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    restart();
}

void AutoHideState::show()
{
    // Shown before restart(), which arms no timer for hidden controls.
    setVisible(true);
    restart();
}

void AutoHideState::hide()
{
    if (mustShow())
        return;
    if (m_hideTimer)
        m_hideTimer->cancel();
    m_hideTimer.reset();
    setVisible(false);
}

void AutoHideState::handleTap(bool touch)
{
    if (touch && m_visible)
        hide();
    else
        show();
}

void AutoHideState::setHold(const void *token, bool on)
{
    // Holds are a set of tokens: taking one twice counts once, and a single release frees it.
    const bool changed = on ? m_holds.insert(token).second : m_holds.erase(token) > 0;
    if (changed)
        restart();
}

void AutoHideState::restart()
{
    if (m_hideTimer)
        m_hideTimer->cancel();
    m_hideTimer.reset();
    if (mustShow()) {
        setVisible(true);
        return;
    }
    if (!m_visible)
        return;
    m_hideTimer = m_timers.start(this, m_hideAfter, [this] {
        m_hideTimer.reset();
        if (!mustShow())
            setVisible(false);
    });
}

void AutoHideState::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged(visible);
}

} // namespace bubbles
