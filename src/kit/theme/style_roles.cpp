/*
 * Stores each look as a dynamic property on the widget, which the style reads back through the
 * getters while it measures and paints. A setter must repolish after writing, because a property
 * change alone does not make the style run polish again or the layout ask for a new size.
 */
#include "kit/theme/style_roles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr auto kVariantProperty = "vebrinVariant";
constexpr auto kSwitchProperty = "vebrinSwitch";
constexpr auto kCardProperty = "vebrinCard";

void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->updateGeometry();
    widget->update();
}
} // namespace

void setButtonVariant(QAbstractButton *button, ButtonVariant variant)
{
    button->setProperty(kVariantProperty, int(variant));
    // These variants show a checked state, so they must be able to hold one.
    if (variant == ButtonVariant::chip || variant == ButtonVariant::segmented || variant == ButtonVariant::petChip)
        button->setCheckable(true);
    repolish(button);
}

ButtonVariant buttonVariant(const QWidget *widget)
{
    if (!widget)
        return ButtonVariant::elevated;
    // An explicit variant wins; without one, a flat push button counts as text and anything else
    // as elevated.
    const QVariant v = widget->property(kVariantProperty);
    if (v.isValid())
        return ButtonVariant(v.toInt());
    if (auto push = qobject_cast<const QPushButton *>(widget); push && push->isFlat())
        return ButtonVariant::text;
    return ButtonVariant::elevated;
}

void setSwitchLook(QCheckBox *box, bool isSwitch)
{
    box->setProperty(kSwitchProperty, isSwitch);
    repolish(box);
}

bool hasSwitchLook(const QWidget *widget)
{
    return widget && widget->property(kSwitchProperty).toBool();
}

void setCardLook(QFrame *frame, bool isCard)
{
    frame->setProperty(kCardProperty, isCard);
    // A shape chosen beforehand is kept; a frame without one gets a shape so that it has a frame
    // width for the border.
    if (isCard && frame->frameShape() == QFrame::NoFrame)
        frame->setFrameShape(QFrame::StyledPanel);
    repolish(frame);
}

bool hasCardLook(const QWidget *widget)
{
    return widget && widget->property(kCardProperty).toBool();
}
