#pragma once
// The art of a forge item in a box: a catalogue hat or weapon through the avatar cosmetics'
// painting, a vehicle as the car glyph; nothing for any other kind. Also the forge's icons.
#include <QRectF>

#include <optional>

#include "core/models/rewards.h"
#include "kit/controls/buttons/glyph.h"

class QPainter;

namespace forge {

inline constexpr Glyph kFlameGlyph{0xef55};
inline constexpr Glyph kCarGlyph{0xe531};
inline constexpr Glyph kHangerGlyph{0xf19e};
inline constexpr Glyph kShieldGlyph{0xe9e0};
inline constexpr Glyph kBoltGlyph{0xea0b};

void paintArt(QPainter &p, const RewardItem &item, const QRectF &box);
void paintKindArt(QPainter &p, const QString &kind, const QString &ref, const QRectF &box);

// A figure: a round avatar with the user's initial wearing a catalogue hat and weapon.
void paintFigure(QPainter &p, const QRectF &avatarBox, const QString &name, const std::optional<QString> &hatId,
                 const std::optional<QString> &weaponId);

} // namespace forge
