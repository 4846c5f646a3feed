#pragma once
// Vector art of the worn cosmetics (hats and weapons) and where they sit on an avatar: the hat
// catalogue entries, how far a hat or a weapon reaches beyond the avatar's box, and the painting
// of the hat's back layer, the hat and the held weapon. Ids come from the cosmetics catalogue.
#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <optional>

#include "core/services/cosmetics/worn_cosmetics.h"

class QPainter;

namespace hat_art {

enum class HatShape { brim, topHat, cap, cone, crown, helmet, beanie, ears, halo, hood, pumpkin, laurel, chef };

struct Hat
{
    QString id;
    HatShape shape = HatShape::brim;
    bool backLayer = false;  // part of the hat drawn behind the head
    bool weaponGrip = false; // the held weapon is raised
    bool legendary = false;
    // Worn placement in units of the avatar box: centre x, top y, width, height (y grows down).
    QRectF place;
    qreal tilt = 0; // degrees, clockwise
};

// Insets beyond each side of a box: left, top, right, bottom (each at least 0).
using Reach = QMarginsF;

// The catalogue entry of a hat id; none for an absent or unknown id.
std::optional<Hat> hatById(const std::optional<QString> &id);
// How far the hat reaches beyond a box of side `box` at its worn placement.
Reach hatRoom(const std::optional<Hat> &hat, qreal box);
// How far the weapon reaches beyond the box; zero for an unknown id.
Reach weaponReach(const QString &weaponId, bool grip, qreal box);
// The hat's bounds at its worn placement on `box`.
QRectF hatBounds(const QRectF &box, const Hat &hat);
// The side-wise larger of two reaches.
Reach maxReach(const Reach &a, const Reach &b);

// The colours a hat is painted in: the user's tint, else the palette's primary and secondary.
HatTint effectiveTint(const std::optional<HatTint> &tint);

// Painting, with the avatar box at `box` (a square). `scale` and `rotation` (degrees) animate the
// hat about its bottom centre; both leave the placement alone at 1 and 0.
void paintHatBack(QPainter *p, const QRectF &box, const Hat &hat, const HatTint &tint);
void paintHat(QPainter *p, const QRectF &box, const Hat &hat, const HatTint &tint, qreal scale = 1, qreal rotation = 0,
              bool glow = false);
// False for a weapon the catalogue lacks (nothing drawn).
bool paintWeapon(QPainter *p, const QRectF &box, const QString &weaponId, bool grip);

// The colour of the glow behind a legendary hat.
inline constexpr QRgb kHatGlow = 0xFFF4D06A;

} // namespace hat_art
