/*
 * Coroutine helpers that run on one event loop and hold no locks, relying on code between two
 * suspension points running undisturbed. Waiting rests on a one-shot completion signal, which the
 * limited runner and the timer sleep both share with the code that ends them. Batches are built on
 * the limited runner, one call per batch. Failures travel as exception pointers: the runners keep
 * the first and rethrow it at the end, while detached tasks pass theirs to the log and the
 * installed handler.
 */
#include "core/base/async.h"

#include "core/base/log.h"

#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "core/base/log_safe.h"

namespace async {

void CompletionSignal::complete()
{
    if (m_done)
        return;
    // Set before the emit, so a coroutine resumed by it, or one that calls wait() from there,
    // already sees the signal as done.
    m_done = true;
    Q_EMIT completed();
}

QCoro::Task<> CompletionSignal::wait()
{
    if (m_done)
        co_return;
    co_await qCoro(this, &CompletionSignal::completed);
}

namespace {
ErrorHandler &errorHandler()
{
    static ErrorHandler handler;
    return handler;
}
} // namespace

void setErrorHandler(ErrorHandler handler)
{
    errorHandler() = std::move(handler);
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void reportError(const QString &where, std::exception_ptr error)
{
    const QString what = describe(error);
    qCWarning(lcErrors).noquote() << QStringLiteral("Unhandled error in %1: %2").arg(where, logsafe::text(what));
    // With no handler installed, the log line is the only trace of the failure.
    if (auto &handler = errorHandler())
        handler(where, what);
}

namespace {
// State shared by the workers of one runLimited call; each worker's frame co-owns it, so it lasts
// until the last of them ends.
struct LimitedRun
{
    std::vector<std::function<QCoro::Task<>()>> jobs;
    std::size_t next = 0;
    int running = 0;
    std::exception_ptr error;
    CompletionSignal done;
};

QCoro::Task<> limitedWorker(std::shared_ptr<LimitedRun> run)
{
    while (run->next < run->jobs.size()) {
        // Nothing suspends between the bounds check and the increment, so no two workers take the
        // same job. The callable stays in this local while its task runs, because a lambda
        // coroutine reads its captures from the closure.
        auto job = std::move(run->jobs[run->next++]);
        try {
            auto task = job();
            co_await std::move(task);
        } catch (...) {
            // First in time, not in list order.
            if (!run->error)
                run->error = std::current_exception();
        }
    }
    if (--run->running == 0)
        run->done.complete();
}
} // namespace

QCoro::Task<> runLimited(std::vector<std::function<QCoro::Task<>()>> jobs, int limit)
{
    if (jobs.empty())
        co_return;
    auto run = std::make_shared<LimitedRun>();
    // With 3 jobs, a limit of 8 gives 3 workers and a limit of 0 gives 1.
    const int workers = int(std::min<std::size_t>(std::size_t(std::max(limit, 1)), jobs.size()));
    run->jobs = std::move(jobs);
    // Must be set before the loop: a worker whose jobs never suspend finishes inside its call and
    // decrements the count at once.
    run->running = workers;
    for (int i = 0; i < workers; ++i)
        limitedWorker(run);
    co_await run->done.wait();
    if (run->error)
        std::rethrow_exception(run->error);
}

namespace {
// The failure of a task, if any (a task cannot carry a bare exception_ptr).
struct TaskOutcome
{
    std::exception_ptr error;
};

QCoro::Task<TaskOutcome> runCaught(QCoro::Task<> task)
{
    TaskOutcome caught;
    try {
        co_await std::move(task);
    } catch (...) {
        caught.error = std::current_exception();
    }
    co_return caught;
}
} // namespace

QCoro::Task<> runInBatches(std::vector<std::function<QCoro::Task<>()>> jobs, int size, std::function<bool()> proceed)
{
    const std::size_t batch = std::size_t(std::max(size, 1));
    std::exception_ptr firstError;
    for (std::size_t start = 0; start < jobs.size(); start += batch) {
        if (proceed && !proceed())
            break;
        // 7 jobs in batches of 3 give the ranges 0-3, 3-6 and 6-7, end excluded.
        const std::size_t end = std::min(jobs.size(), start + batch);
        std::vector<std::function<QCoro::Task<>()>> these(jobs.begin() + std::ptrdiff_t(start),
                                                          jobs.begin() + std::ptrdiff_t(end));
        const int count = int(these.size());
        auto run = runCaught(runLimited(std::move(these), count));
        const TaskOutcome caught = co_await std::move(run);
        if (caught.error && !firstError)
            firstError = caught.error;
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void detach(QCoro::Task<> task, const char *name)
{
    // Task and name are parameters, not captures: they are moved into the coroutine frame, while
    // the closure dies at the end of this statement.
    [](QCoro::Task<> t, QString where) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            reportError(where, std::current_exception());
        }
    }(std::move(task), QString::fromUtf8(name));
}

void detach(QObject *owner, QCoro::Task<> task, const char *name)
{
    [](OwnerGuard guard, QCoro::Task<> t, QString where) -> QCoro::Task<> {
        std::exception_ptr error;
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        if (error && guard)
            reportError(where, error);
    }(OwnerGuard(owner), std::move(task), QString::fromUtf8(name));
}

QCoro::Task<> sleep(std::chrono::milliseconds duration)
{
    // A completion signal rather than awaiting QTimer::timeout itself: Qt emits that private
    // signal with a null tag argument, which the awaiter binds to a reference.
    auto done = std::make_shared<CompletionSignal>();
    // The signal is also the timer's context object, so the callback is dropped if the signal is
    // destroyed first.
    QTimer::singleShot(duration, done.get(), [signal = done.get()] { signal->complete(); });
    co_await done->wait();
}

} // namespace async
