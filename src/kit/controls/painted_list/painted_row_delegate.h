#pragma once
// The painting side of a painted list: one delegate per list draws every row itself from the
// model's rows and the view's pointer and keyboard state. A list names each row's height and
// paints it; the delegate sets the painter up, and rings the keyboard's row when the list has
// focus. Colours are read while painting, so a theme change needs only a repaint.
#include <QRect>
#include <QStyledItemDelegate>

namespace painted_list {

class RowView;

// What a row is painted with.
struct RowPaint
{
    int row = -1;
    QRect rect; // the row's whole box in the viewport
    bool rtl = false;
    bool hovered = false;
    bool keyFocus = false;
};

class RowDelegate : public QStyledItemDelegate
{
public:
    RowDelegate(const RowView &view, QObject *parent) : QStyledItemDelegate(parent), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const final;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const final;

    // Lays a row out from its ends: takes `w` px at the start (the left in left-to-right rows) or
    // the end of `room`, leaves `gap` px after it, and answers the box taken.
    static QRect takeStart(QRect &room, int w, bool rtl, int gap = 6);
    static QRect takeEnd(QRect &room, int w, bool rtl, int gap = 4);

protected:
    virtual int rowHeight(int row) const = 0;
    // Paints on a saved, antialiased painter (restored afterwards).
    virtual void paintRow(QPainter &p, const RowPaint &row) const = 0;
    // The box the keyboard's ring goes round, and its corner radius.
    virtual QRect focusBox(const RowPaint &row) const { return row.rect.adjusted(8, 1, -8, -1); }
    virtual qreal focusRadius() const { return 10; }

    const RowView &view() const { return m_view; }

private:
    const RowView &m_view;
};

} // namespace painted_list
