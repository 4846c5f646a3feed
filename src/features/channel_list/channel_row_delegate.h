#pragma once
// The painted rows of the channel list: category headers with their chevron, "+" and dots,
// channel and thread rows with their type icon, unread dot, mention badge, muted bell and the
// invite button of the voice row under the pointer, and voice members with their marks. While
// a drag is over the list, the dragged row fades and a line or a wash shows where it would land.
#include <QHash>
#include <QImage>
#include <QRect>

#include "core/channel_list/channel_list_rows.h"
#include "kit/controls/painted_list/painted_row_delegate.h"

class ChannelListView;

class ChannelRowDelegate : public painted_list::RowDelegate
{
public:
    static constexpr int kSidePadding = 8; // px, the list's own margin
    static constexpr int kRowPadding = 10; // px inside a row
    static constexpr int kRowRadius = 12;  // px

    ChannelRowDelegate(ChannelListView &view, const painted_list::RowView &rows);

    static int heightOf(channel_rows::RowKind kind);
    // The invite button's box on a channel row: the zone just inside the dots' zone.
    static QRect inviteBox(const QRect &rowBox, bool rtl);
    static constexpr int kMarkSlot = 16;  // px, one mark after a voice member's name
    static constexpr int kBadgeSlot = 40; // px, the low-volume badge: its icon and percentage
    // The boxes of a voice member's marks at the end of the row, in the order they follow the name
    // (the low-volume badge wider than the rest); `rest` (when given) gets what is left for the
    // avatar and the name.
    static QList<QRect> memberMarkBoxes(const QRect &rowBox, const QList<channel_rows::MemberMark> &marks, bool rtl,
                                        QRect *rest = nullptr);
    // Asks for the pictures of the voice members the list holds now that it has not asked for.
    void fetchPictures();

protected:
    int rowHeight(int row) const override;
    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override;
    qreal focusRadius() const override { return kRowRadius; }

private:
    void paintHeader(QPainter &p, const QRect &box, const channel_rows::Row &row, int index, bool rtl) const;
    void paintChannel(QPainter &p, const QRect &box, const channel_rows::Row &row, int index, bool rtl) const;
    void paintMember(QPainter &p, const QRect &box, const channel_rows::Row &row, bool rtl) const;
    void paintMemberAvatar(QPainter &p, const QRectF &circle, const channel_rows::Row &row, bool rtl) const;
    void paintPetMember(QPainter &p, const QRect &box, const channel_rows::Row &row, int index, bool rtl) const;
    // The pet's sprite at `box`, when the list has its pictures.
    void paintPetSprite(QPainter &p, const QRectF &box, PetCoat coat) const;
    void paintHint(QPainter &p, const QRect &box, int index) const;

    ChannelListView &m_view;
    QHash<QString, QImage> m_pictures; // address -> picture (null while it loads or when it failed)
};
