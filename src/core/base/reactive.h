#ifndef VEBRIN_CORE_BASE_REACTIVE_H
#define VEBRIN_CORE_BASE_REACTIVE_H
// Broadcast streams and observable values. Every listener is bound to an owner QObject: when the
// owner is destroyed the listener is dropped, so no callback ever reaches a dead object.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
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

namespace detail {

// The listeners of one stream or value, each bound to its owner. Shared with the cancel handles
// and queued deliveries, which hold it weakly.
template<typename T>
class Listeners
{
public:
    using Listener = std::function<void(const T &)>;
    struct Entry
    {
        quint64 id;
        QPointer<QObject> owner;
        std::shared_ptr<Listener> fn;
    };
    struct Core
    {
        quint64 nextId = 0;
        std::vector<Entry> entries;

        bool holds(quint64 id) const
        {
            return std::any_of(entries.cbegin(), entries.cend(), [id](const Entry &e) { return e.id == id; });
        }
    };

    Subscription listen(QObject *owner, Listener listener)
    {
        const quint64 id = ++m_core->nextId;
        m_core->entries.push_back({id, QPointer<QObject>(owner), std::make_shared<Listener>(std::move(listener))});
        std::weak_ptr<Core> weak = m_core;
        return Subscription([weak, id] {
            if (auto core = weak.lock())
                std::erase_if(core->entries, [id](const Entry &e) { return e.id == id; });
        });
    }
    // The live listeners, those of destroyed owners dropped first.
    std::vector<Entry> live()
    {
        std::erase_if(m_core->entries, [](const Entry &e) { return e.owner.isNull(); });
        return m_core->entries;
    }
    // Calls every listener present now, in the caller's task; one cancelled or whose owner went
    // during the calls is skipped.
    void callNow(const T &value)
    {
        const std::shared_ptr<Core> core = m_core; // a listener may end the stream itself
        for (const Entry &e : live())
            if (!e.owner.isNull() && core->holds(e.id))
                (*e.fn)(value);
    }
    int count() const
    {
        int n = 0;
        for (const Entry &e : m_core->entries)
            n += e.owner.isNull() ? 0 : 1;
        return n;
    }
    std::weak_ptr<Core> weak() const { return m_core; }

private:
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace detail

// A stream of events delivered to every listener present when the event is added. Delivery is
// asynchronous (queued on the owner's thread) and in order; late listeners get nothing earlier.
template<typename T>
class Broadcast
{
public:
    using Listener = std::function<void(const T &)>;

    Subscription listen(QObject *owner, Listener listener) { return m_listeners.listen(owner, std::move(listener)); }

    void add(const T &event)
    {
        for (const auto &e : m_listeners.live()) {
            QMetaObject::invokeMethod(
                e.owner.data(),
                [weak = m_listeners.weak(), id = e.id, fn = e.fn, event] {
                    // A listener cancelled after the event was queued hears nothing more.
                    auto core = weak.lock();
                    if (core && core->holds(id))
                        (*fn)(event);
                },
                Qt::QueuedConnection);
        }
    }

    int listenerCount() const { return m_listeners.count(); }

private:
    detail::Listeners<T> m_listeners;
};

// The same, delivered synchronously: every listener present when the event is added hears it in
// the same task, before add() returns.
template<typename T>
class SyncBroadcast
{
public:
    using Listener = std::function<void(const T &)>;

    Subscription listen(QObject *owner, Listener listener) { return m_listeners.listen(owner, std::move(listener)); }
    void add(const T &event) { m_listeners.callNow(event); }
    int listenerCount() const { return m_listeners.count(); }

private:
    detail::Listeners<T> m_listeners;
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
        m_listeners.callNow(m_value);
    }

    Subscription listen(QObject *owner, std::function<void(const T &)> listener)
    {
        return m_listeners.listen(owner, std::move(listener));
    }

private:
    T m_value;
    detail::Listeners<T> m_listeners;
};

} // namespace reactive

#endif // VEBRIN_CORE_BASE_REACTIVE_H
