#pragma once
// The slow shine of glowing Sparks views: a clock that runs through a 4 s cycle again and again
// and hands its phase (0..1, restarting at 0) to its view, which repaints what glows. It ticks at
// a slow sweep's rate and only while its view is on screen.
#include <QObject>

#include <chrono>
#include <functional>

class Clock;
class FrameTicker;
class TimerSource;

namespace sparks {

inline constexpr int kShineCycleMs = 4000;
// The phase of the shine `ms` after it began.
double shinePhase(double ms);

} // namespace sparks

class SparksShine : public QObject
{
public:
    // A slow sweep needs no more than 30 frames a second.
    static constexpr std::chrono::milliseconds kFrame{33};

    SparksShine(TimerSource &timers, const Clock &clock, std::function<void(double phase)> onPhase,
                QObject *parent = nullptr);

    // Goes on from the phase it stopped at.
    void start();
    void stop();
    bool running() const;
    double phase() const;
    // Goes on from `phase` (0..1).
    void setPhase(double phase);

private:
    FrameTicker *m_ticker;
    std::function<void(double)> m_onPhase;
    double m_ms = 0;
};
