#pragma once
// Icons of the kit: glyphs of the Material icon font (installed with the system fonts), painted
// at a size and colour chosen at paint time so they follow the theme.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringView>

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

struct NamedGlyph
{
    const char *name; // the Material icon's name
    Glyph glyph;
};
// The icons a supporter level may wear, by their Material names.
inline constexpr NamedGlyph kLevelIcons[] = {
    {"auto_awesome", Glyph{0xe65f}},   {"local_fire_department", Glyph{0xef55}},
    {"military_tech", Glyph{0xea3f}},  {"workspace_premium", Glyph{0xe7af}},
    {"hexagon", Glyph{0xeb39}},        {"diamond", Glyph{0xead5}},
    {"whatshot", Glyph{0xe80e}},       {"star", Glyph{0xe838}},
    {"celebration", Glyph{0xea65}},    {"emoji_events", Glyph{0xea23}},
    {"favorite", Glyph{0xe87d}},       {"bolt", Glyph{0xea0b}},
    {"rocket_launch", Glyph{0xeb9b}},  {"shield", Glyph{0xe9e0}},
    {"verified", Glyph{0xef76}},       {"thumb_up", Glyph{0xe8dc}},
    {"music_note", Glyph{0xe405}},     {"headphones", Glyph{0xf01f}},
    {"sports_esports", Glyph{0xea28}}, {"palette", Glyph{0xe40a}},
    {"pets", Glyph{0xe91d}},           {"eco", Glyph{0xea35}},
    {"local_florist", Glyph{0xe545}},  {"wb_sunny", Glyph{0xe430}},
    {"dark_mode", Glyph{0xe51c}},      {"ac_unit", Glyph{0xeb3b}},
    {"water_drop", Glyph{0xe798}},     {"local_cafe", Glyph{0xe541}},
    {"cake", Glyph{0xe7e9}},           {"card_giftcard", Glyph{0xe8f6}},
    {"flag", Glyph{0xe153}},           {"castle", Glyph{0xeab1}},
};
// The level icon of that Material name; null for any other name.
Glyph levelIcon(QStringView name);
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
