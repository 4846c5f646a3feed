#pragma once
// Pictures kept by key up to a count, each stamped with the paint that last used it. A full
// store lets go of its older half, never of what the current paint drew: dropping everything at
// once would make the next frame draw every card on screen afresh.
#include <QHash>

#include <algorithm>
#include <iterator>
#include <vector>

namespace discovery_ui {

template <typename Key, typename Value>
class KeptPictures
{
public:
    explicit KeptPictures(int capacity) : m_capacity(std::max(2, capacity)) {}

    // The kept value, stamped as used by this paint; null when none is kept.
    Value *find(const Key &key)
    {
        const auto it = m_kept.find(key);
        if (it == m_kept.end())
            return nullptr;
        it->used = m_paint;
        return &it->value;
    }
    bool contains(const Key &key) const { return m_kept.contains(key); }
    Value &insert(const Key &key, Value value)
    {
        if (!m_kept.contains(key) && m_kept.size() >= m_capacity)
            evict();
        return m_kept.insert(key, Entry{std::move(value), m_paint})->value;
    }
    // Called at the start of every paint.
    void nextPaint() { ++m_paint; }
    void clear() { m_kept.clear(); }
    int size() const { return int(m_kept.size()); }

private:
    struct Entry
    {
        Value value;
        quint64 used = 0;
    };
    void evict()
    {
        std::vector<quint64> stamps;
        stamps.reserve(m_kept.size());
        for (const Entry &e : m_kept)
            stamps.push_back(e.used);
        const auto middle = stamps.begin() + stamps.size() / 2;
        std::nth_element(stamps.begin(), middle, stamps.end());
        // Older than the middle stamp, or (when most share it) older than this paint.
        quint64 below = std::min(*middle, m_paint);
        if (std::none_of(stamps.cbegin(), stamps.cend(), [below](quint64 s) { return s < below; }))
            below = m_paint;
        for (auto it = m_kept.begin(); it != m_kept.end();)
            it = it->used < below ? m_kept.erase(it) : std::next(it);
        if (m_kept.size() >= m_capacity)
            m_kept.clear(); // a single paint used them all
    }

    int m_capacity;
    quint64 m_paint = 1;
    QHash<Key, Entry> m_kept;
};

} // namespace discovery_ui
