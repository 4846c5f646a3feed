#include "core/base/async.h"

#include "core/base/log.h"

#include <QTimer>

#include <stdexcept>

#include "core/base/log_safe.h"

namespace async {

void CompletionSignal::complete()
{
    if (m_done)
        return;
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

void setErrorHandler(ErrorHandler handler) { errorHandler() = std::move(handler); }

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
    if (auto &handler = errorHandler())
        handler(where, what);
}

void detach(QCoro::Task<> task, const char *name)
{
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
    QTimer::singleShot(duration, done.get(), [signal = done.get()] { signal->complete(); });
    co_await done->wait();
}

} // namespace async
