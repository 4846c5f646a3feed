#pragma once
// What makes a Sparks view move: the caller's timers and clock and whether the desktop asked for
// reduced motion. A view without them, with reduced motion, or hidden draws no frames at all.
// `SparksFrames` runs a view's frames on a FrameTicker while the view shows and wants them.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class Clock;
class FrameTicker;
class TimerSource;

struct SparksMotion
{
    TimerSource *timers = nullptr;
    const Clock *clock = nullptr;
    bool reduced = false;

    bool moves() const { return timers && clock && !reduced; }
};

namespace sparks {

// The period of the shine that glowing Sparks views share.
inline constexpr std::chrono::milliseconds kShinePeriod{4000};

// The standard ease-out cubic curve (0.215, 0.61, 0.355, 1) at x (0..1).
double easeOutCubic(double x);

} // namespace sparks

class SparksFrames : public QObject
{
public:
    // `frame` gets the milliseconds since the previous frame and says whether more are wanted.
    // `interval` is the time between frames the change needs (16 ms: every display frame).
    SparksFrames(QWidget *view, SparksMotion motion, std::function<bool(double ms)> frame,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(16));
    ~SparksFrames() override;

    bool moves() const { return m_motion.moves(); }
    // Frames are wanted again (from the next one on, once the view shows).
    void wake();
    bool running() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QPointer<QWidget> m_view;
    SparksMotion m_motion;
    std::function<bool(double)> m_frame;
    FrameTicker *m_ticker = nullptr;
    bool m_wanted = false;
};
