#pragma once
// One callback per display frame while running: a timer of the given TimerSource every 16 ms
// (or the interval set: a view that needs fewer frames asks for them), handed the seconds since the previous frame
// (since start() for the first) as the Clock tells them, clamped to 0 ... 0.05 so a stalled frame never makes an
// animation jump.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class TimerHandle;
class TimerSource;

class FrameTicker : public QObject
{
public:
    static constexpr std::chrono::milliseconds kFrame{16};
    static constexpr double kMaxStep = 0.05;

    FrameTicker(TimerSource &timers, const Clock &clock, std::function<void(double dt)> onFrame,
                QObject *parent = nullptr);
    ~FrameTicker() override;

    // Starts (or restarts) counting from now; nothing when running.
    void start();
    void stop();
    bool running() const { return bool(m_timer); }
    // The time between frames from the next one on (kFrame unless set).
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    std::chrono::milliseconds interval() const { return m_interval; }

private:
    void arm();
    void frame();

    TimerSource &m_timers;
    const Clock &m_clock;
    std::function<void(double)> m_onFrame;
    std::shared_ptr<TimerHandle> m_timer;
    qint64 m_lastMs = 0;
    std::chrono::milliseconds m_interval = kFrame;
};
