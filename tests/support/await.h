#ifndef VEBRIN_TESTS_SUPPORT_AWAIT_H
#define VEBRIN_TESTS_SUPPORT_AWAIT_H
// Runs a task to its end inside a test, spinning the event loop. Unlike QCoro::waitFor, a failure
// of the task is rethrown here instead of leaving the loop running forever.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace testsupport {
namespace detail {
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T> *value, std::exception_ptr *error, bool *done,
                      QEventLoop *loop)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> runVoid(QCoro::Task<> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline void spin(QEventLoop &loop, const bool &done, int timeoutMs)
{
    if (done)
        return;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    loop.exec();
    // The task still points into this frame: a hung task cannot be abandoned safely.
    if (!done)
        qFatal("task did not finish within %d ms", timeoutMs);
}
} // namespace detail

// How long a task may take: sanitized builds run several times slower.
#if defined(VEBRIN_SANITIZED)
inline constexpr int kAwaitMs = 60000;
#else
inline constexpr int kAwaitMs = 20000;
#endif

template <typename T> T await(QCoro::Task<T> task, int timeoutMs = kAwaitMs)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::runInto<T>(std::move(task), &value, &error, &done, &loop);
    detail::spin(loop, done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<> task, int timeoutMs = kAwaitMs)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::runVoid(std::move(task), &error, &done, &loop);
    detail::spin(loop, done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
}

// Delivers what is already queued, without timers or sockets: a coroutine whose dialog, decoder
// or load just ended resumes here (QCoro resumes through a queued call) and its frame ends with it.
// For the end of a test, where no later event-loop turn would deliver it.
inline void deliverQueued()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testsupport

#endif // VEBRIN_TESTS_SUPPORT_AWAIT_H
