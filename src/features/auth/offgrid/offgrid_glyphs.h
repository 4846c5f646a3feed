#pragma once
// Icons of the offgrid screens (Material icon font code points).
#include "kit/controls/buttons/glyph.h"

namespace offgrid_glyphs {
inline constexpr Glyph arrowBack{0xe5c4};
inline constexpr Glyph close{0xe5cd};
inline constexpr Glyph warning{0xe002};
inline constexpr Glyph gppBad{0xf012};
inline constexpr Glyph dns{0xe875};
inline constexpr Glyph addLink{0xe178};
inline constexpr Glyph openInNew{0xe89e};
inline constexpr Glyph expandMore{0xe5cf};
inline constexpr Glyph expandLess{0xe5ce};
} // namespace offgrid_glyphs
