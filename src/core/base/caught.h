#ifndef VEBRIN_CORE_BASE_CAUGHT_H
#define VEBRIN_CORE_BASE_CAUGHT_H
// What an awaited task or a plain call ended with: its value, or the exception it ended with.
// Coroutines await through caught() instead of writing a try block around a co_await (GCC 12
// destroys locals held inside such a block twice); describeFailure (core/api/request_failure.h)
// reads the exception where a screen or a log says what went wrong.
#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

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

// Awaits `task`: its value, or what it threw.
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

// Awaits `start` (a task, or a callable that makes one), then applies `read` to its value (an
// answer read into a record): what `read` returns, or what the task or `read` threw. `read` is
// copied into the frame: give it no references to locals of a frame that may die.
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

#endif // VEBRIN_CORE_BASE_CAUGHT_H
