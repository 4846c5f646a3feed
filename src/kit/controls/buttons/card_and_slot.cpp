/*
 * Lays out two containers for a single child: a card that paints a shadowed, rounded face behind
 * it, and a slot that slides and fades it in and out. The card leaves placement to a box layout
 * and, on resize, masks a child that could cover the corners. The slot has no layout: two
 * animations drive a width factor and an opacity, and each width step both asks the parent's
 * layout for a new size and places the child by hand.
 */
#include "kit/controls/buttons/card_and_slot.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include "kit/theme/decoration_painter.h"
#include "kit/theme/vebrin_style.h"
#include "core/theme/app_colors.h"

namespace {
const BoxShadow kCardShadow{QColor(0, 0, 0, 0x40), QPointF(0, 4), 12}; // black at 25 %
} // namespace

// ---- GamifiedCard

GamifiedCard::GamifiedCard(QWidget *child, QMargins insets, QMargins margin, QWidget *parent)
    : QWidget(parent), m_child(child), m_insets(insets), m_margin(margin)
{
    auto *box = new QVBoxLayout(this);
    // The margin lies outside the painted face and the insets inside it: a margin of 8 and insets
    // of 12 put the child 20 px from the widget's edge. The shadow falls in the margin.
    box->setContentsMargins(margin + insets);
    box->setSpacing(0);
    if (child)
        box->addWidget(child);
}

QRect GamifiedCard::faceRect() const
{
    return rect().marginsRemoved(m_margin);
}

QColor GamifiedCard::fill() const
{
    // Read on each paint, so a change of theme shows with the next repaint.
    if (const AppTheme *theme = installedAppTheme(); theme && theme->cardColor.isValid())
        return theme->cardColor;
    return AppColors::cardBackground();
}

void GamifiedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF face(faceRect());
    // The shadow goes first so that the face covers the part beneath it.
    decoration::paintShadow(&p, face, kRadius, kCardShadow);
    decoration::paintBox(&p, face, kRadius, fill());
}

void GamifiedCard::resizeEvent(QResizeEvent *event)
{
    // Qt lets the layout handle the resize before this handler, so the child already has its new
    // geometry when the mask is computed from it.
    QWidget::resizeEvent(event);
    clipChild();
}

void GamifiedCard::clipChild()
{
    // A child that reaches into the rounded corners (insets smaller than the radius) is cut to
    // the card's shape.
    if (!m_child)
        return;
    const QMargins room = m_insets;
    if (qMin(qMin(room.left(), room.right()), qMin(room.top(), room.bottom())) >= kRadius) {
        m_child->clearMask();
        return;
    }
    // A mask is in the child's own coordinates. With insets of 4 the face starts at (-4, -4)
    // there, so only the parts of the child that reach past the face's curve are cut.
    const QRectF faceInChild = QRectF(faceRect()).translated(-m_child->geometry().topLeft());
    const QPainterPath shape = decoration::roundedRect(faceInChild, kRadius);
    m_child->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// ---- AnimatedActionSlot

AnimatedActionSlot::AnimatedActionSlot(bool visible, QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child), m_effect(new QGraphicsOpacityEffect(this)), m_visible(visible),
      m_width(visible ? 1 : 0), m_opacity(visible ? 1 : 0)
{
    // The fixed policy makes a parent layout follow sizeHint exactly, which is how the animated
    // width takes effect.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
        m_effect->setOpacity(m_opacity);
        child->setGraphicsEffect(m_effect);
    }
    m_widthAnimation.setDuration(kWidthMs);
    m_widthAnimation.setEasingCurve(QEasingCurve::InOutCubic);
    m_opacityAnimation.setDuration(kOpacityMs);
    m_opacityAnimation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_widthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_width = v.toReal();
        updateGeometry();
        placeChild();
    });
    connect(&m_opacityAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        if (m_child)
            m_effect->setOpacity(m_opacity);
    });
    setAccessibleName(child ? child->accessibleName() : QString());
    placeChild();
}

void AnimatedActionSlot::setSlotVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    const qreal target = visible ? 1 : 0;
    // Each run starts where the previous one stopped, so a quick off-and-on reverses smoothly.
    m_widthAnimation.stop();
    // The duration stays the same, so a run reversed at 0.4 takes the full time to get back to 0.
    m_widthAnimation.setStartValue(m_width);
    m_widthAnimation.setEndValue(target);
    m_widthAnimation.start();
    m_opacityAnimation.stop();
    m_opacityAnimation.setStartValue(m_opacity);
    m_opacityAnimation.setEndValue(target);
    m_opacityAnimation.start();
}

QSize AnimatedActionSlot::childSize() const
{
    // A child without a size hint of its own counts with its minimum size.
    return m_child ? m_child->sizeHint().expandedTo(m_child->minimumSize()) : QSize(0, 0);
}

QSize AnimatedActionSlot::sizeHint() const
{
    if (!m_child)
        return {0, 0};
    const QSize full = childSize();
    // Only the width shrinks, so the row keeps its height during the slide: a 40 × 32 child at 0.5
    // asks for 20 × 32.
    return {qRound(full.width() * m_width), full.height()};
}

void AnimatedActionSlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

bool AnimatedActionSlot::eventFilter(QObject *watched, QEvent *event)
{
    // As the slot has no layout, this filter is how it learns that the child's size hint may have
    // changed. The event is passed on, not consumed.
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::eventFilter(watched, event);
}

void AnimatedActionSlot::placeChild()
{
    if (!m_child)
        return;
    // The child keeps its full width, aligned to the start; the slot cuts off the rest.
    const QSize full = childSize();
    // Right to left, the child's right edge stays on the slot's right edge: a 40 px child in a 12
    // px slot sits at x = -28.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - full.width() : 0;
    m_child->setGeometry(x, 0, full.width(), qMax(full.height(), height()));
    // Without a parent layout nobody reads sizeHint, so the slot resizes itself. That calls
    // placeChild again through resizeEvent, but the second call asks for the same size and the
    // chain ends.
    if (!parentWidget() || !parentWidget()->layout())
        resize(qRound(full.width() * m_width), full.height());
}
