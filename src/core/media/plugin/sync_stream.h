#pragma once
// A broadcast stream that delivers synchronously, in the same task as the event, to every listener
// present when the value is added; a listener is bound to an owner and dropped with it.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "core/base/reactive.h"

namespace media {

template <typename T> class SyncStream
{
public:
    using Listener = std::function<void(const T &)>;

    reactive::Subscription listen(QObject *owner, Listener listener)
    {
        const quint64 id = ++m_core->nextId;
        m_core->entries.push_back({id, QPointer<QObject>(owner), std::make_shared<Listener>(std::move(listener))});
        std::weak_ptr<Core> weak = m_core;
        return reactive::Subscription([weak, id] {
            if (auto core = weak.lock())
                std::erase_if(core->entries, [id](const Entry &e) { return e.id == id; });
        });
    }

    void add(const T &value)
    {
        std::erase_if(m_core->entries, [](const Entry &e) { return e.owner.isNull(); });
        const auto snapshot = m_core->entries;
        for (const Entry &e : snapshot)
            if (!e.owner.isNull())
                (*e.fn)(value);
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
        std::vector<Entry> entries;
    };
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace media
