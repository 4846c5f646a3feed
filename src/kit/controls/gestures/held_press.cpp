/*
 * Times a left press and remembers whether the hold completed. press() arms the timer, move() and
 * cancel() disarm it, and release() reports through m_fired whether the owner should drop the
 * click.
 */
#include "kit/controls/gestures/held_press.h"

#include <QApplication>
#include <QMouseEvent>

#include "core/base/clock.h"

HeldPress::HeldPress(TimerSource &timers, std::function<void()> onHeld, QObject *parent)
    : QObject(parent), m_timers(timers), m_onHeld(std::move(onHeld))
{}

HeldPress::~HeldPress()
{
    cancel();
}

void HeldPress::press(const QMouseEvent &event)
{
    cancel();
    m_fired = false;
    if (event.button() != Qt::LeftButton)
        return;
    m_pressGlobal = event.globalPosition();
    m_timer = m_timers.start(this, kHoldDelay, [this] {
        m_timer.reset();
        m_fired = true;
        if (m_onHeld)
            m_onHeld();
    });
}

void HeldPress::move(const QMouseEvent &event)
{
    // With a drag distance of 10, a move of (6, 4) already cancels.
    if (holding() && (event.globalPosition() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
        cancel();
}

bool HeldPress::release(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    // cancel() stops the timer but leaves m_fired, which is read next and cleared for one report.
    cancel();
    const bool fired = m_fired;
    m_fired = false;
    return fired;
}

void HeldPress::cancel()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

bool HeldPress::holding() const
{
    return m_timer && m_timer->isActive();
}
