/*
 * Lays out and paints a scroll bar without arrow buttons. subControlRect works out the thumb from
 * the range and page step and cuts the bar into page area, thumb and page area; paint asks it for
 * the thumb, so what is drawn and what the mouse hits agree. Neither keeps state.
 */
#include "kit/theme/style_scrollbar.h"

#include <QPainter>

#include <algorithm>

#include "core/theme/color_math.h"

namespace style_scrollbar {

namespace {

constexpr qreal kThumbInset = 2.0; // between the thumb and the bar's long sides

} // namespace

QRect subControlRect(const QStyleOptionSlider *option, QStyle::SubControl sub)
{
    const QRect bar = option->rect;
    const bool horizontal = option->orientation == Qt::Horizontal;
    const int length = horizontal ? bar.width() : bar.height();
    // 64-bit, because the span between two int limits can exceed an int.
    const qint64 range = qint64(option->maximum) - option->minimum;
    int thumb = length;
    // The thumb's share of the bar is the page's share of range plus page: on a 200-px bar with
    // range 0 to 300 and page step 100 it is 200 * 100 / 400 = 50 px. Without a range it fills the
    // bar.
    if (range > 0)
        thumb = int(qint64(length) * option->pageStep / std::max<qint64>(1, range + option->pageStep));
    // On a bar shorter than kMinThumbLength the lower bound becomes the bar's length, since
    // std::clamp needs its low bound not above its high one.
    thumb = std::clamp(thumb, std::min(kMinThumbLength, length), length);
    // The thumb travels over what it leaves free: 150 px for a 50-px thumb on a 200-px bar, so
    // position 150 of 300 starts it at 75.
    const int start = QStyle::sliderPositionFromValue(option->minimum, option->maximum, option->sliderPosition,
                                                      length - thumb, option->upsideDown);
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(bar.left() + from, bar.top(), size, bar.height())
                          : QRect(bar.left(), bar.top() + from, bar.width(), size);
    };
    switch (sub) {
    case QStyle::SC_ScrollBarGroove:
        return bar;
    case QStyle::SC_ScrollBarSlider:
        return along(start, thumb);
    case QStyle::SC_ScrollBarSubPage:
        return along(0, start);
    case QStyle::SC_ScrollBarAddPage:
        return along(start + thumb, length - start - thumb);
    default:
        return {}; // no arrow buttons, no first and last buttons
    }
}

void paint(const AppTheme &theme, const QStyleOptionSlider *option, QPainter *painter)
{
    if (option->maximum <= option->minimum)
        return; // nothing to scroll: the bar stays empty
    const bool pressed =
        (option->state & QStyle::State_Sunken) && option->activeSubControls == QStyle::SC_ScrollBarSlider;
    // Hover counts anywhere on the bar, while pressing counts on the thumb alone.
    const bool hovered = (option->state & QStyle::State_MouseOver);
    const qreal alpha = !(option->state & QStyle::State_Enabled) ? 0.16 : pressed ? 0.6 : hovered ? 0.45 : 0.28;
    QRectF thumb = subControlRect(option, QStyle::SC_ScrollBarSlider);
    thumb = option->orientation == Qt::Horizontal ? thumb.adjusted(1, kThumbInset, -1, -kThumbInset)
                                                  : thumb.adjusted(kThumbInset, 1, -kThumbInset, -1);
    const qreal radius = std::min(thumb.width(), thumb.height()) / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors::withAlpha(theme.ink, alpha));
    painter->drawRoundedRect(thumb, radius, radius);
    painter->restore();
}

} // namespace style_scrollbar
