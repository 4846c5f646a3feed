#pragma once
// Time sources that tests can replace, so time-outs, back-offs and throttles are tested in
// milliseconds instead of real waits.
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Clock
{
public:
    // Wall-clock time in milliseconds since the epoch.
    static qint64 nowMs();
    static qint64 nowSecs() { return nowMs() / 1000; }
    static QDateTime now() { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Replaces the current application context's clock; an empty function restores the system clock.
    static void setForTesting(std::function<qint64()> nowMs);
};

// A pending one-shot timer of a TimerSource.
class TimerHandle
{
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Starts one-shot timers. The default source uses QTimer; tests install a manual one.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    // Runs `fn` once after `delay` on `context`'s thread, unless cancelled or `context` died.
    virtual std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                               std::function<void()> fn) = 0;

    // The current application context's timer source.
    static TimerSource &instance();
    // Installs `source` (not owned) in the current application context; nullptr restores the
    // QTimer source.
    static void setInstance(TimerSource *source);
};

// A timer source of QTimers (what every application context uses unless given another).
std::unique_ptr<TimerSource> makeQtTimerSource();
