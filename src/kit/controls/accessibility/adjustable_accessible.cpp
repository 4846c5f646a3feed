/*
 * Presents a widget that also implements Adjustable to assistive tools as a slider with a value
 * from 0 to 1 and two step actions. Qt calls the installed factory for an object, and the factory
 * wraps the widget when a cast finds the Adjustable side. The wrapper forwards its questions to
 * that side and keeps no copy of the answers; while adjustable() is false it appears as a graphic
 * without value or actions. In the other direction, announceAdjustableValue reports a new value to
 * listening tools.
 */
#include "kit/controls/accessibility/adjustable_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace accessibility {

namespace {

// QAccessibleWidget is the action interface already; its actions become the two steps.
class AdjustableAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    AdjustableAccessible(QWidget *widget, Adjustable *adjustable)
        : QAccessibleWidget(widget, QAccessible::Slider), m_adjustable(adjustable)
    {
    }

    QAccessible::Role role() const override
    {
        return m_adjustable->adjustable() ? QAccessible::Slider : QAccessible::Graphic;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_adjustable->adjustable() ? m_adjustable->adjustableValueText() : QString();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the class has two interface bases, and the void pointer must point at
        // the value part, not at the start of the object.
        if (type == QAccessible::ValueInterface)
            return m_adjustable->adjustable() ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
        return QAccessibleWidget::interface_cast(type);
    }

    // Actions: increase and decrease while the value can change (nothing else: no press).
    QStringList actionNames() const override
    {
        if (!m_adjustable->adjustable())
            return {};
        return {increaseAction(), decreaseAction()};
    }
    QString localizedActionDescription(const QString &name) const override
    {
        // What the step leads to, as it will be read out.
        if (name == increaseAction())
            return m_adjustable->adjustableSteppedText(+1);
        if (name == decreaseAction())
            return m_adjustable->adjustableSteppedText(-1);
        return {};
    }
    void doAction(const QString &name) override
    {
        // Checked again here because a tool may use an action name it read while the value could
        // still change.
        if (!m_adjustable->adjustable())
            return;
        if (name == increaseAction())
            m_adjustable->adjustableStep(+1);
        else if (name == decreaseAction())
            m_adjustable->adjustableStep(-1);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The value, read only: it changes by the actions' steps.
    QVariant currentValue() const override { return m_adjustable->adjustableValue(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.1; }

private:
    // Not owned: it is the wrapped widget itself seen through its other base, so it lives exactly
    // as long as the widget.
    Adjustable *m_adjustable;
};

QAccessibleInterface *adjustableFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // QWidget and Adjustable are unrelated types, so only a dynamic cast can cross from one to the
    // other. It gives null for other widgets, and the null result lets Qt try its remaining
    // factories.
    if (auto *adjustable = dynamic_cast<Adjustable *>(widget))
        return new AdjustableAccessible(widget, adjustable);
    return nullptr;
}

} // namespace

void installAdjustableAccessibility()
{
    // The static's initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(adjustableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceAdjustableValue(QObject *widget, double value)
{
    // With no assistive tool active there is nobody to tell, so no event is built.
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace accessibility
