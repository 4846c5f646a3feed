/*
 * Runs start-up operations as coroutines and reports how they ended. A single step races its
 * operation against a timer through a shared StepRace, where the first result wins; a group counts
 * down in a shared Together and wakes its caller when the last operation ends. Both states are
 * held by shared_ptr, so an operation still running keeps its own state alive. The watchdog is
 * separate: it polls the trace with a timer that it re-arms on each tick.
 */
#include "app/boot/boot_steps.h"

#include <qcoro/qcorosignal.h>

#include <exception>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log_safe.h"

using boot_detail::StepRace;

// The first call wins. If the limit strikes at 10 s and the operation fails at 12 s, the second
// call returns early and the outcome stays timedOut. The fields are set before the signal because
// the waiting coroutine reads them once it resumes.
void StepRace::decide(Outcome o, QString message)
{
    if (outcome != Outcome::running)
        return;
    outcome = o;
    error = std::move(message);
    Q_EMIT decided();
}

namespace {

// Takes the race by value, so an operation that outlives bootStep still has a valid object to
// report to. An empty operation counts as completed.
QCoro::Task<> runRaced(std::shared_ptr<StepRace> race, BootOperation operation)
{
    std::exception_ptr failure;
    if (operation) {
        auto task = caught(std::move(operation));
        const Caught<void> ran = co_await std::move(task);
        failure = ran.error;
    }
    if (failure)
        race->decide(StepRace::Outcome::failed, async::describe(failure));
    else
        race->decide(StepRace::Outcome::completed);
}

struct Together
{
    async::CompletionSignal allEnded;
    QStringList remaining;
    int running = 0;
    std::exception_ptr firstFailure;
    qint64 startedMs = 0;
};

QCoro::Task<> runTogether(std::shared_ptr<Together> state, BootTrace *trace, QString name, BootOperation operation)
{
    std::exception_ptr failure;
    if (operation) {
        auto task = caught(std::move(operation));
        const Caught<void> ran = co_await std::move(task);
        failure = ran.error;
    }
    state->remaining.removeOne(name);
    bootLog(QStringLiteral("[boot]   %1 done after %2ms").arg(name).arg(trace->clock().nowMs() - state->startedMs));
    // When the last operation ends the list is empty, and the trace keeps that operation's name as
    // its label.
    if (!state->remaining.isEmpty())
        trace->setLabel(state->remaining.join(QStringLiteral(", ")));
    // First means first to end, not first in the table; later failures are dropped.
    if (failure && !state->firstFailure)
        state->firstFailure = failure;
    if (--state->running == 0)
        state->allEnded.complete();
}

} // namespace

QCoro::Task<bool> bootStep(TimerSource &timers, QString name, BootOperation operation)
{
    auto race = std::make_shared<StepRace>();
    StepRace *racePtr = race.get();
    // The raw pointer is enough here: this coroutine holds the race, and the timer is cancelled
    // before it returns.
    auto limit = timers.start(racePtr, kBootStepLimit, [racePtr] { racePtr->decide(StepRace::Outcome::timedOut); });
    runRaced(race, std::move(operation));
    // The operation may finish before runRaced returns. The signal has then already been sent, and
    // waiting for it would never end.
    if (race->outcome == StepRace::Outcome::running)
        co_await qCoro(racePtr, &StepRace::decided);
    limit->cancel();
    switch (race->outcome) {
    case StepRace::Outcome::completed:
        co_return true;
    case StepRace::Outcome::timedOut:
        bootLog(QStringLiteral("[boot] \"%1\" did not finish in %2s, starting without it")
                    .arg(name)
                    .arg(kBootStepLimit.count() / 1000));
        co_return false;
    default:
        bootLog(QStringLiteral("[boot] \"%1\" failed, starting without it: %2").arg(name, logsafe::text(race->error)));
        co_return false;
    }
}

QCoro::Task<> bootTogether(BootStepTable steps, BootTrace &trace)
{
    auto state = std::make_shared<Together>();
    for (const auto &step : steps)
        state->remaining << step.first;
    if (!state->remaining.isEmpty())
        trace.setLabel(state->remaining.join(QStringLiteral(", ")));
    state->startedMs = trace.clock().nowMs();
    // Set to the full count before anything starts. Counting up inside the loop would let a first
    // operation that ends immediately bring it to zero and report the group as done.
    state->running = int(steps.size());
    // With no steps nothing would count down, so the signal is completed here.
    if (steps.empty())
        state->allEnded.complete();
    for (auto &step : steps)
        runTogether(state, &trace, step.first, std::move(step.second));
    if (!state->allEnded.isDone())
        co_await state->allEnded.wait();
    if (state->firstFailure)
        std::rethrow_exception(state->firstFailure);
}

BootWatchdog::BootWatchdog(BootTrace &trace, StallCallback onStall, QObject *parent)
    : QObject(parent), m_trace(trace), m_onStall(std::move(onStall))
{}

BootWatchdog::~BootWatchdog()
{
    stop();
}

void BootWatchdog::start()
{
    if (!isRunning())
        schedule();
}

void BootWatchdog::stop()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

bool BootWatchdog::isRunning() const
{
    return m_timer && m_timer->isActive();
}

void BootWatchdog::schedule()
{
    m_timer = m_trace.timers().start(this, kInterval, [this] { tick(); });
}

void BootWatchdog::tick()
{
    m_timer.reset();
    if (m_trace.firstFrameMarked())
        return;
    // Re-armed before the callback, so a callback that calls stop() really cancels the next tick.
    // With ticks every 5 s and a stall threshold of 8 s, a step begun together with the watchdog
    // is first reported at 10 s, then on every tick while it lasts.
    schedule();
    if (auto label = m_trace.stalledFor(); label && m_onStall)
        m_onStall(*label, m_trace.stallLine());
}
