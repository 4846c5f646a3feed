#pragma once
// Logs stalls of the UI thread: a 50 ms tick that comes 100 ms or more late means the thread was
// busy. Runs for the life of the process once started.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class TimerHandle;
class TimerSource;

namespace media {

class UiStallLog : public QObject
{
public:
    static constexpr std::chrono::milliseconds kInterval{50};
    static constexpr std::chrono::milliseconds kThreshold{100};

    using Sink = std::function<void(const QString &line)>;
    // Milliseconds of a monotonic stopwatch.
    using Stopwatch = std::function<qint64()>;

    // `sink` receives each line (the screen-share log when the shell wires it; the debug log
    // otherwise); `stopwatch` replaces the monotonic clock in tests. Ticks on `timers` (not owned;
    // it outlives the log).
    explicit UiStallLog(TimerSource &timers, Sink sink = {}, Stopwatch stopwatch = {});
    ~UiStallLog() override;

    void start();

private:
    void schedule();
    void tick();

    TimerSource &m_timers;
    Sink m_sink;
    Stopwatch m_stopwatch;
    std::shared_ptr<TimerHandle> m_timer;
    qint64 m_lastTickMs = 0;
    bool m_started = false;
};

} // namespace media
