#pragma once
// Painted controls whose value a screen reader reads and steps: a widget that implements
// `accessibility::Adjustable` is announced as a slider with its value text, and its increase and
// decrease actions step it. `installAdjustableAccessibility` adds the factory that gives such
// widgets that interface (once per process; a widget calls it as it is made).
#include <QString>

class QObject;

namespace accessibility {

class Adjustable
{
public:
    virtual ~Adjustable() = default;
    // Whether the value can change now; while not, the control is announced as a picture, with
    // neither value nor actions.
    virtual bool adjustable() const = 0;
    // The value 0 ... 1, and as it is read out.
    virtual double adjustableValue() const = 0;
    virtual QString adjustableValueText() const = 0;
    // The value text a step up (+1) or down (-1) would give.
    virtual QString adjustableSteppedText(int direction) const = 0;
    // One step up (+1) or down (-1), reported as the control reports its changes.
    virtual void adjustableStep(int direction) = 0;
};

void installAdjustableAccessibility();

// Tells a screen reader that a widget's value changed (nothing while none listens).
void announceAdjustableValue(QObject *widget, double value);

} // namespace accessibility
