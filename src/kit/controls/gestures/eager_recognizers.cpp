/*
 * Turns raw mouse, wheel and native gesture events from a target widget's subtree into start,
 * update and end callbacks. Each recognizer installs a SubtreeEvents filter, maps positions into
 * the target's coordinates and returns whether the event is consumed. The scale recognizer sends
 * its inputs through start() and end(), and m_mode records whether a drag or a zoom holds the
 * gesture. A wheel has no release, so a quiet timer closes a wheel zoom.
 */
#include "kit/controls/gestures/eager_recognizers.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include "kit/controls/gestures/subtree_events.h"
#include "core/base/clock.h"

// ---- pan

EagerPanGestureRecognizer::EagerPanGestureRecognizer(QWidget *target) : QObject(target), m_target(target)
{
    // SubtreeEvents makes itself a child of the target, which therefore deletes it; no pointer
    // needs keeping.
    new SubtreeEvents(target, [this](QWidget *receiver, QEvent *event) { return handle(receiver, event); });
}

bool EagerPanGestureRecognizer::handle(QWidget *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_active = true;
        // The receiver may be a nested child with its own origin. Target coordinates keep
        // successive deltas comparable.
        m_last = receiver->mapTo(m_target, mouse->position());
        if (onStart)
            onStart(m_last);
        event->accept();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_active)
            return false;
        const QPointF pos = receiver->mapTo(m_target, static_cast<QMouseEvent *>(event)->position());
        const QPointF delta = pos - m_last;
        m_last = pos;
        if (onUpdate && !delta.isNull())
            onUpdate(delta, pos);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Another button released during a pan is consumed without ending it; outside a pan the
        // event passes on.
        if (!m_active || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return m_active;
        m_active = false;
        if (onEnd)
            onEnd();
        return true;
    default:
        return false;
    }
}

// ---- scale

EagerScaleGestureRecognizer::EagerScaleGestureRecognizer(TimerSource &timers, QWidget *target)
    : QObject(target), m_timers(timers), m_target(target)
{
    new SubtreeEvents(target, [this](QWidget *receiver, QEvent *event) { return handle(receiver, event); });
}

void EagerScaleGestureRecognizer::start(Mode mode, QPointF focal)
{
    // A change of mode ends the old gesture first, so onEnd precedes the next onStart. A repeated
    // start in the same mode returns below and keeps m_scale, which lets successive notches
    // accumulate.
    if (m_mode != Mode::none && m_mode != mode)
        end();
    if (m_mode == mode)
        return;
    m_mode = mode;
    m_scale = 1;
    m_focal = focal;
    if (onStart)
        onStart(focal);
}

void EagerScaleGestureRecognizer::end()
{
    if (m_quiet)
        m_quiet->cancel();
    m_quiet.reset();
    if (m_mode == Mode::none)
        return;
    m_mode = Mode::none;
    if (onEnd)
        onEnd();
}

bool EagerScaleGestureRecognizer::handle(QWidget *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        start(Mode::drag, receiver->mapTo(m_target, mouse->position()));
        return true;
    }
    case QEvent::MouseMove: {
        if (m_mode != Mode::drag)
            return false;
        const QPointF pos = receiver->mapTo(m_target, static_cast<QMouseEvent *>(event)->position());
        const QPointF delta = pos - m_focal;
        m_focal = pos;
        if (onUpdate && !delta.isNull())
            onUpdate(m_scale, delta, pos);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_mode != Mode::drag || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return m_mode == Mode::drag;
        end();
        return true;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (m_mode == Mode::drag)
            return true;
        const QPointF focal = receiver->mapTo(m_target, wheel->position());
        start(Mode::zoom, focal);
        // A usual notch is 120, so a delta of 240 gives 2 notches and multiplies the scale by 1.1
        // * 1.1 = 1.21; finer devices give fractions.
        const qreal notches = wheel->angleDelta().y() / 120.0;
        m_scale *= std::pow(kWheelStep, notches);
        if (onUpdate)
            onUpdate(m_scale, QPointF(), focal);
        // Restarting here makes the end come 150 ms after the last turn, not the first.
        if (m_quiet)
            m_quiet->cancel();
        if (wheel->phase() == Qt::ScrollEnd)
            end();
        else
            m_quiet = m_timers.start(this, kWheelQuiet, [this] {
                // Dropping the handle first leaves end() nothing to cancel while this callback
                // runs.
                m_quiet.reset();
                end();
            });
        wheel->accept();
        return true;
    }
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture && gesture->gestureType() != Qt::BeginNativeGesture &&
            gesture->gestureType() != Qt::EndNativeGesture)
            return false;
        const QPointF focal = receiver->mapTo(m_target, gesture->position());
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            end();
        } else {
            start(Mode::zoom, focal);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // The value is an increment: two pinch events of 0.1 take the scale from 1 to
                // 1.21.
                m_scale *= 1 + gesture->value();
                if (onUpdate)
                    onUpdate(m_scale, QPointF(), focal);
            }
        }
        return true;
    }
    default:
        return false;
    }
}
