#pragma once
// The pointer over a bubble list: the row and reaction chip under it (the painter draws their
// hover), the one action bar moved to the hovered row, the cursor's shape and tooltips from the
// hit regions, and presses told apart into taps and long presses. What a tap, a hold or a bar
// command does is the list's (the calls it is handed).
//
// The bar sits just above its row's bubble, clear of the message (below the row when the viewport
// has no room above). Whenever the list moves under a resting pointer (a scroll, a new message, a
// row growing or shrinking) the hover goes to the row now under it and the bar follows.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/bubble_rules.h"
#include "features/bubbles/row_parts.h"

class TimerHandle;

namespace bubbles {

class BubbleActionBar;
class BubbleRowPainter;

class RowPointer : public QObject
{
    Q_OBJECT

public:
    struct Calls
    {
        // Whether the hovered message offers the bar (the list's own rules beyond the message's).
        std::function<bool(const ChatMessage &)> offersBar;
        std::function<ActionInputs(const ChatMessage &)> actionsFor;
        std::function<bool(const ChatMessage &)> pinnedForMe; // the bar's pin-for-me state
        std::function<void(const QString &messageId, Action)> run;
        std::function<void(const ChatMessage &, const HitRegion &)> tap;
        std::function<void(QPointF)> hold;
    };
    // The bubble under a point.
    struct Under
    {
        QString id;
        QRectF row;     // viewport coordinates
        QPointF inside; // relative to the bubble's top-left corner
        const HitRegion *hit = nullptr;
        std::shared_ptr<const BubbleLayout> layout;
    };

    RowPointer(RowParts parts, BubbleRowPainter &painter, Calls calls, QObject *parent);

    std::optional<Under> underPoint(QPointF pos);
    BubbleActionBar *bar() const;
    const QString &hoveredId() const { return m_hoveredId; }
    // Places the bar on the hovered row again (or hides it where the row offers none).
    void placeBar();
    void hideBar();
    // The hovered row took a new id in place.
    void rename(const QString &from, const QString &to);
    // The rows moved: hovers the row under the resting pointer and places the bar on it.
    void followList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cancelHold();
    void hover(QPointF pos);
    void clearHover();
    // Once the current event is through (the list has placed its rows by then).
    void queueFollow();

    RowParts m_parts;
    BubbleRowPainter &m_painter;
    Calls m_calls;
    QPointer<BubbleActionBar> m_bar;
    QString m_barFor;
    QString m_hoveredId;
    QString m_hoveredChip;
    std::optional<QPointF> m_pointerPos; // the pointer's last place over the viewport
    bool m_followQueued = false;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_held = false;
    std::shared_ptr<TimerHandle> m_holdTimer;
};

} // namespace bubbles
