#pragma once
// A map with a size bound, least-recently-used eviction and an optional time to live counted
// from each entry's last put. Reads refresh recency, never the time to live. The time to live is
// measured on the clock given (not owned; it outlives the cache), else on the system's.
#include <QHash>

#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/clock.h"

template<typename K, typename V>
class LruCache
{
public:
    explicit LruCache(qint64 maxSize, std::optional<std::chrono::milliseconds> ttl = std::nullopt,
                      const Clock *clock = nullptr)
        : m_maxSize(maxSize), m_ttl(ttl), m_clock(clock)
    {
    }

    qint64 maxSize() const { return m_maxSize; }
    const std::optional<std::chrono::milliseconds> &ttl() const { return m_ttl; }

    // The value of a live entry, which becomes the most recent; nullopt when absent or expired
    // (an expired entry is removed). A stored "none" reads as an engaged optional holding none
    // only when V itself is optional.
    std::optional<V> get(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        if (expired(*it.value())) {
            m_entries.erase(it.value());
            m_index.erase(it);
            return std::nullopt;
        }
        m_entries.splice(m_entries.end(), m_entries, it.value());
        return it.value()->value;
    }

    void put(const K &key, V value)
    {
        std::optional<V> before;
        if (auto it = m_index.find(key); it != m_index.end()) {
            if (onPut)
                before = std::move(it.value()->value);
            m_entries.erase(it.value());
            m_index.erase(it);
        }
        m_entries.push_back(Entry{key, std::move(value), nowMs()});
        m_index.insert(key, std::prev(m_entries.end()));
        if (onPut)
            onPut(key, before ? &*before : nullptr, m_entries.back().value);
        while (qint64(m_entries.size()) > m_maxSize) {
            m_index.remove(m_entries.front().key);
            m_entries.pop_front();
        }
    }

    // Hears of every put: the key, the value it replaced (none when new or gone) and the new one.
    std::function<void(const K &key, const V *before, const V &after)> onPut;

    // True for a live entry; an expired one is removed. Recency does not change.
    bool containsKey(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        if (expired(*it.value())) {
            m_entries.erase(it.value());
            m_index.erase(it);
            return false;
        }
        return true;
    }

    // Removes the entry (also an expired one) and returns its value.
    std::optional<V> remove(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        V value = std::move(it.value()->value);
        m_entries.erase(it.value());
        m_index.erase(it);
        return value;
    }

    qint64 length() const { return qint64(m_entries.size()); }
    // Least recently used first, expired entries included.
    std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(m_entries.size());
        for (const Entry &e : m_entries)
            out.push_back(e.key);
        return out;
    }
    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

private:
    struct Entry
    {
        K key;
        V value;
        qint64 insertedAtMs;
    };
    qint64 nowMs() const { return m_clock ? m_clock->nowMs() : QDateTime::currentMSecsSinceEpoch(); }
    bool expired(const Entry &e) const { return m_ttl && nowMs() - e.insertedAtMs > m_ttl->count(); }

    qint64 m_maxSize;
    std::optional<std::chrono::milliseconds> m_ttl;
    const Clock *m_clock;
    std::list<Entry> m_entries;
    QHash<K, typename std::list<Entry>::iterator> m_index;
};
