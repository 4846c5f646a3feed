#pragma once
// Notices that the computer slept: a 5 s tick that comes 30 s or more after the previous one.
#include <QObject>

#include <chrono>
#include <memory>

#include "core/base/reactive.h"

class Clock;
class TimerHandle;
class TimerSource;

namespace media {

class WakeDetector : public QObject
{
public:
    static constexpr std::chrono::milliseconds kInterval{5000};
    static constexpr std::chrono::milliseconds kThreshold{30000};

    // Ticks on `timers` and measures with `clock` (neither owned; both outlive the detector).
    WakeDetector(TimerSource &timers, const Clock &clock) : m_timers(timers), m_clock(clock) {}
    ~WakeDetector() override;

    void start();
    // Cancels the timer and forgets the last tick, so no gap is measured across a stop.
    void stop();
    // Stops for good; no wake-up is reported after it.
    void dispose();
    bool isRunning() const { return bool(m_timer); }

    // The measured gap of each wake-up.
    reactive::Broadcast<std::chrono::milliseconds> &onWake() { return m_onWake; }

private:
    void schedule();
    void tick();

    TimerSource &m_timers;
    const Clock &m_clock;
    reactive::Broadcast<std::chrono::milliseconds> m_onWake;
    std::shared_ptr<TimerHandle> m_timer;
    std::optional<qint64> m_lastTickMs;
    bool m_disposed = false;
};

} // namespace media
