/*
 * Converts between a hat's art units and avatar pixels. seatScale gives the scale that fits the
 * hat's band to the avatar circle, wornPlacement turns it into a drawing square, and hatRoom and
 * hatRoomFor measure what sticks out of the avatar. Throughout, the art's view box starts at (-10,
 * -25), which is where the added 10 and 25 come from.
 */
#include "core/cosmetics/hat_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {

double seatScale(const HatSeat &seat)
{
    const auto rule = fitRule(seat.fit);
    if (!rule || seat.bandWidth <= 0)
        return 1;
    // 4 * 30 * sqrt(d (1 - d)) is the width of a circle of radius 30 at d * 60 below its top.
    return rule->widthFactor * 4 * 30 * std::sqrt(rule->depth * (1 - rule->depth)) / seat.bandWidth;
}

HeadCircle seatHead(const HatSeat &seat)
{
    const auto rule = fitRule(seat.fit);
    if (!rule)
        return HeadCircle{};
    const double s = seatScale(seat);
    // The circle's centre lies (0.5 - depth) * 60 pixels below the band; dividing by the scale
    // turns pixels into art units. Depth 0.2 at scale 0.8 gives 22.5 units and a radius of 37.5.
    return HeadCircle{seat.centerX, seat.bandY + (0.5 - rule->depth) * 2 * 30 / s, 30 / s};
}

HatPlacement wornPlacement(const Hat &hat, double size)
{
    const double s = seatScale(hat.seat);
    const double half = size / 2;
    const double unit = size / 60 * s;
    HatPlacement p;
    if (const auto rule = fitRule(hat.seat.fit)) {
        // Puts the seat's centre on the avatar's vertical axis and its band at `depth` of the
        // avatar's height.
        p.left = half - (hat.seat.centerX + 10) * unit;
        p.top = rule->depth * size - (hat.seat.bandY + 25) * unit;
    } else {
        // Without a fit rule, art point (50, 50) lands on the avatar's centre.
        p.left = half - 60 * unit;
        p.top = half - 75 * unit;
    }
    p.size = 120 * unit;
    p.origin = QPointF(half - p.left, -p.top);
    return p;
}

Insets hatRoom(const Hat *hat, double size)
{
    if (!hat || !std::isfinite(size) || size <= 0)
        return {};
    const HatPlacement p = wornPlacement(*hat, size);
    const double k = p.size / 120;
    const HatBox &box = hat->box;
    return Insets(std::max(0.0, -(p.left + (box.left + 10) * k)), std::max(0.0, -(p.top + (box.top + 25) * k)),
                  std::max(0.0, p.left + (box.right + 10) * k - size),
                  std::max(0.0, p.top + (box.bottom + 25) * k - size));
}

Insets hatRoomFor(const std::optional<QString> &hatId, bool sides, const Insets &existing,
                  const std::optional<QString> &weaponId, double size, const QString &kingsSwordVariant)
{
    const Hat *hat = hatById(hatId);
    Insets r = hatRoom(hat, size);
    // The larger of the two needs counts on each side, not their sum, because hat and weapon both
    // extend from the same avatar edge.
    if (weaponId && !weaponId->isEmpty())
        r = maxInsets(r, weaponReach(*weaponId, hat && hat->lowGrip, size, kingsSwordVariant));
    // Rounds up so that nothing is cut off: a need of 7.2 with 3 present asks for 5 more.
    auto beyond = [](double need, double have) { return std::ceil(std::max(0.0, need - have)); };
    return Insets(sides ? beyond(r.left(), existing.left()) : 0, beyond(r.top(), existing.top()),
                  sides ? beyond(r.right(), existing.right()) : 0, beyond(r.bottom(), existing.bottom()));
}

} // namespace cosmetics
