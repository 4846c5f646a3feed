#pragma once
// The application style's scroll bar: a thin track without arrow buttons, its thumb a rounded bar
// in the theme's ink that darkens under the pointer and while dragged.
#include <QRect>
#include <QStyle>
#include <QStyleOption>

#include "kit/theme/app_theme.h"

class QPainter;

namespace style_scrollbar {

inline constexpr int kExtent = 10; // across the bar
inline constexpr int kMinThumbLength = 24;

// The rectangle of `sub` in the bar `option` describes: the groove is the whole bar, the arrow
// buttons have none.
QRect subControlRect(const QStyleOptionSlider *option, QStyle::SubControl sub);
void paint(const AppTheme &theme, const QStyleOptionSlider *option, QPainter *painter);

} // namespace style_scrollbar
