/*
 * Starts a new timer from each tick and compares clock readings between ticks; a gap far longer
 * than the interval is reported as a wake-up.
 */
#include "core/utils/media/wake_detector.h"

#include "core/base/clock.h"

namespace media {

WakeDetector::~WakeDetector()
{
    stop();
}

void WakeDetector::start()
{
    if (m_timer || m_disposed)
        return;
    m_lastTickMs = m_clock.nowMs();
    schedule();
}

void WakeDetector::stop()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_lastTickMs.reset();
}

void WakeDetector::dispose()
{
    stop();
    m_disposed = true;
}

void WakeDetector::schedule()
{
    m_timer = m_timers.start(this, kInterval, [this] { tick(); });
}

void WakeDetector::tick()
{
    const qint64 now = m_clock.nowMs();
    // A tick 29,999 ms after the last one merely counts as late; from 30,000 ms the whole gap is
    // broadcast.
    if (m_lastTickMs && now - *m_lastTickMs >= kThreshold.count())
        m_onWake.add(std::chrono::milliseconds(now - *m_lastTickMs));
    m_lastTickMs = now;
    schedule();
}

} // namespace media
