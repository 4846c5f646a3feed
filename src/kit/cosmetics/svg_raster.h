#pragma once
// The cosmetics' SVG art as pictures: rendered once per item, colours and device-pixel size into
// a premultiplied image and kept in a bounded cache (least recently used out, 256 entries), so
// painting never parses SVG. UI thread only.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace cosmetics {

struct Hat;
struct Weapon;

// The document drawn to fill `pixels` (its view box scaled to the whole image); a null image
// for an empty size or a text the renderer refuses.
QImage renderSvg(const QString &svg, QSize pixels);

enum class HatLayer { front, back, preview };
// The hat's layer drawn `side` device pixels wide and tall (the whole view box of the layer, or
// the crop for the preview); null when the layer is missing or empty.
QImage hatImage(const Hat &hat, HatLayer layer, const QColor &primary, const QColor &secondary, int side);
// The weapon's drawing `side` device pixels wide and tall.
QImage weaponImage(const Weapon &weapon, const QString &kingsSwordVariant, int side);

inline constexpr int kSvgCacheEntries = 256;
// Entries held now; for tests.
int svgCacheSize();
void clearSvgCache();

} // namespace cosmetics
