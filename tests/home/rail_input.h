#pragma once
// Clicks on the painted tiles of the home window's server rail, found by server id.
#include <QTest>

#include "features/home/home_screen.h"
#include "features/home/server_rail.h"

namespace testsupport {

// Scrolls the tile of `serverId` fully into view, as a user would, and clicks it; false when the
// rail has no tile for it.
inline bool clickTile(ServerRail *rail, const QString &serverId)
{
    if (!rail->scrollToTile(serverId))
        return false;
    const std::optional<QRect> box = rail->tileRect(serverId);
    if (!box)
        return false;
    QWidget *target = rail->childAt(box->center());
    if (!target)
        target = rail;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(rail, box->center()));
    return true;
}

inline bool clickTile(HomeScreen *window, const QString &serverId)
{
    return clickTile(window->rail(), serverId);
}

// Whether the rail paints a tile for `serverId` (in its order, scrolled into view or not).
inline bool tileListed(HomeScreen *window, const QString &serverId)
{
    return window->rail()->shownOrder().contains(serverId);
}

} // namespace testsupport
