#pragma once
// How operations of the media plug-in fail. A method the native half refuses is a ChannelError
// (its native message, and whether the method is missing); an operation that names a failure text
// turns a channel error into a MediaFailure reading "<text><native message>"; a reply or event that
// lacks a key or holds a value of the wrong kind is a MalformedReply. Other failures pass unchanged.
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <stdexcept>

#include "core/base/caught.h"
#include "core/media/plugin/native_half.h"

namespace media {

class MediaFailure : public std::runtime_error
{
public:
    explicit MediaFailure(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The native half's failure of one method, as it answered it.
class ChannelError : public MediaFailure
{
public:
    ChannelError(QString method, NativeError error)
        : MediaFailure(error.message), m_method(std::move(method)), m_error(std::move(error))
    {}
    const QString &method() const { return m_method; }
    const QString &nativeMessage() const { return m_error.message; }
    bool missingMethod() const { return m_error.missingMethod; }
    // The native half could not be opened: nothing of the media stack can run.
    bool unavailable() const { return m_error.unavailable; }

private:
    QString m_method;
    NativeError m_error;
};

class MalformedReply : public MediaFailure
{
public:
    using MediaFailure::MediaFailure;
};

// "<prefix><native message>", with "null" for a native error without a message.
QString failureText(const QString &prefix, const ChannelError &error);

// Rethrows `error`: a channel error that is neither a missing method nor an unavailable half as a
// MediaFailure with the text `prefix`, anything else unchanged.
[[noreturn]] void rethrowLabelled(const QString &prefix, std::exception_ptr error);

// Whether `error` is a channel error (of any method); a missing method counts when `orMissing`.
bool isChannelError(std::exception_ptr error, bool orMissing = true);
// Whether `error` is a channel error of a native half that could not be opened.
bool isUnavailableHalf(std::exception_ptr error);

// Awaits `task`; a channel error becomes the failure text `prefix` (see rethrowLabelled).
template <typename T> QCoro::Task<T> labelled(QString prefix, QCoro::Task<T> task)
{
    auto running = caught(std::move(task));
    Caught<T> got = co_await std::move(running);
    if (got.error)
        rethrowLabelled(prefix, got.error);
    co_return std::move(*got.value);
}

inline QCoro::Task<> labelled(QString prefix, QCoro::Task<> task)
{
    auto running = caught(std::move(task));
    const Caught<void> got = co_await std::move(running);
    if (got.error)
        rethrowLabelled(prefix, got.error);
}

} // namespace media
