#pragma once
// Recent events per key (a member, a member in a channel, a network) in a sliding window: how
// often one may start threads or polls, type, and the like. Kept in memory.
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

namespace localsvc {

class RecentEvents
{
public:
    // Counts an event of `key` now unless `limit` were counted within `windowMs`; 0 when counted,
    // else the milliseconds until one is free again.
    qint64 take(const QString &key, int limit, qint64 windowMs, qint64 nowMs)
    {
        if (m_times.size() > kForgetAt) // keys seen once are forgotten when the table grows
            m_times.removeIf([&](const auto &it) { return it.value().isEmpty() || it.value().last() <= nowMs - windowMs; });
        QList<qint64> &times = m_times[key];
        while (!times.isEmpty() && times.first() <= nowMs - windowMs)
            times.removeFirst();
        if (times.size() >= limit)
            return std::max<qint64>(1, times.first() + windowMs - nowMs);
        times.append(nowMs);
        return 0;
    }

    // The milliseconds until `key` could count an event again under `limit` in `windowMs`; 0 when
    // it could now. Counts nothing.
    qint64 waitFor(const QString &key, int limit, qint64 windowMs, qint64 nowMs) const
    {
        const auto it = m_times.constFind(key);
        if (it == m_times.cend())
            return 0;
        const auto live = std::count_if(it->cbegin(), it->cend(), [&](qint64 t) { return t > nowMs - windowMs; });
        if (live < limit)
            return 0;
        return std::max<qint64>(1, *(it->cend() - limit) + windowMs - nowMs);
    }

private:
    static constexpr qsizetype kForgetAt = 10000;
    QHash<QString, QList<qint64>> m_times;
};

} // namespace localsvc
