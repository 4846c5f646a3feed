/*
 * Works out where a held weapon sits on an avatar, which drawing it uses and how far it sticks
 * out. The grip and the weapon's scale give a placement, and the reach is measured by turning the
 * blade's corners through that same placement, so the two have to change together. The king's
 * sword is the special case throughout: its remembered variant decides its size, its drawing and
 * whether it has a picture file.
 */
#include "core/cosmetics/weapon_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/cosmetics_records.h"

namespace cosmetics {
namespace {

const QString kKingsSword = QStringLiteral("kings_sword");
const QString kRegal = QStringLiteral("regal");

bool isKingsSword(const Weapon &weapon)
{
    return weapon.id == kKingsSword;
}

} // namespace

Insets maxInsets(const Insets &a, const Insets &b)
{
    return Insets(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
                  std::max(a.bottom(), b.bottom()));
}

WeaponGrip weaponGrip(bool lowGrip)
{
    if (lowGrip)
        return WeaponGrip{-0.18, 1.06, -std::numbers::pi / 10};
    return WeaponGrip{0.1, 0.86, -0.4886921905584123};
}

QString kingsSwordShown(const QString &remembered)
{
    static const QStringList variants{kRegal, QStringLiteral("small"), QStringLiteral("big"), QStringLiteral("normal"),
                                      QStringLiteral("pink")};
    return variants.contains(remembered) ? remembered : kRegal;
}

double heldScale(const Weapon &weapon, const QString &kingsSwordVariant)
{
    if (isKingsSword(weapon) && kingsSwordShown(kingsSwordVariant) == kRegal)
        return 1.0;
    return weapon.baseScale;
}

double variantScale(const Weapon &weapon, const QString &kingsSwordVariant)
{
    return isKingsSword(weapon) && kingsSwordVariant == QLatin1String("big") ? 5.0 : 1.0;
}

QString weaponSvg(const Weapon &weapon, const QString &kingsSwordVariant)
{
    QString body = weapon.art;
    if (isKingsSword(weapon)) {
        // A variant without art falls back to the regal art, and then to the weapon's own art from
        // the catalogue.
        body = kingsSwordVariantArt(kingsSwordShown(kingsSwordVariant));
        if (body.isEmpty())
            body = kingsSwordVariantArt(kRegal);
        if (body.isEmpty())
            body = weapon.art;
    }
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)") + body +
           QStringLiteral("</svg>");
}

std::optional<QString> weaponAsset(const Weapon &weapon, const QString &kingsSwordVariant)
{
    if (isKingsSword(weapon) && kingsSwordShown(kingsSwordVariant) != kRegal)
        return std::nullopt;
    return QStringLiteral("assets/weapons/") + weapon.id + QStringLiteral(".png");
}

std::optional<WeaponPlacement> weaponPlacement(const QString &weaponId, bool lowGrip, double size,
                                               const QString &kingsSwordVariant)
{
    const Weapon *weapon = weaponById(weaponId);
    if (!weapon || !std::isfinite(size) || size <= 0)
        return std::nullopt;
    const WeaponGrip grip = weaponGrip(lowGrip);
    WeaponPlacement p;
    p.box = 0.92 * size * heldScale(*weapon, kingsSwordVariant);
    // Only the art grows with the variant. The box, and with it the pivot and the top-left corner,
    // stays as it was.
    p.art = p.box * variantScale(*weapon, kingsSwordVariant);
    p.pivot = QPointF(grip.gripX * size, grip.gripY * size);
    // The grip lies halfway across the box and 84% down it. At size 100 with the normal grip and
    // scale 1, the box is 92, the pivot (10, 86) and the corner (-36, 8.72).
    p.topLeft = QPointF(p.pivot.x() - p.box / 2, p.pivot.y() - 0.84 * p.box);
    p.tiltRad = grip.tiltRad;
    return p;
}

Insets weaponReach(const QString &weaponId, bool lowGrip, double size, const QString &kingsSwordVariant)
{
    const auto p = weaponPlacement(weaponId, lowGrip, size, kingsSwordVariant);
    if (!p)
        return {};
    const double c = std::cos(p->tiltRad), s = std::sin(p->tiltRad);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // The blade region of the 100 x 100 drawing.
    for (double px : {0.36, 0.64})
        for (double py : {0.05, 0.95}) {
            const double lx = p->art * (px - 0.5);
            // Measured from the pivot, because the turn is about it: the box's centre lies 0.34 of
            // the box above the grip, and the art is centred there.
            const double ly = p->box / 2 - 0.84 * p->box + p->art * (py - 0.5);
            const double x = lx * c - ly * s + p->pivot.x();
            const double y = lx * s + ly * c + p->pivot.y();
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    // A side the blade does not cross gives 0. In the example of size 100 and scale 1, the blade
    // spans about -35.5 to 26.1 across and 15.8 to 101.0 down, so the insets are 35.5 left and 1.0
    // bottom.
    return Insets(std::max(0.0, -minX), std::max(0.0, -minY), std::max(0.0, maxX - size), std::max(0.0, maxY - size));
}

} // namespace cosmetics
