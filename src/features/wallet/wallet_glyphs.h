#pragma once
// The Material icons the wallet screens draw, by name.
#include <QStringView>

#include "kit/controls/buttons/glyph.h"

namespace wallet {

// The icon of that Material name; the tune icon for a name it does not know.
Glyph historyGlyph(QStringView name);

namespace glyphs {
inline constexpr Glyph bolt{0xea0b};
inline constexpr Glyph cloudOutline{0xe2c2}; // cloud_queue
inline constexpr Glyph close{0xe5cd};
inline constexpr Glyph trophyOutline{0xea23};
} // namespace glyphs

} // namespace wallet
