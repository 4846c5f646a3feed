#pragma once
// The controls the application style paints from the theme alone: the switch, the check box and
// the radio button, the input box (also a combo box's, with its chevron) and the slider. Each
// reads the option's state; the caller gives the rectangles that need the style's layout.
#include <QRect>
#include <QRectF>
#include <QStyleOption>

#include "kit/theme/app_theme.h"

class QPainter;

namespace style_paint {

void switchTrack(const AppTheme &theme, const QStyleOption *option, QPainter *painter);
void checkBox(const AppTheme &theme, const QStyleOption *option, QPainter *painter);
void radio(const AppTheme &theme, const QStyleOption *option, QPainter *painter);
void inputBox(const AppTheme &theme, const QStyleOption *option, QPainter *painter, bool focused);
// `arrow` is the combo box's arrow area.
void comboBox(const AppTheme &theme, const QStyleOptionComboBox *option, QPainter *painter, const QRectF &arrow);
// `groove` and `handle` are the slider's, as the style lays them out.
void slider(const AppTheme &theme, const QStyleOptionSlider *option, QPainter *painter, const QRect &groove,
            const QRect &handle);

} // namespace style_paint
