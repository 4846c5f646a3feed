/*
 * Reorders the servers of the rail and turns a drop position into a list index. Both drop
 * functions count places with the dragged server left out, which is how moveServer reads its
 * index, so their results can be passed to it unadjusted.
 */
#include "core/home/server_rail_rules.h"

#include <algorithm>

namespace home {

QList<Server> moveServer(const QList<Server> &servers, const QString &serverId, int index)
{
    const auto found =
        std::find_if(servers.cbegin(), servers.cend(), [&serverId](const Server &s) { return s.id() == serverId; });
    if (found == servers.cend())
        return servers;
    QList<Server> out = servers;
    // Taken out before the index is clamped: moving A in [A, B, C] to 1 gives [B, A, C], and 2 or
    // more puts it last.
    const Server moved = out.takeAt(found - servers.cbegin());
    out.insert(std::clamp<qsizetype>(index, 0, out.size()), moved);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = out[i].copyWith({.position = i});
    return out;
}

bool sameServerOrder(const QList<Server> &a, const QList<Server> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const Server &x, const Server &y) { return x.id() == y.id(); });
}

bool dropsBelow(int y, int tileHeight)
{
    return 2 * y > tileHeight;
}

std::optional<int> tileDropIndex(const QList<Server> &order, const QString &draggedId, const QString &targetId,
                                 bool below)
{
    if (targetId == draggedId)
        return std::nullopt;
    int place = 0;
    for (const Server &server : order) {
        if (server.id() == draggedId)
            continue;
        // Dragging A below C in [A, B, C]: B is place 0, C is place 1, so the result is 2.
        if (server.id() == targetId)
            return place + (below ? 1 : 0);
        ++place;
    }
    return std::nullopt;
}

int gapDropIndex(const QList<Server> &order, const QString &draggedId, const QHash<QString, int> &middles, int dropY)
{
    int place = 0;
    for (const Server &server : order) {
        if (server.id() == draggedId)
            continue;
        // A server without a known middle cannot end the search, yet it still adds to the place.
        if (const auto it = middles.constFind(server.id()); it != middles.cend() && *it >= dropY)
            return place;
        ++place;
    }
    return place;
}

} // namespace home
