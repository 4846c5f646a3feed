#pragma once
// What went wrong with a server request, read once from the caught exception: its kind, the
// refusal's status, code and text, a translated line for the user and a line for the log.
// Services classify a failure through describeFailure instead of rethrowing it to find out what
// they caught; a load that answers a list answers a ListLoad, whose failure says it failed.
// caught() awaits a task and keeps what it threw, so no coroutine writes that try block itself.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

#include "core/api/api_errors.h"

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

// What an awaited task ended with: its value, or the exception it ended with (describeFailure
// reads it where a screen or a log says what went wrong). A coroutine awaits a task through
// caught() instead of writing the try block around a co_await itself (GCC 12 destroys locals
// held inside such a block twice).
template <typename T> struct Caught
{
    std::optional<T> value;   // it ended normally
    std::exception_ptr error; // it threw

    bool failed() const { return bool(error); }
};
template <> struct Caught<void>
{
    std::exception_ptr error;

    bool failed() const { return bool(error); }
};

template <typename T> QCoro::Task<Caught<T>> caught(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        co_return Caught<void>{error};
    } else {
        std::optional<T> result;
        try {
            T value = co_await std::move(task);
            result.emplace(std::move(value));
        } catch (...) {
            error = std::current_exception();
        }
        co_return Caught<T>{std::move(result), error};
    }
}

// The same for the task `make` returns when called; a throw while making it is caught as well.
template <typename Make>
requires std::invocable<Make &> QCoro::Task<Caught<typename std::invoke_result_t<Make &>::value_type>> caught(Make make)
{
    using T = typename std::invoke_result_t<Make &>::value_type;
    std::optional<QCoro::Task<T>> task;
    std::exception_ptr error;
    try {
        task.emplace(make());
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return Caught<T>{.error = error};
    auto awaiting = caught(std::move(*task));
    co_return co_await std::move(awaiting);
}

// What a plain call of `call` ended with: its value, or what it threw.
template <typename Call, typename R = std::invoke_result_t<Call &>> Caught<R> caughtCall(Call &&call)
{
    try {
        if constexpr (std::is_void_v<R>) {
            call();
            return Caught<void>{};
        } else {
            return Caught<R>{std::optional<R>(call()), nullptr};
        }
    } catch (...) {
        return Caught<R>{.error = std::current_exception()};
    }
}

namespace caught_detail {
// The value type of the task `start` is, or makes when called.
template <typename Start> struct Started
{
    using type = typename std::invoke_result_t<Start &>::value_type;
};
template <typename T> struct Started<QCoro::Task<T>>
{
    using type = T;
};
} // namespace caught_detail

// The same, then `read` applied to the value (an answer read into a record): what `read` returns,
// or what the task threw, or what `read` threw. `start` is a task or a callable that makes one.
// `read` is copied into the frame: give it no references to locals of a frame that may die.
template <typename Start, typename Read, typename T = typename caught_detail::Started<Start>::type,
          typename R = std::invoke_result_t<Read &, T &>>
QCoro::Task<Caught<R>> caught(Start start, Read read)
{
    auto awaiting = caught(std::move(start));
    Caught<T> got = co_await std::move(awaiting);
    if (got.error)
        co_return Caught<R>{.error = got.error};
    Caught<R> out = caughtCall([&]() -> R { return read(*got.value); });
    co_return out;
}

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
