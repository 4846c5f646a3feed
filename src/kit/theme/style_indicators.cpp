/*
 * Paints indicators and boxes straight from the theme, with no widget in hand: the state comes
 * from the option's flags and the size from its rectangle. Boxes and tracks go through
 * decoration::paintBox, while ellipses, marks and the chevron are drawn between save and restore,
 * so the painter's pen, brush and render hints come back unchanged. comboBox builds on inputBox
 * and adds the chevron; the other functions stand alone. Nothing is kept between calls.
 */
#include "kit/theme/style_indicators.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "core/theme/color_math.h"
#include "kit/theme/decoration_painter.h"

namespace style_paint {


void switchTrack(const AppTheme &theme, const QStyleOption *option, QPainter *painter)
{
    const SwitchStyle &s = theme.switchStyle;
    const bool on = option->state & QStyle::State_On;
    const bool enabled = option->state & QStyle::State_Enabled;
    const QRectF track = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    decoration::paintBox(painter, track, track.height() / 2.0, s.track(on, enabled),
                         BorderSide{s.outline(on), s.outlineWidth});
    // The knob grows when the switch turns on. In a 36 by 20 rectangle the track is 19 high, so
    // the knob is 13 wide when on and 11 when off, centred at x = 26 or x = 10, half a track
    // height from its end.
    const qreal d = on ? track.height() - 6 : track.height() - 8;
    const qreal cx = on ? track.right() - track.height() / 2.0 : track.left() + track.height() / 2.0;
    const QRectF knob(cx - d / 2.0, track.center().y() - d / 2.0, d, d);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(enabled ? s.thumb(on) : colors::withAlpha(s.thumb(on), 0.6));
    painter->drawEllipse(knob);
    painter->restore();
}

void checkBox(const AppTheme &theme, const QStyleOption *option, QPainter *painter)
{
    const CheckBoxStyle &s = theme.checkBox;
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & QStyle::State_On;
    const bool partial = option->state & QStyle::State_NoChange;
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    if (on || partial) {
        // When disabled, a filled box swaps its fill for faded ink but keeps the mark's own
        // colour; an empty one fades its border instead.
        decoration::paintBox(painter, box, s.radius, enabled ? s.checkedFill : colors::withAlpha(theme.ink, 0.38));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(s.check, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (partial) {
            painter->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
        } else {
            QPainterPath mark;
            // The tick's corners are fractions of the box, so it scales with the indicator. An
            // 18-px indicator leaves a 16-px box, with the corners at about (3.8, 8.3), (6.9,
            // 11.2) and (12.3, 5.0) from its top left.
            mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
            mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.31);
            painter->drawPath(mark);
        }
        painter->restore();
    } else {
        BorderSide border = s.border;
        if (!enabled)
            border.color = colors::withAlpha(theme.ink, 0.38);
        decoration::paintBox(painter, box, s.radius, s.uncheckedFill, border);
    }
}

void radio(const AppTheme &theme, const QStyleOption *option, QPainter *painter)
{
    const RadioStyle &s = theme.radio;
    const bool on = option->state & QStyle::State_On;
    QColor colour = on ? s.selected : s.unselected;
    if (!(option->state & QStyle::State_Enabled))
        colour = colors::withAlpha(theme.ink, 0.38);
    // The inset leaves room for the 2-px ring, which the pen centres on the ellipse's edge and so
    // spreads 1 px outside it.
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 2.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(box);
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        // Relative to the ring, so the dot scales with it: an 18-px indicator gives a 15-px ring,
        // an inset of 4.05 and a dot 6.9 across.
        const qreal inset = box.width() * 0.27;
        painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    }
    painter->restore();
}

void inputBox(const AppTheme &theme, const QStyleOption *option, QPainter *painter, bool focused)
{
    const InputStyle &s = theme.input;
    BorderSide border = focused ? s.focusedBorder : s.enabledBorder;
    QColor fill = s.fill;
    // Disabled wins over focused: the border keeps the width picked above but loses its colour.
    if (!(option->state & QStyle::State_Enabled)) {
        border.color = colors::withAlpha(theme.ink, 0.12);
        fill = colors::withAlpha(fill, 0.6);
    }
    decoration::paintBox(painter, QRectF(option->rect), s.radius, fill, border);
}

