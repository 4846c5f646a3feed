/*
 * Both the timer and a direct call end in flush(), which runs the latest scheduled action.
 */
#include "core/utils/text/autosave.h"

#include "core/base/clock.h"

Autosave::Autosave(TimerSource &timers, std::chrono::milliseconds delay)
    : m_timers(timers), m_delay(delay), m_context(std::make_unique<QObject>()) {}

Autosave::~Autosave()
{
    if (m_timer)
        m_timer->cancel();
}

void Autosave::schedule(std::function<void()> action)
{
    m_pending = std::move(action);
    if (m_timer)
        m_timer->cancel();
    m_timer = m_timers.start(m_context.get(), m_delay, [this] { flush(); });
}

void Autosave::flush()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    // Moved out and cleared before it runs, so an action that calls schedule() itself keeps its
    // new pending action.
    auto action = std::move(m_pending);
    m_pending = nullptr;
    if (action)
        action();
}
