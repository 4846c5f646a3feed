#pragma once
// Icons of the kit: glyphs of the Material icon font (installed with the system fonts), painted
// at a size and colour chosen at paint time so they follow the theme.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

struct Glyph
{
    char16_t code = 0;

    constexpr bool isNull() const { return code == 0; }
    constexpr bool operator==(const Glyph &) const = default;
};

namespace glyphs {
inline constexpr Glyph autoAwesome{0xe65f}; // the sparkle, drawn as the Sparks spark
inline constexpr Glyph helpOutline{0xe8fd};
inline constexpr Glyph notificationsNone{0xe7f5};
inline constexpr Glyph notificationsOff{0xe7f6};
inline constexpr Glyph alternateEmail{0xe0e6};
inline constexpr Glyph chevronLeft{0xe5cb};
inline constexpr Glyph chevronRight{0xe5cc};
inline constexpr Glyph visibility{0xe8f4};
inline constexpr Glyph visibilityOff{0xe8f5};
inline constexpr Glyph star{0xe838};
inline constexpr Glyph starBorder{0xe83a};
inline constexpr Glyph playArrow{0xe037};
inline constexpr Glyph refresh{0xe5d5};
inline constexpr Glyph deleteOutline{0xe92e};
inline constexpr Glyph cloudOff{0xe2c1};
inline constexpr Glyph inbox{0xe156};
inline constexpr Glyph settings{0xe8b8};
inline constexpr Glyph person{0xe7fd};
inline constexpr Glyph palette{0xe40a};
inline constexpr Glyph notifications{0xe7f4};
inline constexpr Glyph add{0xe145};
inline constexpr Glyph search{0xe8b6};
inline constexpr Glyph mic{0xe029};
inline constexpr Glyph micOff{0xe02b};
inline constexpr Glyph headset{0xe310};
inline constexpr Glyph headsetOff{0xe311};
inline constexpr Glyph callEnd{0xe0b1};
inline constexpr Glyph videocam{0xe04b};
} // namespace glyphs

namespace glyph {

// The family of the icon font, loaded on first use; empty when the font is missing (icons are
// then left out, the rest of a control still paints).
QString iconFamily();
QFont iconFont(qreal pixelSize);

// Paints `g` at `size` px in `color`, centred in `box`.
void paint(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color);

// Paints the spark of the Sparks currency in a `size` box; the badges install it at start-up.
using SparkPainter = std::function<void(QPainter *painter, const QRectF &box, const QColor &color)>;
void setSparkPainter(SparkPainter painter);
bool hasSparkPainter();

// As paint, but the sparkle glyph shows as the spark when a spark painter is installed.
void paintIconOrSpark(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color);

// The chevron that points to the end of a line in `direction`.
inline Glyph chevronToEnd(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? glyphs::chevronLeft : glyphs::chevronRight;
}

} // namespace glyph
