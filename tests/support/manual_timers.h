/*
 * Stands in for the application's timer source, so that a test decides when a delay ends and no
 * real time has to pass. start() queues the callback and returns a handle; queue entry and handle
 * share one flag, set by cancel() and also just before the callback runs, so isActive() is already
 * false inside it. Callbacks run synchronously within fireNext() or fire().
 */
#ifndef VEBRIN_TESTS_SUPPORT_MANUAL_TIMERS_H
#define VEBRIN_TESTS_SUPPORT_MANUAL_TIMERS_H
// A TimerSource whose timers fire only when the test says so.
#include <QPointer>

#include <vector>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "test_context.h"

namespace testsupport {

class ManualTimers final : public TimerSource
{
public:
    struct Pending
    {
        std::chrono::milliseconds delay;
        std::function<void()> fn;
        // Turns null when the context object is destroyed, and the timer then counts as dead; one
        // started with a null context is never live.
        QPointer<QObject> context;
        std::shared_ptr<bool> cancelled;
    };

    ManualTimers() { testsupport::app().setTimers(this); }
    ~ManualTimers() override { testsupport::app().setTimers(nullptr); }

    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                       std::function<void()> fn) override
    {
        auto cancelled = std::make_shared<bool>(false);
        m_pending.push_back({delay, std::move(fn), context, cancelled});
        m_started.push_back(delay);
        return std::make_shared<Handle>(cancelled);
    }

    // Delays of every timer started so far, in order.
    const std::vector<std::chrono::milliseconds> &started() const { return m_started; }
    int activeCount() const
    {
        int n = 0;
        for (const auto &p : m_pending)
            n += (!*p.cancelled && p.context) ? 1 : 0;
        return n;
    }
    // Fires the oldest live timer; false when none is pending.
    bool fireNext()
    {
        // Start order decides, not the delay: after starts of 500 ms and then 100 ms, the 500 ms
        // timer fires first. Dead entries met on the way are dropped.
        while (!m_pending.empty()) {
            Pending p = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
            if (*p.cancelled || !p.context)
                continue;
            *p.cancelled = true;
            p.fn();
            return true;
        }
        return false;
    }

    // Fires the oldest live timer started with `delay`; false when none is pending.
    bool fire(std::chrono::milliseconds delay)
    {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (*it->cancelled || !it->context || it->delay != delay)
                continue;
            // Taken out of the queue before the call, because the callback may start another timer
            // and the push_back could reallocate the vector.
            Pending p = std::move(*it);
            m_pending.erase(it);
            *p.cancelled = true;
            p.fn();
            return true;
        }
        return false;
    }
    // Live timers started with `delay`.
    int activeCount(std::chrono::milliseconds delay) const
    {
        int n = 0;
        for (const auto &p : m_pending)
            n += (!*p.cancelled && p.context && p.delay == delay) ? 1 : 0;
        return n;
    }

private:
    struct Handle final : TimerHandle
    {
        explicit Handle(std::shared_ptr<bool> c) : cancelled(std::move(c)) {}
        void cancel() override { *cancelled = true; }
        bool isActive() const override { return !*cancelled; }
        std::shared_ptr<bool> cancelled;
    };
    std::vector<Pending> m_pending;
    // Never trimmed, so fired and cancelled timers still show in started().
    std::vector<std::chrono::milliseconds> m_started;
};

} // namespace testsupport

#endif // VEBRIN_TESTS_SUPPORT_MANUAL_TIMERS_H
