/*
 * Declares two QWidget wrappers that each track one child through a QPointer, so a child destroyed
 * elsewhere reads as null instead of dangling. The slot keeps a width factor and an opacity as
 * separate values, each with its own animation object.
 */
#pragma once
// A raised card around one control, and a slot that slides its control in and out.
#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

class GamifiedCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRadius = 18; // px

    GamifiedCard(QWidget *child, QMargins insets, QMargins margin = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The card's face: the widget minus its outer margin.
    QRect faceRect() const;
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clipChild();

    QPointer<QWidget> m_child;
    QMargins m_insets;
    QMargins m_margin;
};

class AnimatedActionSlot : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidthMs = 220;
    static constexpr int kOpacityMs = 180;

    AnimatedActionSlot(bool visible, QWidget *child, QWidget *parent = nullptr);

    void setSlotVisible(bool visible);
    bool isSlotVisible() const { return m_visible; }
    QWidget *child() const { return m_child; }
    // 0 (collapsed) .. 1 (the child's full width).
    qreal widthFactor() const { return m_width; }
    qreal opacity() const { return m_opacity; }
    // The animation is a member of the slot, so the pointer is valid only while the slot lives and
    // must not be deleted by the caller.
    QVariantAnimation *widthAnimation() { return &m_widthAnimation; }
    QVariantAnimation *opacityAnimation() { return &m_opacityAnimation; }

    QSize sizeHint() const override;
    // Equal to the hint, so a layout that honours minimum hints does not squeeze the slot below
    // the size it reports.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeChild();
    QSize childSize() const;

    QPointer<QWidget> m_child;
    QGraphicsOpacityEffect *m_effect;
    bool m_visible;
    qreal m_width;
    qreal m_opacity;
    QVariantAnimation m_widthAnimation;
    QVariantAnimation m_opacityAnimation;
};
