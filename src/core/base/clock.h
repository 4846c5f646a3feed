#ifndef VEBRIN_CORE_BASE_CLOCK_H
#define VEBRIN_CORE_BASE_CLOCK_H
// Time sources that tests can replace, so time-outs, back-offs and throttles are tested in
// milliseconds instead of real waits.
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// The wall clock: the system's, or a replacement function (tests). Whoever keeps a reference sees
// a replacement set later.
class Clock
{
public:
    Clock() = default;
    explicit Clock(std::function<qint64()> nowMs) : m_nowMs(std::move(nowMs)) {}

    // Wall-clock time in milliseconds since the epoch.
    qint64 nowMs() const { return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch(); }
    qint64 nowSecs() const { return nowMs() / 1000; }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // An empty function restores the system clock.
    void set(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

private:
    std::function<qint64()> m_nowMs;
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
};

// A timer source of QTimers (what every application context uses unless given another).
std::unique_ptr<TimerSource> makeQtTimerSource();

#endif // VEBRIN_CORE_BASE_CLOCK_H
