#pragma once
// One slice of a rounded settings card, so that consecutive slices read as one card divided by
// 1 px lines: the outline colour shows as a 1 px edge on the start, end and bottom sides, and on
// the top only for the first slice; the child sits on the card colour inside it with the given
// padding. Only the first slice rounds its top corners, only the last its bottom ones (18 px
// outside, 17 inside); a slice that is both is a whole card.
#include <QMargins>
#include <QPainterPath>
#include <QWidget>

class QVBoxLayout;

class SettingsGroupSlice : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kOuterRadius = 18; // px
    static constexpr qreal kInnerRadius = 17; // px
    static inline const QMargins kDefaultPadding{16, 12, 16, 12};

    SettingsGroupSlice(bool first, bool last, QWidget *child, QMargins padding = kDefaultPadding,
                       QWidget *parent = nullptr);

    bool isFirst() const { return m_first; }
    bool isLast() const { return m_last; }
    QWidget *child() const { return m_child; }

    // The outline's shape and the card's shape inside it, for a slice of `size`.
    static QPainterPath outerPath(const QSizeF &size, bool first, bool last);
    static QPainterPath innerPath(const QSizeF &size, bool first, bool last);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clipChild();

    bool m_first;
    bool m_last;
    QWidget *m_child;
};
