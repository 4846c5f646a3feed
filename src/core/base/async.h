#ifndef VEBRIN_CORE_BASE_ASYNC_H
#define VEBRIN_CORE_BASE_ASYNC_H
// Small building blocks for coroutine code on the UI thread's event loop.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/caught.h"

namespace async {

// A one-shot "done" signal that any number of coroutines can wait for.
class CompletionSignal : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    void complete();
    // Completes at once when already done.
    QCoro::Task<> wait();

Q_SIGNALS:
    void completed();

private:
    bool m_done = false;
};

// The result of one running task, shared by every caller that waits for it. Each waiter
// receives its own copy of the value, or the same failure.
template <typename T> class SharedTask
{
public:
    SharedTask() = default;

    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        run(shared.m_state, std::move(task));
        return shared;
    }

    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->signal.isDone(); }
    bool sameAs(const SharedTask &other) const { return m_state == other.m_state; }

    QCoro::Task<T> result() const
    {
        auto state = m_state;
        co_await state->signal.wait();
        if (state->error)
            std::rethrow_exception(state->error);
        // Each waiter gets its own copy (QCoro moves from an lvalue given to co_return).
        co_return T(*state->value);
    }

    // Waits until the task has ended, successfully or not, without taking its result: for a
    // caller that only needs to know it is over while another caller handles the outcome.
    QCoro::Task<> settled() const
    {
        auto state = m_state;
        co_await state->signal.wait();
    }

private:
    struct State
    {
        CompletionSignal signal;
        std::optional<T> value;
        std::exception_ptr error;
    };

    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        auto running = caught(std::move(task));
        Caught<T> ran = co_await std::move(running);
        state->value = std::move(ran.value);
        state->error = ran.error;
        state->signal.complete();
    }

    std::shared_ptr<State> m_state;
};

template <> class SharedTask<void>
{
public:
    static SharedTask start(QCoro::Task<> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        run(shared.m_state, std::move(task));
        return shared;
    }
    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->signal.isDone(); }
    QCoro::Task<> result() const
    {
        auto state = m_state;
        co_await state->signal.wait();
        if (state->error)
            std::rethrow_exception(state->error);
    }

private:
    struct State
    {
        CompletionSignal signal;
        std::exception_ptr error;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<> task)
    {
        auto running = caught(std::move(task));
        const Caught<void> ran = co_await std::move(running);
        state->error = ran.error;
        state->signal.complete();
    }
    std::shared_ptr<State> m_state;
};

// Runs a task nobody waits for. A failure ends here: it is logged under `name` and handed to
// the process-wide error handler (error reporting, once the shell installs one).
void detach(QCoro::Task<> task, const char *name);

// Whether the object a coroutine works for still exists. A suspended coroutine cannot be
// cancelled safely, so one that writes its owner's members checks the guard after every
// co_await and returns when the owner is gone:
//
//     async::OwnerGuard guard(this);
//     const auto reply = co_await fetch();
//     if (!guard)
//         co_return;
//     m_value = reply;
class OwnerGuard
{
public:
    explicit OwnerGuard(const QObject *owner) : m_owner(const_cast<QObject *>(owner)) {}
    bool alive() const { return !m_owner.isNull(); }
    explicit operator bool() const { return alive(); }

private:
    QPointer<QObject> m_owner;
};

// As detach(task, name), bound to `owner`: once the owner is destroyed the task's end is
// dropped (no error is reported for it). The task itself must still check an OwnerGuard after
// each co_await where it touches the owner.
void detach(QObject *owner, QCoro::Task<> task, const char *name);

using ErrorHandler = std::function<void(const QString &where, const QString &what)>;
void setErrorHandler(ErrorHandler handler);
void reportError(const QString &where, std::exception_ptr error);
QString describe(std::exception_ptr error);

// Runs the tasks `jobs` make, at most `limit` (at least 1) at a time, in order of the list, and
// completes when every one has ended. A job that fails does not stop the others; the first
// failure is rethrown once all have ended.
QCoro::Task<> runLimited(std::vector<std::function<QCoro::Task<>()>> jobs, int limit);

// Runs the tasks `jobs` make in batches of `size` (at least 1): the jobs of a batch run together
// and the next batch starts once all of them have ended. `proceed` is asked before each batch; the
// run stops when it answers false. Failures are as in runLimited.
QCoro::Task<> runInBatches(std::vector<std::function<QCoro::Task<>()>> jobs, int size,
                           std::function<bool()> proceed = nullptr);

// Waits `duration` on a timer; never blocks.
QCoro::Task<> sleep(std::chrono::milliseconds duration);

// Waits for `task` at most `limit`; nullopt on time-out (the task keeps running on its own).
template <typename T> QCoro::Task<std::optional<T>> withTimeout(SharedTask<T> task, std::chrono::milliseconds limit);

} // namespace async

// ---- implementation of templates ------------------------------------------------------------

namespace async::detail {
class Race : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void decided();
};
} // namespace async::detail

template <typename T>
QCoro::Task<std::optional<T>> async::withTimeout(SharedTask<T> task, std::chrono::milliseconds limit)
{
    if (!task.isDone()) {
        auto race = std::make_shared<detail::Race>();
        QTimer::singleShot(limit, race.get(), [r = race.get()] { Q_EMIT r->decided(); });
        // A failure reaches the caller below, through task.result().
        [](std::shared_ptr<detail::Race> r, SharedTask<T> t) -> QCoro::Task<> {
            co_await t.settled();
            Q_EMIT r->decided();
        }(race, task);
        co_await qCoro(race.get(), &detail::Race::decided);
        if (!task.isDone())
            co_return std::nullopt;
    }
    co_return co_await task.result();
}

#endif // VEBRIN_CORE_BASE_ASYNC_H
