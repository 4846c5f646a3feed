/*
 * Chains one-shot timers into a repeating frame callback: each frame measures the time passed,
 * arms its successor and then reports.
 */
#include "core/base/frame_ticker.h"

#include <algorithm>

#include "core/base/clock.h"

FrameTicker::FrameTicker(TimerSource &timers, const Clock &clock, std::function<void(double)> onFrame, QObject *parent)
    : QObject(parent), m_timers(timers), m_clock(clock), m_onFrame(std::move(onFrame))
{}

FrameTicker::~FrameTicker()
{
    stop();
}

void FrameTicker::start()
{
    if (m_timer)
        return;
    m_lastMs = m_clock.nowMs();
    arm();
}

void FrameTicker::stop()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void FrameTicker::arm()
{
    m_timer = m_timers.start(this, m_interval, [this] { frame(); });
}

void FrameTicker::frame()
{
    const qint64 now = m_clock.nowMs();
    const double dt = std::clamp(double(now - m_lastMs) / 1000.0, 0.0, kMaxStep);
    m_lastMs = now;
    // Armed before the callback, so that a stop() inside it cancels the next frame; arming
    // afterwards would undo that stop.
    arm();
    if (m_onFrame)
        m_onFrame(dt); // may stop the ticker
}
