#pragma once
// A TimerSource holding the one timer last started, fired only when the benchmark says so, so
// that the work behind a preferences write timer can be timed on its own.
#include <functional>
#include <memory>

#include "core/base/clock.h"

namespace benchsupport {

class HeldTimers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()> fn) override
    {
        m_fn = std::move(fn);
        auto handle = std::make_shared<Handle>();
        m_handle = handle;
        return handle;
    }
    void fire()
    {
        auto handle = m_handle.lock();
        if (handle && handle->active) {
            handle->active = false;
            m_fn();
        }
    }

private:
    struct Handle final : TimerHandle
    {
        bool active = true;
        void cancel() override { active = false; }
        bool isActive() const override { return active; }
    };
    std::function<void()> m_fn;
    std::weak_ptr<Handle> m_handle;
};

} // namespace benchsupport
