/*
 * Bundles a model row with the view's hover and keyboard state into a RowPaint, hands it to the
 * subclass's paintRow, then rings the keyboard's row on top. For their layout, subclasses cut
 * boxes off either end of a shrinking room with takeStart and takeEnd.
 */
#include "kit/controls/painted_list/painted_row_delegate.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "kit/controls/painted_list/painted_list_view.h"

namespace painted_list {

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return {0, rowHeight(index.row())};
}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowPaint row;
    row.row = index.row();
    row.rect = option.rect;
    row.rtl = option.direction == Qt::RightToLeft;
    row.hovered = m_view.hoveredRow() == row.row;
    row.keyFocus = m_view.keyRow() == row.row;
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRow(p, row);
    p.restore();
    if (!row.keyFocus)
        return;
    // A fresh save after the restore keeps any clip or transform set in paintRow off the ring.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::primary(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(focusBox(row)).adjusted(0.75, 0.75, -0.75, -0.75), focusRadius(), focusRadius());
    p.restore();
}

QRect RowDelegate::takeStart(QRect &room, int w, bool rtl, int gap)
{
    QRect out;
    if (!rtl) {
        out = QRect(room.left(), room.top(), w, room.height());
        room.setLeft(room.left() + w + gap);
    } else {
        // QRect::right() is the last pixel inside, hence the + 1: room 0..99 with w 20 and gap 6
        // gives the box 80..99 and leaves room 0..73.
        out = QRect(room.right() - w + 1, room.top(), w, room.height());
        room.setRight(room.right() - w - gap);
    }
    return out;
}

QRect RowDelegate::takeEnd(QRect &room, int w, bool rtl, int gap)
{
    QRect out;
    if (!rtl) {
        out = QRect(room.right() - w + 1, room.top(), w, room.height());
        room.setRight(room.right() - w - gap);
    } else {
        out = QRect(room.left(), room.top(), w, room.height());
        room.setLeft(room.left() + w + gap);
    }
    return out;
}

} // namespace painted_list
