#pragma once
// The layouts of the people screens: a row whose children take the tallest one's height, a body
// with its footer pinned to the bottom, a wrapping row, and a horizontal row whose hidden ends
// fade out through a mask.
#include <QGraphicsEffect>
#include <QLayout>
#include <QList>
#include <QScrollArea>

class QHBoxLayout;

namespace people_ui {

// Children side by side in equal columns, `gap` apart; the row is as high as its tallest child
// (at least `minHeight`) and every child is offered that whole height.
class EqualHeightRow : public QLayout
{
public:
    EqualHeightRow(int gap, int minHeight, QWidget *parent = nullptr);
    ~EqualHeightRow() override;

    int gap() const { return m_gap; }
    int minHeight() const { return m_minHeight; }
    // Equal values change nothing; others lay the row out again.
    void setGap(int gap);
    void setMinHeight(int minHeight);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int naturalHeight(QLayoutItem *item, int width) const;
    QList<QLayoutItem *> m_items;
    int m_gap;
    int m_minHeight;
};

// Two children: the body at the top and the footer at the bottom edge; when offered more height
// than both need the footer still ends at the bottom, and a body that reaches under the footer
// is clipped where the footer starts.
class PinnedFooter : public QLayout
{
public:
    explicit PinnedFooter(QWidget *parent = nullptr);
    ~PinnedFooter() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    bool bodyClipped() const { return m_bodyClipped; }
    int footerTop() const { return m_footerTop; }

private:
    QList<QLayoutItem *> m_items;
    bool m_bodyClipped = false;
    int m_footerTop = 0;
};

// Items left to right (right to left in RTL), wrapping to new lines `hGap`/`vGap` apart.
class WrapLayout : public QLayout
{
public:
    WrapLayout(int hGap, int vGap, QWidget *parent = nullptr);
    ~WrapLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_hGap;
    int m_vGap;
};

// Keeps what it draws where a horizontal gradient is opaque (destination-in): each end is
// transparent while that side hides content. The fade is 28 px, or half the width on a narrow row.
class EdgeFadeMask : public QGraphicsEffect
{
    Q_OBJECT
public:
    static constexpr qreal kFade = 28; // px
    explicit EdgeFadeMask(QObject *parent = nullptr) : QGraphicsEffect(parent) {}
    // Redraws only when a side changed.
    void setSides(bool fadeLeft, bool fadeRight);
    bool fadesLeft() const { return m_left; }
    bool fadesRight() const { return m_right; }
    // The fraction of the width each fade takes.
    static qreal fadeFraction(qreal width);

protected:
    void draw(QPainter *painter) override;

private:
    bool m_left = false;
    bool m_right = false;
};

// A horizontally scrolling row of widgets, `spacing` apart, that can be dragged by any pointer;
// the side with hidden content fades out.
class EdgeFadeScroller : public QScrollArea
{
    Q_OBJECT
public:
    explicit EdgeFadeScroller(const QList<QWidget *> &children, int spacing, QWidget *parent = nullptr);
    bool canScrollBack() const { return m_back; }
    bool canScrollForward() const { return m_forward; }
    EdgeFadeMask *mask() const { return m_mask; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onMetrics();
    EdgeFadeMask *m_mask;
    bool m_back = false;
    bool m_forward = false;
    QPoint m_dragFrom;
    int m_dragStartValue = 0;
    bool m_dragging = false;
};

// Whether a scroll position hides content before it (past the minimum) or after it.
bool hidesBefore(int value, int minimum);
bool hidesAfter(int value, int maximum);

} // namespace people_ui