// A combo box: an input box with a chevron at its end.
void comboBox(const AppTheme &theme, const QStyleOptionComboBox *option, QPainter *painter, const QRectF &arrow)
{
    // State_On marks a combo box whose list is open, which keeps the focused border while the
    // popup holds the focus.
    inputBox(theme, option, painter, option->state & (QStyle::QStyle::State_HasFocus | QStyle::QStyle::State_On));
    const QPointF c = arrow.center();
    QPainterPath chevron;
    chevron.moveTo(c + QPointF(-4, -2));
    chevron.lineTo(c + QPointF(0, 2));
    chevron.lineTo(c + QPointF(4, -2));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colors::withAlpha(theme.ink, (option->state & QStyle::State_Enabled) ? 0.7 : 0.38), 1.6, Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(chevron);
    painter->restore();
}

void slider(const AppTheme &theme, const QStyleOptionSlider *option, QPainter *painter, const QRect &groove,
            const QRect &handle)
{
    const SliderStyle &s = theme.slider;
    const bool horizontal = option->orientation == Qt::Horizontal;
    // Both the track and the thumb are placed from the handle's centre, so the track runs through
    // the middle of the thumb whatever the groove's thickness.
    const QPointF centre = QRectF(handle).center();
    const qreal half = s.trackHeight / 2.0;

    QRectF track = horizontal ? QRectF(groove.left(), centre.y() - half, groove.width(), s.trackHeight)
                              : QRectF(centre.x() - half, groove.top(), s.trackHeight, groove.height());
    decoration::paintBox(painter, track, half, s.inactiveTrack);
    // The active part runs from the minimum end to the thumb.
    const bool minAtStart =
        horizontal ? (option->upsideDown == (option->direction == Qt::RightToLeft)) : option->upsideDown;
    QRectF active = track;
    if (horizontal) {
        if (minAtStart)
            active.setRight(centre.x());
        else
            active.setLeft(centre.x());
    } else {
        if (minAtStart)
            active.setBottom(centre.y());
        else
            active.setTop(centre.y());
    }
    QColor activeColour = s.activeTrack;
    if (!(option->state & QStyle::State_Enabled))
        activeColour = colors::withAlpha(theme.ink, 0.38);
    decoration::paintBox(painter, active, half, activeColour);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const bool pressed =
        (option->state & QStyle::State_Sunken) && (option->activeSubControls & QStyle::SC_SliderHandle);
    const bool hovered =
        (option->state & QStyle::State_MouseOver) && (option->activeSubControls & QStyle::SC_SliderHandle);
    // The halo answers to the handle, not to the whole slider: hover and press count when the
    // handle is the active sub-control. Focus counts when the keyboard moved it, so a click leaves
    // no lasting halo.
    if (pressed || hovered ||
        (option->state & QStyle::State_HasFocus && option->state & QStyle::State_KeyboardFocusChange)) {
        painter->setBrush(s.overlay);
        painter->drawEllipse(centre, s.thumbRadius * 1.5, s.thumbRadius * 1.5);
    }
    const qreal elevation = pressed ? s.pressedElevation : s.elevation;
    // A higher thumb casts a darker and lower shadow: an elevation of 2 gives alpha 56 and a shift
    // of 1 px. Alpha passes 255 once the elevation reaches 27.
    painter->setBrush(QColor(0, 0, 0, int(40 + 8 * elevation)));
    painter->drawEllipse(centre + QPointF(0, elevation / 2.0), s.thumbRadius, s.thumbRadius);
    painter->setBrush(s.thumb);
    painter->drawEllipse(centre, s.thumbRadius, s.thumbRadius);
    painter->restore();
}

} // namespace style_paint
