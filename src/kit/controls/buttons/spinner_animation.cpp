/*
 * Drives a looping phase from 0 to 1 and repaints the owner on each change. setWanted() and the
 * owner's show and hide events both lead to sync(), the one place that starts or stops the
 * animation.
 */
#include "kit/controls/buttons/spinner_animation.h"

#include <QEvent>
#include <QWidget>

namespace kit {

SpinnerAnimation::SpinnerAnimation(QWidget *owner) : QObject(owner), m_owner(owner)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    // Minus one loops until stopped.
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        if (m_owner)
            m_owner->update();
    });
    owner->installEventFilter(this);
}

void SpinnerAnimation::setWanted(bool wanted)
{
    m_wanted = wanted;
    sync();
}

bool SpinnerAnimation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        sync();
    return QObject::eventFilter(watched, event);
}

void SpinnerAnimation::sync()
{
    // Acting only on a change of state lets repeated calls pass without restarting a running
    // cycle.
    const bool run = m_wanted && m_owner && m_owner->isVisible();
    if (run && m_animation.state() != QAbstractAnimation::Running)
        m_animation.start();
    else if (!run && m_animation.state() != QAbstractAnimation::Stopped)
        m_animation.stop();
}

} // namespace kit
