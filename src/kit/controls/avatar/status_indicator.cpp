/*
 * Paints a presence dot at its exact, possibly fractional, size, while the size hint rounds up so
 * the dot fits: a size of 8.5 asks for a 9 by 9 widget.
 */
#include "kit/controls/avatar/status_indicator.h"

#include <QPainter>

#include <cmath>

#include "kit/controls/avatar/avatar_painter.h"

StatusIndicator::StatusIndicator(const QString &status, qreal size, QWidget *parent)
    : QWidget(parent), m_status(status), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusIndicator::setStatus(const QString &status)
{
    // An unchanged status schedules no repaint.
    if (status == m_status)
        return;
    m_status = status;
    update();
}

QSize StatusIndicator::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void StatusIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    avatar::paintStatusDot(&p, QRectF(0, 0, m_size, m_size), m_status);
}
