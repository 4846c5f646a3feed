#pragma once
// The SVG documents of a hat: its front layer (over the avatar, with the head clip and the brim
// shade defined in front of it), its back layer and its preview on an empty head, with the colour
// slots of a tinted hat filled from two colours.
#include <QColor>
#include <QHash>
#include <QString>

#include <optional>

namespace cosmetics {

struct Hat;

// A number with exactly three decimals ("50.000").
QString svgNum(double value);

// The eight tones of a tinted hat ("k1", "k2", "k3", "r1", "c1", "c2", "c3", "r2") as "#rrggbb",
// ramped from the two colours with their lightness first clamped to 0.45..0.63.
QHash<QString, QString> knitTones(const QColor &primary, const QColor &secondary);

// `body` with every "{word}" naming a tone replaced, for a tinted hat; unchanged otherwise.
QString fillHatSlots(const Hat &hat, const QString &body, const QColor &primary, const QColor &secondary);

// The <defs> of the head clip "head" and the brim shade "hatShade".
QString hatHeadClip(const Hat &hat);

QString hatSvg(const Hat &hat, const QColor &primary, const QColor &secondary);
// None when the hat has no back layer.
std::optional<QString> hatBackSvg(const Hat &hat, const QColor &primary, const QColor &secondary);
QString hatPreviewSvg(const Hat &hat, const QColor &primary, const QColor &secondary);

} // namespace cosmetics
