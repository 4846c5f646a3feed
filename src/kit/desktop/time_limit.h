#pragma once
// Waiting for a task at most a given time, on a TimerSource handed in (so tests drive the limit).
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>

class TimerSource;

namespace desktop {

enum class LimitOutcome { completed, failed, timedOut };

struct LimitResult
{
    LimitOutcome outcome;
    std::exception_ptr error; // set when failed
};

// Waits for `task` until it ends or `limit` has passed on `timers` (which outlive the wait). The
// task is not cancelled at the limit: it runs on and its result is dropped. Never throws.
QCoro::Task<LimitResult> runWithLimit(QCoro::Task<> task, std::chrono::milliseconds limit, TimerSource &timers);

} // namespace desktop
