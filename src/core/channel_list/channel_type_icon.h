#pragma once
// The glyph in front of a channel's name: a hash for a text channel, a speaker for a voice
// channel, and for a private or hidden channel a small badge (padlock, crossed-out eye) sitting in
// a notch cut out of the glyph's lower end corner (lower left for right-to-left text). Drawn with
// paths only, so it paints the same everywhere; the channel rows pass 18 px.
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace channel_icon {

// Proportions of the icon size.
inline constexpr qreal kBadgeRatio = 0.62;      // badge box
inline constexpr qreal kOverhangRatio = 0.12;   // how far the badge reaches past the box
inline constexpr qreal kBadgeGlyphRatio = 0.92; // badge glyph inside its box
inline constexpr qreal kGapRatio = 0.06;        // ring between glyph and badge, of the width

enum class Badge { none, padlock, hidden };

// "private" gives the padlock, "hidden" the crossed-out eye, anything else none.
Badge badgeFor(const QString &visibility);

// The clip for a w x h glyph box: the box with a disc around the notch centre left out
// (even-odd fill of the box and the disc). The disc's radius is badgeSize / 2 + kGapRatio * w.
QPainterPath badgeCutout(qreal w, qreal h, qreal badgeSize, qreal overhang, bool rtl);

// Where the badge box sits for an icon of `size` at the origin.
QRectF badgeRect(qreal size, bool rtl);

// Paints the icon into `box` (a square).
void paint(QPainter &painter, const QRectF &box, bool isVoice, const QString &visibility, const QColor &color,
           bool rtl);

} // namespace channel_icon
