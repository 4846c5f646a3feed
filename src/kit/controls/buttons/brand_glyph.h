#pragma once
// Brand marks of outside sites (the link cards' site icons) from the Fork Awesome font, painted
// like the kit's icons; left out when that font is missing. Defined in glyph.cpp beside the icon
// font's loader.
#include "kit/controls/buttons/glyph.h"

namespace glyph {

namespace brands {
inline constexpr Glyph facebook{0xf230};
inline constexpr Glyph instagram{0xf16d};
inline constexpr Glyph youtube{0xf16a};
inline constexpr Glyph twitter{0xf099};
} // namespace brands

// The family of the brand font, loaded on first use; empty when the font is missing.
QString brandFamily();
// Paints the brand mark `g` at `size` px in `color`, centred in `box`.
void paintBrand(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color);

} // namespace glyph
