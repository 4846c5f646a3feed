#pragma once
// Where a hat sits on an avatar: its seat turned into a placement of the art's view box
// ("-10 -25 120 120") over an avatar square, and the room the hat (and a held weapon) needs
// outside that square. Pure geometry over the hat catalogue.
#include <QPointF>
#include <QString>

#include <optional>

#include "core/cosmetics/weapon_geometry.h"

namespace cosmetics {

struct Hat;
struct HatSeat;

struct HeadCircle
{
    double cx = 50, cy = 50, r = 30;
};

// Pixels per art unit relative to an avatar 60 pixels wide (1 for around and hover).
double seatScale(const HatSeat &seat);
// The avatar circle in art space.
HeadCircle seatHead(const HatSeat &seat);

// The square in which the whole view box is drawn, in avatar space (origin at the avatar's
// top-left corner), and the avatar's top-centre point inside that square.
struct HatPlacement
{
    double size = 0;
    double left = 0;
    double top = 0;
    QPointF origin;
};
HatPlacement wornPlacement(const Hat &hat, double size);

// How far the drawn hat sticks out of an avatar square of side `size`; zero without a hat.
Insets hatRoom(const Hat *hat, double size);

// Whole-pixel room that hat and weapon together need beyond `existing`; `sides` false keeps
// left and right at 0. An unknown hat or an empty weapon id adds nothing.
Insets hatRoomFor(const std::optional<QString> &hatId, bool sides, const Insets &existing,
                  const std::optional<QString> &weaponId, double size,
                  const QString &kingsSwordVariant = QStringLiteral("regal"));

} // namespace cosmetics
