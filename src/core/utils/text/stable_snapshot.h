#pragma once
// Keeping an old collection object while a newly built one has the same content, so that views
// keyed on the identity of a collection (the message bubble's parse cache) rebuild only when the
// content really changed.
#include <QHash>
#include <QSet>

#include <memory>

namespace snapshot {

// `previous` when it exists and holds exactly the elements of `next`; else `next`.
template <typename T>
std::shared_ptr<const QSet<T>> keepSetWhileEqual(const std::shared_ptr<const QSet<T>> &previous,
                                                 const std::shared_ptr<const QSet<T>> &next)
{
    if (previous && next && *previous == *next)
        return previous;
    return next;
}

// `previous` when it exists and has the same keys with equal values as `next`; else `next`.
template <typename K, typename V>
std::shared_ptr<const QHash<K, V>> keepMapWhileEqual(const std::shared_ptr<const QHash<K, V>> &previous,
                                                     const std::shared_ptr<const QHash<K, V>> &next)
{
    if (previous && next && *previous == *next)
        return previous;
    return next;
}

} // namespace snapshot
