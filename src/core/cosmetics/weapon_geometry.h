#pragma once
// Where a worn weapon is held on an avatar and how far it reaches outside the avatar's square.
// Pure geometry over the weapon catalogue; the drawing lives in kit/cosmetics.
#include <QMarginsF>
#include <QPointF>
#include <QString>

#include <optional>

namespace cosmetics {

struct Weapon;

// Insets beyond each side of a square: left, top, right, bottom (each at least 0).
using Insets = QMarginsF;
// The side-wise larger of two insets.
Insets maxInsets(const Insets &a, const Insets &b);

// Where the hand holds the weapon, in units of the avatar's side from its top-left corner, and
// the weapon's tilt in radians (negative leans its top to the left).
struct WeaponGrip
{
    double gripX = 0;
    double gripY = 0;
    double tiltRad = 0;
};
// The normal grip, or the lowered outer one (a worn hat's low-grip flag).
WeaponGrip weaponGrip(bool lowGrip);

// The art variant of the king's sword that is drawn: `remembered` when it is one of "regal",
// "small", "big", "normal" and "pink", else "regal".
QString kingsSwordShown(const QString &remembered);
// The weapon's size in hand: 1 for the king's sword shown as "regal", else its base scale.
double heldScale(const Weapon &weapon, const QString &kingsSwordVariant);
// The size of the drawn art relative to its box: 5 for the king's sword remembered as "big".
double variantScale(const Weapon &weapon, const QString &kingsSwordVariant);
// The whole SVG document of the weapon (view box "0 0 100 100").
QString weaponSvg(const Weapon &weapon, const QString &kingsSwordVariant);
// "assets/weapons/<id>.png"; none for the king's sword in a variant other than "regal".
std::optional<QString> weaponAsset(const Weapon &weapon, const QString &kingsSwordVariant);

// The held weapon's placement on an avatar of side `size`: a square box of side `box` whose
// top-left corner is `topLeft` before it turns by `tiltRad` about `pivot` (the grip), with the
// art of side `art` centred on it.
struct WeaponPlacement
{
    double box = 0;
    double art = 0;
    QPointF topLeft;
    QPointF pivot;
    double tiltRad = 0;
};
std::optional<WeaponPlacement> weaponPlacement(const QString &weaponId, bool lowGrip, double size,
                                               const QString &kingsSwordVariant = QStringLiteral("regal"));

// The room an avatar of side `size` needs outside its square for the held weapon's blade; zero
// for an id that is not a catalogue weapon.
Insets weaponReach(const QString &weaponId, bool lowGrip, double size,
                   const QString &kingsSwordVariant = QStringLiteral("regal"));

} // namespace cosmetics
