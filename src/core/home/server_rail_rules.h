#pragma once
// The rules of moving servers on the rail, without widgets: the reordered list, whether two
// orders are the same, and where a drop lands (on a tile by its half, or between tiles by the
// tiles' middles).
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/models/server.h"

namespace home {

// `servers` with the server `serverId` moved to `index` (clamped to the list without it), every
// server's position set to its new 0-based place. An unknown id gives an unchanged copy with the
// positions left as they were.
QList<Server> moveServer(const QList<Server> &servers, const QString &serverId, int index);

// Both lists hold the same ids in the same order.
bool sameServerOrder(const QList<Server> &a, const QList<Server> &b);

// The drop line while a drag hovers a tile `tileHeight` high, `y` px below its top: below the
// tile when more than half way down.
bool dropsBelow(int y, int tileHeight);

// The index of a drop on the tile of `targetId`: its place in `order` without `draggedId`, plus
// one when `below`. None when the target is the dragged server or not in the order.
std::optional<int> tileDropIndex(const QList<Server> &order, const QString &draggedId, const QString &targetId,
                                 bool below);

// The index of a drop between tiles at height `dropY`: the place, among the servers of `order`
// without `draggedId`, of the first whose tile middle is known (`middles`) and at or below
// `dropY`; the number of those servers when there is none. Servers without a middle (no laid-out
// tile) are skipped.
int gapDropIndex(const QList<Server> &order, const QString &draggedId, const QHash<QString, int> &middles, int dropY);

} // namespace home
