#pragma once
// Draws a catalogue banner: the flat face (base colour, pattern, moving effect) rastered once per
// banner, size and (for moving effects) thirtieth of a second into a bounded cache, then laid on as
// vertical strips waved like cloth hanging from a pole on its left edge. Also the veil that keeps
// text readable over a banner in the current theme.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "core/services/cosmetics/cosmetics_catalog.h"

class QPainter;

namespace cosmetics {

// The waved banner in `rect` at `time` seconds; `wave` 0 draws the face flat, 1 at full strength.
// Nothing for a rectangle that is empty, not finite or absurdly large.
void paintBanner(QPainter &painter, const QRectF &rect, const BannerItem &item, double time, double wave);
// The face of `item` for a logical `size` at `time`, from the caches (drawn when missing or, for
// a moving effect, when drawn for a time 1/30 s or more away), rastered at up to twice the size.
QImage bannerFace(const BannerItem &item, QSizeF size, double time);
// Draws the flat face at logical `size` from the painter's origin (no caching).
void paintBannerFace(QPainter &painter, QSizeF size, const BannerItem &item, double time);

// The veil laid over a banner behind text in the current theme, or none: a light banner in a
// dark theme gets black at 0.35; a dark banner in a light theme the least white veil that keeps
// the theme's text readable.
std::optional<QColor> bannerVeil(const BannerItem &item);

// How a banner lies behind a row or in a swatch: the banner `bleed` px taller above and below
// the box, mirrored left to right, under `veil`, inside corners of `radius`, and (when `fades`)
// faded from `strength` at the anchored side (the right one when `anchorRight`) to nothing at the
// 0.45 mark's half and the other side's zero.
struct BannerLook
{
    bool fades = true;
    double strength = 0.55;
    bool anchorRight = false;
    bool mirrored = false;
    double bleed = 0;
    double radius = 0;
    std::optional<QColor> veil;
};
// The banner as `look` lays it in a box of `size` at `dpr`, drawn now (not cached).
QImage bannerPicture(const BannerItem &item, QSize size, double dpr, double time, double wave, const BannerLook &look);
// The still banner behind a painted row in `box` (the backdrop's look: strength, the end side
// when `fromEnd`, veiled for the theme, wave 0.6), from a bounded cache of pictures.
void paintBannerBackdrop(QPainter &painter, const QRect &box, const BannerItem &item, double strength, bool fromEnd,
                         bool rightToLeft, double radius);

// What the face caches hold (tests and benches).
namespace banner_faces {
int stillCount();
int movingCount();
bool holds(const QString &key);
// Faces drawn since the process started.
quint64 drawn();
// Empties both caches and the veils.
void clearForTesting();
} // namespace banner_faces

} // namespace cosmetics
