#pragma once
// A debounced save: each schedule() replaces the pending action and restarts the delay; the
// action runs once the delay passes without a new schedule(), or at once on flush(). Screens call
// flush() when they close so the last edit is saved. Timers come from the TimerSource given (the
// context's, which outlives it).
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class TimerHandle;
class TimerSource;

class Autosave
{
public:
    Autosave(TimerSource &timers, std::chrono::milliseconds delay);
    // Drops a pending action without running it.
    ~Autosave();
    Autosave(const Autosave &) = delete;
    Autosave &operator=(const Autosave &) = delete;

    std::chrono::milliseconds delay() const { return m_delay; }
    bool isArmed() const { return bool(m_pending); }

    void schedule(std::function<void()> action);
    // Cancels the timer, forgets it and the pending action, then runs that action if there was one.
    void flush();

private:
    TimerSource &m_timers;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<QObject> m_context; // timers die with it
    std::shared_ptr<TimerHandle> m_timer;
    std::function<void()> m_pending;
};
