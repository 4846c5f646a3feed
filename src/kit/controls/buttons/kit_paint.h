#pragma once
// Small painting helpers shared by the kit's custom-painted controls.
#include <QColor>
#include <QRectF>
#include <QSizePolicy>

#include <functional>

class QAbstractButton;
class QPainter;
class QWidget;

namespace kit {

// The wash over a tappable surface: stronger while pressed than while hovered, else transparent.
QColor highlightFor(const QAbstractButton *button);
// True while `widget` holds the focus and the user moves the focus with the keyboard.
bool showsFocusRing(const QWidget *widget);
void paintFocusRing(QPainter *painter, const QRectF &rect, qreal radius);
// A circular indeterminate spinner inside `box` (a square), `stroke` px wide, at phase 0..1.
void paintSpinner(QPainter *painter, const QRectF &box, qreal stroke, const QColor &color, qreal phase);

// Sets up a selectable tap target: label (also its accessible name), keyboard focus, hover and
// pointer cursor. A click runs `onTap` and leaves the shown selection to the owner, which reports
// it back through `selected()`.
void setUpSelectable(QAbstractButton *button, const QString &label, bool selected, QSizePolicy::Policy horizontal,
                     std::function<bool()> currentSelection, std::function<void()> onTap);

} // namespace kit
