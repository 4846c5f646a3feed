/*
 * Keeps a time within one cycle, advances it on each tick and hands it on as a fraction. stop()
 * leaves the time as it is, which is why start() resumes; the owner must call both, as visibility
 * is not looked at here.
 */
#include "features/sparks/sparks_shine.h"

#include <algorithm>
#include <cmath>

#include "core/base/frame_ticker.h"

namespace sparks {

double shinePhase(double ms)
{
    const double cycle = std::fmod(ms, double(kShineCycleMs));
    // fmod keeps the sign, so -1000 ms is lifted to 3000 and gives 0.75; 9000 ms gives 0.25.
    return (cycle < 0 ? cycle + kShineCycleMs : cycle) / kShineCycleMs;
}

} // namespace sparks

SparksShine::SparksShine(TimerSource &timers, const Clock &clock, std::function<void(double)> onPhase, QObject *parent)
    : QObject(parent), m_onPhase(std::move(onPhase))
{
    m_ticker = new FrameTicker(
        timers, clock,
        [this](double dt) {
            // Kept within one cycle, so the phase never loses precision over a long stay.
            m_ms = std::fmod(m_ms + dt * 1000, double(sparks::kShineCycleMs));
            if (m_onPhase)
                m_onPhase(phase());
        },
        this);
    m_ticker->setInterval(kFrame);
}

void SparksShine::start()
{
    m_ticker->start();
}

void SparksShine::stop()
{
    m_ticker->stop();
}

bool SparksShine::running() const
{
    return m_ticker->running();
}

double SparksShine::phase() const
{
    return sparks::shinePhase(m_ms);
}

void SparksShine::setPhase(double phase)
{
    // A phase of 1 stores a full cycle, which phase() reads back as 0.
    m_ms = std::clamp(phase, 0.0, 1.0) * sparks::kShineCycleMs;
}
