#pragma once
// Painting the worn cosmetics' art on an avatar from the cached pictures of svg_raster.h: a hat
// layer at its worn placement (turned and scaled about the avatar's top centre while it tips) and
// the held weapon at its grip.
#include <QColor>
#include <QRectF>
#include <QString>

#include "kit/cosmetics/svg_raster.h"

class QPainter;

namespace cosmetics {

// Whether the catalogue has drawn art for the hat or the weapon.
bool hatHasArt(const Hat &hat);
bool weaponHasArt(const QString &weaponId);

// The layer's picture filling `target` (the whole view box), with the golden glow behind a
// legendary hat's front when `glow` is set. False when the layer has no art.
bool paintHatPicture(QPainter *p, const QRectF &target, const Hat &hat, HatLayer layer, const QColor &primary,
                     const QColor &secondary, bool glow = false);
// `box` is the avatar's square. Nothing is drawn (false) when the layer has no art.
bool paintHatLayer(QPainter *p, const QRectF &box, const Hat &hat, HatLayer layer, const QColor &primary,
                   const QColor &secondary, qreal scale = 1, qreal rotationDeg = 0, bool glow = false);
bool paintHeldWeapon(QPainter *p, const QRectF &box, const QString &weaponId, bool lowGrip,
                     const QString &kingsSwordVariant = QStringLiteral("regal"));

// The golden glow of a legendary hat: the picture's shape in #F4D06A at 0.75, blurred (three box
// passes approximating a Gaussian of `sigma` pixels). Cached beside the pictures.
QImage glowOf(const QImage &picture, qreal sigma);

} // namespace cosmetics
