/*
 * Supplies the state colours, focus ring, spinner arc and click wiring that custom-painted buttons
 * share. The painting helpers keep no state: what they draw follows from their arguments, the
 * widget's current state and the app colours. setUpSelectable() is called once per button, since
 * each call adds another click connection.
 */
#include "kit/controls/buttons/kit_paint.h"

#include <QAbstractButton>
#include <QPainter>

#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"

namespace {
constexpr qreal kKitPaintHoverAlpha = 0.06;
constexpr qreal kKitPaintPressedAlpha = 0.12;
constexpr qreal kFocusRingWidth = 1.5;  // px
constexpr qreal kSpinnerSweepMin = 70;  // degrees
constexpr qreal kSpinnerSweepMax = 270; // degrees
} // namespace

namespace kit {

QColor highlightFor(const QAbstractButton *button)
{
    // Disabled is tested first, so a disabled button under the mouse gets no wash; pressed comes
    // before hovered because a pressed button is usually under the mouse as well.
    if (!button->isEnabled())
        return Qt::transparent;
    if (button->isDown())
        return AppColors::onSurfaceAlpha(kKitPaintPressedAlpha);
    if (button->underMouse())
        return AppColors::onSurfaceAlpha(kKitPaintHoverAlpha);
    return Qt::transparent;
}

bool showsFocusRing(const QWidget *widget)
{
    // Qt keeps this attribute on the top-level window, hence window().
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter *painter, const QRectF &rect, qreal radius)
{
    // The box shrinks by 1 px on each side and the radius with it, so the corners stay concentric;
    // a radius of 0 stays 0.
    decoration::paintBox(painter, rect.adjusted(1, 1, -1, -1), qMax<qreal>(0, radius - 1), Qt::transparent,
                         BorderSide{AppColors::primaryLight(), kFocusRingWidth});
}

void paintSpinner(QPainter *painter, const QRectF &box, qreal stroke, const QColor &color, qreal phase)
{
    // The arc turns one and a half times per cycle while its length swells and shrinks, as
    // indeterminate progress rings do.
    const qreal swell = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
    // Smoothstep slows the change at both ends. At phase 0.25 swell and eased are both 0.5, so the
    // sweep is 70 + 200 * 0.5 = 170 degrees.
    const qreal eased = swell * swell * (3 - 2 * swell);
    const qreal sweep = kSpinnerSweepMin + (kSpinnerSweepMax - kSpinnerSweepMin) * eased;
    const qreal start = 90 - phase * 540;
    // The pen straddles its path, so half the stroke is taken off each side to keep the ring
    // inside the box.
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock; the
    // negative sweep makes the arc run clockwise.
    painter->drawArc(arc, int(start * 16), int(-sweep * 16));
    painter->restore();
}

void setUpSelectable(QAbstractButton *button, const QString &label, bool selected, QSizePolicy::Policy horizontal,
                     std::function<bool()> currentSelection, std::function<void()> onTap)
{
    button->setText(label);
    button->setAccessibleName(label);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_Hover);
    button->setSizePolicy(horizontal, QSizePolicy::Fixed);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, currentSelection = std::move(currentSelection), onTap = std::move(onTap)] {
                         // A checkable button has already toggled itself when clicked() arrives,
                         // so this undoes that before onTap runs. currentSelection must not be
                         // empty, as it is called unchecked; onTap may be.
                         button->setChecked(currentSelection()); // the owner decides what is selected
                         if (onTap)
                             onTap();
                     });
}

} // namespace kit
