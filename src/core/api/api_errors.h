#pragma once
// The two failures of a server request, the safe-call wrappers that turn them into fallbacks,
// and the classifier that sorts transport failures into advice for screens.
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/base/json_reader.h"
#include "core/services/app_mode.h"

// A reply came back with an error status.
class ApiException : public std::exception
{
public:
    ApiException(qint64 status, QString error, std::optional<QString> code = std::nullopt,
                 std::optional<QString> field = std::nullopt, std::optional<Json> body = std::nullopt,
                 std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    qint64 status;
    QString error;
    std::optional<QString> code;
    std::optional<QString> field;
    std::optional<Json> body;
    std::optional<std::chrono::seconds> retryAfter;

    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// The request got no usable reply.
class NetworkException : public std::exception
{
public:
    explicit NetworkException(QString message);
    QString message;

    QString toString() const { return QStringLiteral("NetworkException(") + message + QLatin1Char(')'); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// A reply or frame the program does not read: larger, nested deeper or with more keys or
// elements than the JSON reader takes. It counts as no usable reply.
class ReplyRefusedException : public NetworkException
{
public:
    explicit ReplyRefusedException(json::Refusal reason);
    json::Refusal reason;
};

enum class NetworkFailureKind { dns, tls, tlsHandshake, refused, timeout, http, notVebrin, notOffgrid, unknown };

QString toString(NetworkFailureKind kind);
NetworkFailureKind classifyNetworkFailure(const QString &errorText);
NetworkFailureKind classifyNetworkFailure(std::exception_ptr error);
// The text form of any failure: an exception's own text form, else what().
QString failureText(std::exception_ptr error);

namespace safe_call_detail {
// Logs a failure as the safe calls do; `voidCall` keeps every ApiException quiet.
void logFailure(const QString &name, std::exception_ptr error, bool voidCall);
} // namespace safe_call_detail

// Runs `action` (a callable returning QCoro::Task<T>); its result, or `fallback` on any failure.
template<typename T, typename Action>
QCoro::Task<T> safeApiCall(T fallback, Action action, QString name)
{
    auto call = caught(std::move(action));
    auto result = co_await std::move(call); // the action's value may convert to T
    if (!result.error)
        co_return T(std::move(*result.value));
    safe_call_detail::logFailure(name, result.error, false);
    co_return std::move(fallback);
}

template<typename Action>
QCoro::Task<> safeApiCallVoid(Action action, QString name)
{
    auto call = caught(std::move(action));
    const Caught<void> result = co_await std::move(call);
    if (result.error)
        safe_call_detail::logFailure(name, result.error, true);
}

// In offgrid mode (`mode` as it is when called) the fallback at once, without running `action`.
template<typename T, typename Action>
QCoro::Task<T> coreOnlyCall(const AppModeState &mode, T fallback, Action action, QString name)
{
    if (mode.offgrid())
        co_return fallback;
    co_return co_await safeApiCall<T>(std::move(fallback), std::move(action), std::move(name));
}

template<typename Action>
QCoro::Task<> coreOnlyCallVoid(const AppModeState &mode, Action action, QString name)
{
    if (mode.offgrid())
        co_return;
    co_await safeApiCallVoid(std::move(action), std::move(name));
}
