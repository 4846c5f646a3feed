/*
 * Small rules without state: each function reads only its arguments and answers with a new value,
 * and hasAccess also decides which channels automatic selection may pick.
 */
#include "core/channel_list/channel_list_rules.h"

#include <algorithm>

namespace channel_list {

bool hasAccess(const Channel &c)
{
    return c.hasAccess().value_or(true);
}

QList<Channel> sortedByPosition(QList<Channel> list)
{
    // Sorts the function's own copy, so the caller's list keeps its order; positions 2, 1, 1 come
    // out as 1, 1, 2 with the two equal ones as they stood.
    std::stable_sort(list.begin(), list.end(),
                     [](const Channel &a, const Channel &b) { return a.position() < b.position(); });
    return list;
}

QList<Category> sortedByPosition(QList<Category> list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const Category &a, const Category &b) { return a.position() < b.position(); });
    return list;
}

std::optional<Channel> firstAccessibleTextChannel(const QList<Channel> &channels)
{
    for (const Channel &c : channels)
        if (c.type() == QLatin1String("text") && hasAccess(c))
            return c;
    return std::nullopt;
}

std::optional<QString> categoryNameToSave(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool mentions(const QString &lowerText, const std::optional<QString> &username, const QSet<QString> &patterns)
{
    if (!lowerText.contains(QLatin1Char('@')))
        return false;
    if (lowerText.contains(QLatin1String("@everyone")))
        return true;
    // Only the username is lower-cased here; the patterns below are compared as given, so they
    // must arrive in lower case and without the "@".
    if (username && !username->isEmpty() && lowerText.contains(QLatin1Char('@') + username->toLower()))
        return true;
    for (const QString &p : patterns)
        if (!p.isEmpty() && lowerText.contains(QLatin1Char('@') + p))
            return true;
    return false;
}

} // namespace channel_list
