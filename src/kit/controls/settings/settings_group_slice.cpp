/*
 * Paints a slice as two nested fills: the outline colour over the whole shape, then the card
 * colour over a smaller one, so the uncovered rim reads as the edge. The inner shape also serves
 * as the child's mask. That mask depends on the slice's size and the child's position, so it is
 * rebuilt when the slice resizes or the child moves or resizes.
 */
#include "kit/controls/settings/settings_group_slice.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"

namespace {

// A rectangle with the top corners rounded by `top` and the bottom ones by `bottom` (0: square).
QPainterPath roundedBox(const QRectF &r, qreal top, qreal bottom)
{
    QPainterPath path;
    // Runs clockwise from the lower end of the top left corner. Qt counts angles from three
    // o'clock and a negative sweep is clockwise, so 180, -90 leads from the left edge to the top.
    // With a zero radius the lines meet in a plain corner.
    path.moveTo(r.left(), r.top() + top);
    if (top > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    if (top > 0)
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

} // namespace

SettingsGroupSlice::SettingsGroupSlice(bool first, bool last, QWidget *child, QMargins padding, QWidget *parent)
    : QWidget(parent), m_first(first), m_last(last), m_child(child)
{
    auto *column = new QVBoxLayout(this);
    // The outline's 1 px comes on top of the padding, on the sides it is drawn.
    column->setContentsMargins(padding.left() + 1, padding.top() + (first ? 1 : 0), padding.right() + 1,
                               padding.bottom() + 1);
    column->setSpacing(0);
    if (m_child) {
        column->addWidget(m_child);
        m_child->installEventFilter(this);
    }
}

QPainterPath SettingsGroupSlice::outerPath(const QSizeF &size, bool first, bool last)
{
    return roundedBox(QRectF(QPointF(0, 0), size), first ? kOuterRadius : 0, last ? kOuterRadius : 0);
}

QPainterPath SettingsGroupSlice::innerPath(const QSizeF &size, bool first, bool last)
{
    // A 100 x 50 first slice gives (1, 1, 98, 48), a later one (1, 0, 98, 49): its top is flush
    // because the slice above already ends in a line.
    const QRectF inside(1, first ? 1 : 0, size.width() - 2, size.height() - (first ? 2 : 1));
    return roundedBox(inside, first ? kInnerRadius : 0, last ? kInnerRadius : 0);
}

void SettingsGroupSlice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.fillPath(outerPath(size(), m_first, m_last), AppColors::divider());
    p.fillPath(innerPath(size(), m_first, m_last), AppColors::cardBackground());
}

void SettingsGroupSlice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    clipChild();
}

bool SettingsGroupSlice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        clipChild();
    return QWidget::eventFilter(watched, event);
}

// The child is clipped to the card's rounded corners.
void SettingsGroupSlice::clipChild()
{
    // A middle slice has square corners, so its child needs no mask; the two flags are fixed at
    // construction.
    if (!m_child || !(m_first || m_last))
        return;
    // setMask() expects the child's own coordinates: for a child at (17, 13) the card's shape
    // moves by (-17, -13).
    const QPainterPath inner = innerPath(size(), m_first, m_last).translated(-QPointF(m_child->pos()));
    m_child->setMask(QRegion(inner.toFillPolygon().toPolygon()));
}
