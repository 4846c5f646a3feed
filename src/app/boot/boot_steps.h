#pragma once
// The building blocks of the start-up: a time-boxed step, a group of steps run side by side, and
// the watchdog that notices a step that hangs before the first frame.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/boot/boot_trace.h"

class TimerHandle;

// One start-up operation.
using BootOperation = std::function<QCoro::Task<>()>;
// Named operations in the order their names are shown.
using BootStepTable = std::vector<std::pair<QString, BootOperation>>;

// Steps that wait on the desktop or the OS get this long.
constexpr std::chrono::milliseconds kBootStepLimit{10000};

// Runs `operation` for at most 10 s of `timers`: true when it completed; false (with a "[boot] " line) when it
// failed or ran out of time. A late operation is not cancelled; its outcome is ignored. Never
// throws.
QCoro::Task<bool> bootStep(TimerSource &timers, QString name, BootOperation operation);

// Runs every operation at once and completes when all have ended. The trace's label names the
// operations still running; each end prints a "done after" line. Fails with the first failure,
// after all have ended.
QCoro::Task<> bootTogether(BootStepTable steps, BootTrace &trace);

// Looks at the trace every 5 s until the first frame is up and calls back while a step stalls.
class BootWatchdog : public QObject
{
public:
    static constexpr std::chrono::milliseconds kInterval{5000};
    using StallCallback = std::function<void(const QString &label, const QString &line)>;

    BootWatchdog(BootTrace &trace, StallCallback onStall, QObject *parent = nullptr);
    ~BootWatchdog() override;

    void start();
    void stop();
    bool isRunning() const;

private:
    void schedule();
    void tick();

    BootTrace &m_trace;
    StallCallback m_onStall;
    std::shared_ptr<TimerHandle> m_timer;
};

namespace boot_detail {
// Decides the race between a step and its time limit.
class StepRace : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { running, completed, failed, timedOut };
    Outcome outcome = Outcome::running;
    QString error;
    void decide(Outcome o, QString message = {});
Q_SIGNALS:
    void decided();
};
} // namespace boot_detail
