#pragma once
// Broadcast streams and observable values. Every listener is bound to an owner QObject: when the
// owner is destroyed the listener is dropped, so no callback ever reaches a dead object.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace reactive {

// Handle of one listener; `cancel()` removes it. Dropping the handle does not cancel.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    void cancel()
    {
        if (m_cancel) {
            auto c = std::move(m_cancel);
            m_cancel = nullptr;
            c();
        }
    }

private:
    std::function<void()> m_cancel;
};

// A stream of events delivered to every listener present when the event is added. Delivery is
// asynchronous (queued on the owner's thread) and in order; late listeners get nothing earlier.
template<typename T>
class Broadcast
{
public:
    using Listener = std::function<void(const T &)>;

    Subscription listen(QObject *owner, Listener listener)
    {
        auto id = ++m_core->nextId;
        m_core->listeners.push_back({id, QPointer<QObject>(owner), std::make_shared<Listener>(std::move(listener))});
        std::weak_ptr<Core> weak = m_core;
        return Subscription([weak, id] {
            if (auto core = weak.lock())
                std::erase_if(core->listeners, [id](const Entry &e) { return e.id == id; });
        });
    }

    void add(const T &event)
    {
        std::erase_if(m_core->listeners, [](const Entry &e) { return e.owner.isNull(); });
        for (const Entry &e : m_core->listeners) {
            std::weak_ptr<Core> weak = m_core;
            QMetaObject::invokeMethod(
                e.owner.data(),
                [weak, id = e.id, fn = e.fn, event] {
                    // A listener cancelled after the event was queued hears nothing more.
                    auto core = weak.lock();
                    if (!core)
                        return;
                    for (const Entry &live : core->listeners)
                        if (live.id == id) {
                            (*fn)(event);
                            return;
                        }
                },
                Qt::QueuedConnection);
        }
    }

    int listenerCount() const
    {
        int n = 0;
        for (const Entry &e : m_core->listeners)
            n += e.owner.isNull() ? 0 : 1;
        return n;
    }

private:
    struct Entry
    {
        quint64 id;
        QPointer<QObject> owner;
        std::shared_ptr<Listener> fn;
    };
    struct Core
    {
        quint64 nextId = 0;
        std::vector<Entry> listeners;
    };
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

// A value whose listeners hear of each change, synchronously, only when the value differs.
template<typename T>
class ValueNotifier
{
public:
    explicit ValueNotifier(T initial = T{}) : m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    void set(const T &value)
    {
        if (m_value == value)
            return;
        m_value = value;
        std::erase_if(m_core->listeners, [](const Entry &e) { return e.owner.isNull(); });
        auto snapshot = m_core->listeners;
        for (const Entry &e : snapshot)
            if (!e.owner.isNull())
                (*e.fn)(m_value);
    }

    Subscription listen(QObject *owner, std::function<void(const T &)> listener)
    {
        auto id = ++m_core->nextId;
        m_core->listeners.push_back({id, QPointer<QObject>(owner), std::make_shared<std::function<void(const T &)>>(std::move(listener))});
        std::weak_ptr<Core> weak = m_core;
        return Subscription([weak, id] {
            if (auto core = weak.lock())
                std::erase_if(core->listeners, [id](const Entry &e) { return e.id == id; });
        });
    }

private:
    struct Entry
    {
        quint64 id;
        QPointer<QObject> owner;
        std::shared_ptr<std::function<void(const T &)>> fn;
    };
    struct Core
    {
        quint64 nextId = 0;
        std::vector<Entry> listeners;
    };
    T m_value;
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace reactive
