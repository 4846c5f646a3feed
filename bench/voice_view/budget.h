#pragma once
// What the voice room views cost as the program runs them: a view shown in a window of its own,
// its frames made by its own clock for a few seconds, the processor time of every thread
// (getrusage) per second of wall time as a share of one core, the frames drawn, and the worst
// frame's wall time (the window's update request: every widget painted and the picture handed on).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "../support/figure.h"
#include "../support/stopwatch.h"

namespace benchsupport {

// The window a view is shown in; it times each frame.
class FrameHost : public QWidget
{
public:
    FrameHost()
    {
        setLayout(new QVBoxLayout);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    void hold(QWidget *view) { layout()->addWidget(view); }
    int frames = 0;
    double worstMs = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::UpdateRequest)
            return QWidget::event(e);
        Stopwatch frame;
        frame.start();
        const bool done = QWidget::event(e);
        ++frames;
        worstMs = std::max(worstMs, frame.wallMs());
        return done;
    }
};

inline double processCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Budget
{
    double seconds = 0;
    double coreShare = 0; // processor time of all threads per second of wall time
    int frames = 0;
    double worstMs = 0;
};

// Runs the event loop for `seconds` after `warm` seconds (see below for a negative one), with
// `each` called every 10 ms.
inline Budget measureBudget(FrameHost &host, double warm, double seconds, const std::function<void()> &each = {})
{
    QTimer tick;
    if (each) {
        QObject::connect(&tick, &QTimer::timeout, &host, each);
        tick.start(10);
    }
    const auto wait = [](double s) {
        QEventLoop loop;
        QTimer::singleShot(int(s * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(std::max(0.0, warm));
    // A negative `warm`: until a second passes without a frame (a settling picture), at most
    // -warm seconds more.
    for (double waited = 0; warm < 0 && waited < -warm; waited += 1) {
        const int before = host.frames;
        wait(1);
        if (host.frames == before)
            break;
    }
    host.frames = 0;
    host.worstMs = 0;
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    wait(seconds);
    Budget b;
    b.seconds = wall.nsecsElapsed() / 1e9;
    b.coreShare = (processCpuSeconds() - cpu0) / b.seconds;
    b.frames = host.frames;
    b.worstMs = host.worstMs;
    return b;
}

inline void printBudget(const char *what, const Budget &b)
{
    std::printf("%-40s %5.1f %% of a core  %4d frames in %.1f s (%.0f a second)  worst frame %6.2f ms\n", what,
                100 * b.coreShare, b.frames, b.seconds, b.frames / b.seconds, b.worstMs);
    std::fflush(stdout);
}

// Both views' targets, one line each ("ok" or "MISSED"): 8 speaking members at most 8 % of a
// core, 25 at most 15 % with no frame over 16 ms, no frame from a silent room nor from the
// hidden view (`hiddenWhat` names it). Whether every one held.
inline bool budgetHeld(const Budget &eight, const Budget &many, const Budget &silent, const Budget &hidden,
                       const char *hiddenWhat)
{
    bool ok = true;
    const auto check = [&](const char *what, bool pass) {
        std::printf("%-40s %s\n", what, pass ? "ok" : "MISSED");
        ok = ok && pass;
    };
    check("8 members: at most 8 % of a core", eight.coreShare <= 0.08);
    check("25 members: at most 15 % of a core", many.coreShare <= 0.15);
    check("25 members: worst frame within 16 ms", many.worstMs <= 16);
    check("silent room: no frame", silent.frames == 0);
    check(hiddenWhat, hidden.frames == 0);
    figure("speaking_8_core_share", 100 * eight.coreShare, "%", "<=8");
    figure("speaking_25_core_share", 100 * many.coreShare, "%", "<=15");
    figure("speaking_25_worst_frame", many.worstMs, "ms", "<=16");
    figure("silent_room_frames", silent.frames, "frames", "=0");
    figure("hidden_view_frames", hidden.frames, "frames", "=0");
    return ok;
}

} // namespace benchsupport
