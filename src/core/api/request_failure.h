#pragma once
// What went wrong with a server request, read once from the caught exception: its kind, the
// refusal's status, code and text, a translated line for the user and a line for the log.
// Services classify a failure through describeFailure instead of rethrowing it to find out what
// they caught; a load that answers a list answers a ListLoad, whose failure says it failed.
// caught() (core/base/caught.h) awaits a task and keeps what it threw, so no coroutine writes
// that try block itself.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

#include "core/api/api_errors.h"
#include "core/base/caught.h"

struct RequestFailure
{
    enum class Kind {
        refused,     // the server answered with an error status
        timedOut,    // no answer within the request's time limit
        unreachable, // no usable answer: refused connection, TLS, a closed client or session
        unreadable,  // an answer of the wrong shape, or any other failure
    };

    Kind kind = Kind::unreadable;
    qint64 status = 0;                   // refused: the answer's status
    std::optional<QString> code;         // refused: the server's code, when it sent one
    QString detail;                      // the server's error text, the transport failure or the failure's own text
    std::optional<ApiException> refusal; // refused: the exception as raised

    bool isRefusal(qint64 withStatus) const { return kind == Kind::refused && status == withStatus; }
    // No usable answer came: timed out or unreachable.
    bool isTransport() const { return kind == Kind::timedOut || kind == Kind::unreachable; }
    // The translation key of the line a screen shows for this failure.
    QString textKey() const;
    // That line in the current language.
    QString text() const;
    // "API error 500: <text>", "Network error: <text>" or "Error: <text>", cut and escaped.
    QString logText() const;
};

// The description of a caught failure (an empty pointer describes as unreadable).
RequestFailure describeFailure(std::exception_ptr error);

// A list load's answer: the list, or a failure. On failure `items` holds what the load falls back
// to (its comment says which; usually nothing), never a list that passes for a loaded one.
template <typename T> struct ListLoad
{
    QList<T> items;
    std::optional<RequestFailure> failure;

    bool failed() const { return failure.has_value(); }

    static ListLoad loaded(QList<T> list) { return ListLoad{std::move(list), std::nullopt}; }
    static ListLoad failedWith(RequestFailure why, QList<T> fallback = {})
    {
        return ListLoad{std::move(fallback), std::move(why)};
    }
};

// Runs `action` (a callable returning QCoro::Task<QList<T>>): its list, or its failure, logged as
// safeApiCall logs under `name`. Make the task first, then await it (see the coroutine rules).
template <typename T, typename Action> QCoro::Task<ListLoad<T>> loadList(Action action, QString name)
{
    auto loading = caught(std::move(action));
    Caught<QList<T>> loaded = co_await std::move(loading);
    if (!loaded.error)
        co_return ListLoad<T>::loaded(std::move(*loaded.value));
    safe_call_detail::logFailure(name, loaded.error, false);
    co_return ListLoad<T>::failedWith(describeFailure(loaded.error));
}
