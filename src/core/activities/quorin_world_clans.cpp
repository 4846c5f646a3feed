/*
 * Filters the servers by owner and tag, keeping their order. An unknown or empty user ID gives an
 * empty list before any server is looked at.
 */
#include "core/activities/quorin_world_clans.h"

#include <QRegularExpression>

namespace activities {

QList<Server> untaggedServersOfMine(const QList<Server> &servers, const std::optional<QString> &me)
{
    QList<Server> out;
    if (!me || me->isEmpty())
        return out;
    static const QRegularExpression kTag(QStringLiteral("^[A-Z0-9]{3}$"));
    for (const Server &s : servers)
        if (s.ownerId() == *me && !(s.clanTag() && kTag.match(*s.clanTag()).hasMatch()))
            out.append(s);
    return out;
}

} // namespace activities
