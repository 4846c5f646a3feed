/*
 * Shows one tooltip for the wrapped child once the pointer has been inside for 500 ms.
 * SubtreeEvents passes events to handle(), where Enter starts the timer, a press or Leave cancels
 * it and hides the tip, and moves only record where the tip will appear.
 */
#include "kit/controls/gestures/drag_safe_tooltip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include "kit/controls/gestures/subtree_events.h"
#include "core/base/clock.h"

DragSafeTooltip::DragSafeTooltip(TimerSource &timers, const QString &message, QWidget *child, QWidget *parent)
    : QWidget(parent), m_timers(timers), m_message(message)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setMouseTracking(true);
    new SubtreeEvents(this, [this](QWidget *receiver, QEvent *event) { return handle(receiver, event); });
}

DragSafeTooltip::~DragSafeTooltip()
{
    // The timer's callback captures `this`, so it must not outlive the widget.
    cancelTimer();
    hideTip();
}

bool DragSafeTooltip::isTooltipShown() const
{
    // QToolTip is shared by the whole application: the tip may have timed out or given way to
    // another text since m_shown was set.
    return m_shown && QToolTip::isVisible() && QToolTip::text() == m_message;
}

void DragSafeTooltip::cancelTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void DragSafeTooltip::hideTip()
{
    if (m_shown) {
        m_shown = false;
        QToolTip::hideText();
    }
}

bool DragSafeTooltip::handle(QWidget *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter: {
        m_lastGlobal = static_cast<QEnterEvent *>(event)->globalPosition().toPoint();
        m_dismissed = false;
        cancelTimer();
        // Entering in the middle of a drag starts no timer, and the later release does not start
        // one either; the next Enter does.
        if (QApplication::mouseButtons() != Qt::NoButton || m_pressed)
            return false;
        m_timer = m_timers.start(this, kHoverDelay, [this] {
            m_timer.reset();
            // Checked again because things may have changed during the delay. The message is read
            // only now, so a setMessage made meanwhile takes effect.
            if (m_pressed || m_dismissed || m_message.isEmpty() || !isVisible())
                return;
            QToolTip::showText(m_lastGlobal, m_message, this);
            m_shown = true;
        });
        return false;
    }
    case QEvent::Leave:
        // The release may happen outside and never arrive here; a stale flag would block the next
        // hover.
        m_pressed = false;
        cancelTimer();
        hideTip();
        return false;
    case QEvent::MouseMove:
        m_lastGlobal = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press (a click or the start of a hold) dismisses the tip until the pointer returns.
        m_pressed = true;
        m_dismissed = true;
        cancelTimer();
        hideTip();
        return false;
    case QEvent::MouseButtonRelease:
        // buttons() holds those still down: with left and right pressed, releasing one keeps the
        // flag set.
        m_pressed = static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        return false;
    case QEvent::ToolTip:
        // Qt's own tooltip of the content stays away: this one decides.
        return true;
    default:
        return false;
    }
}
