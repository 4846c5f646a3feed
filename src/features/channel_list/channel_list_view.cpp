#include "features/channel_list/channel_list_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "kit/controls/toasts/toast_messenger.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/channel_list/channel_list_state.h"
#include "core/channel_list/channel_type_icon.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/moderation_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/permissions/permissions.h"
#include "features/channel_list/channel_list_model.h"

namespace {

using channel_rows::Row;
using channel_rows::RowKind;

constexpr int kRowRadius = 12;      // px
constexpr int kIconSize = 18;       // px
constexpr int kThreadIconSize = 15; // px
constexpr int kAvatarSize = 20;     // px
constexpr int kDotSize = 6;         // px
constexpr int kBadgeHeight = 16;    // px
constexpr int kSidePadding = 8;     // px, the list's own margin
constexpr int kRowPadding = 10;     // px inside a row
constexpr int kDropLine = 2;        // px
constexpr qreal kHoverAlpha = 0.05;
constexpr qreal kHeaderDropAlpha = 0.12;
constexpr qreal kDraggedOpacity = 0.35;

QString dragText(const QString &listId, const QString &kind, const QString &id, const QString &from = {})
{
    return listId + QLatin1Char('\n') + kind + QLatin1Char('\n') + id + QLatin1Char('\n') + from;
}

QColor selectedWash()
{
    const bool light = AppColors::palette().isLight();
    QColor c = AppColors::primary();
    c.setAlphaF(light ? 0.12 : 0.2);
    return c;
}

QColor lockedGrey()
{
    return AppColors::pick(QColor(0x61, 0x61, 0x61), QColor(0x8A, 0x8D, 0x93));
}

QColor strongText()
{
    return AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22));
}

// Three dots, vertical, centred in `box`.
void paintDots(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF c = box.center();
    for (const int dy : {-5, 0, 5})
        p.drawEllipse(QPointF(c.x(), c.y() + dy), 1.6, 1.6);
}

// A plus sign centred in `box`.
void paintPlus(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-4.5, 0), c + QPointF(4.5, 0));
    p.drawLine(c + QPointF(0, -4.5), c + QPointF(0, 4.5));
}

// A person with a plus beside it, the plus at the reading direction's end.
void paintPersonPlus(QPainter &p, const QRectF &box, const QColor &color, bool rtl)
{
    p.save();
    if (rtl) {
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    const qreal u = box.width() / 16.0;
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at(6, 5.5), 2.6 * u, 2.6 * u);
    QPainterPath shoulders;
    shoulders.moveTo(at(1.5, 14));
    shoulders.cubicTo(at(1.5, 9.5), at(10.5, 9.5), at(10.5, 14));
    p.drawPath(shoulders);
    p.drawLine(at(13, 4), at(13, 9));
    p.drawLine(at(10.5, 6.5), at(15.5, 6.5));
    p.restore();
}

// The invite button's box on a channel row: the zone just inside the dots' zone.
QRect inviteBox(const QRect &rowBox, bool rtl)
{
    constexpr int fromEnd = kRowPadding + ChannelListView::kHitZone;
    constexpr int w = ChannelListView::kHitZone;
    if (rtl)
        return {rowBox.left() + fromEnd, rowBox.top(), w, rowBox.height()};
    return {rowBox.right() - fromEnd - w + 1, rowBox.top(), w, rowBox.height()};
}

// A bell with a slash through it.
void paintMutedBell(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF bell = box.adjusted(box.width() * 0.2, box.height() * 0.15, -box.width() * 0.2, -box.height() * 0.3);
    QPainterPath path;
    path.moveTo(bell.bottomLeft());
    path.cubicTo(bell.left() + 1, bell.top(), bell.right() - 1, bell.top(), bell.right(), bell.bottom());
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(box.center().x() - 1.5, box.bottom() - box.height() * 0.2),
               QPointF(box.center().x() + 1.5, box.bottom() - box.height() * 0.2));
    p.drawLine(box.topLeft() + QPointF(1, 1), box.bottomRight() - QPointF(1, 1));
}

// A chevron pointing down, or to the reading direction's end when folded.
void paintChevron(QPainter &p, const QPointF &centre, bool folded, bool rtl, const QColor &color)
{
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF arrow;
    if (!folded)
        arrow << centre + QPointF(-3.5, -1.5) << centre + QPointF(0, 2) << centre + QPointF(3.5, -1.5);
    else if (!rtl)
        arrow << centre + QPointF(-1.5, -3.5) << centre + QPointF(2, 0) << centre + QPointF(-1.5, 3.5);
    else
        arrow << centre + QPointF(1.5, -3.5) << centre + QPointF(-2, 0) << centre + QPointF(1.5, 3.5);
    p.drawPolyline(arrow);
}

int heightOf(RowKind kind)
{
    switch (kind) {
    case RowKind::uncategorisedHeader:
    case RowKind::categoryHeader:
        return ChannelListView::kCategoryRow;
    case RowKind::channel:
        return ChannelListView::kChannelRow;
    case RowKind::thread:
        return ChannelListView::kThreadRow;
    case RowKind::voiceMember:
        return ChannelListView::kMemberRow;
    }
    return ChannelListView::kChannelRow;
}

} // namespace

// ---- the painted rows ---------------------------------------------------------------------------

class ChannelRowDelegate : public QStyledItemDelegate
{
public:
    explicit ChannelRowDelegate(ChannelListView &view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {0, heightOf(m_view.model().rowAt(index.row()).kind)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Row &row = m_view.model().rowAt(index.row());
        QPainter &p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect box = option.rect.adjusted(kSidePadding, 0, -kSidePadding, 0);
        const bool dragged = m_view.m_hovering && m_view.m_hovering->id == row.id &&
                             m_view.m_hovering->kind != ChannelListView::DragKind::member &&
                             row.kind != RowKind::voiceMember;
        if (dragged)
            p.setOpacity(kDraggedOpacity);
        switch (row.kind) {
        case RowKind::uncategorisedHeader:
        case RowKind::categoryHeader:
            paintHeader(p, box, row, index.row(), rtl);
            break;
        case RowKind::channel:
        case RowKind::thread:
            paintChannel(p, box, row, index.row(), rtl);
            break;
        case RowKind::voiceMember:
            paintMember(p, box, row, rtl);
            break;
        }
        p.restore();
        paintHint(p, box, index.row());
    }

private:
    // Places `w` px at the row's end (rtl: start), moving `end` inwards.
    static QRect takeEnd(QRect &room, int w, bool rtl)
    {
        QRect out;
        if (!rtl) {
            out = QRect(room.right() - w + 1, room.top(), w, room.height());
            room.setRight(room.right() - w - 4);
        } else {
            out = QRect(room.left(), room.top(), w, room.height());
            room.setLeft(room.left() + w + 4);
        }
        return out;
    }
    static QRect takeStart(QRect &room, int w, bool rtl)
    {
        QRect out;
        if (!rtl) {
            out = QRect(room.left(), room.top(), w, room.height());
            room.setLeft(room.left() + w + 6);
        } else {
            out = QRect(room.right() - w + 1, room.top(), w, room.height());
            room.setRight(room.right() - w - 6);
        }
        return out;
    }

    void paintHeader(QPainter &p, const QRect &box, const Row &row, int index, bool rtl) const
    {
        if (m_view.m_hovering && m_view.m_hovering->kind == ChannelListView::DragKind::channel &&
            m_view.m_hint.row == index) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors::withAlpha(AppColors::primary(), int(255 * kHeaderDropAlpha)));
            p.drawRoundedRect(box, 8, 8);
        }
        QRect room = box.adjusted(4, 0, -4, 0);
        const QColor ink = AppColors::textSecondary();
        const QRect chevron = takeStart(room, 10, rtl);
        if (row.kind == RowKind::categoryHeader)
            paintChevron(p, QRectF(chevron).center(), row.folded, rtl, ink);
        if (row.canManage && row.kind == RowKind::categoryHeader)
            paintDots(p, takeEnd(room, ChannelListView::kHitZone, rtl), ink);
        if (row.canManage)
            paintPlus(p, takeEnd(room, ChannelListView::kHitZone, rtl), ink);
        QFont f = p.font();
        f.setPixelSize(11);
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
        p.setFont(f);
        p.setPen(ink);
        const QString title =
            row.kind == RowKind::uncategorisedHeader ? i18n::tr(QStringLiteral("channels")) : row.title;
        p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(f).elidedText(title.toUpper(), Qt::ElideRight, room.width()));
    }

    void paintChannel(QPainter &p, const QRect &box, const Row &row, int index, bool rtl) const
    {
        const bool thread = row.kind == RowKind::thread;
        QRect rowBox = box;
        if (thread)
            (rtl ? rowBox.setRight(rowBox.right() - ChannelListView::kThreadIndent)
                 : rowBox.setLeft(rowBox.left() + ChannelListView::kThreadIndent));
        p.setPen(Qt::NoPen);
        if (row.selected) {
            p.setBrush(selectedWash());
            p.drawRoundedRect(rowBox, kRowRadius, kRowRadius);
        } else if (m_view.m_hoveredRow == index && !row.locked) {
            p.setBrush(AppColors::onSurfaceAlpha(kHoverAlpha));
            p.drawRoundedRect(rowBox, kRowRadius, kRowRadius);
        }
        if (m_view.m_hovering && m_view.m_hovering->kind == ChannelListView::DragKind::member &&
            m_view.m_hint.row == index) {
            p.setPen(QPen(AppColors::primary(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rowBox).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        const bool unread = row.unread > 0;
        const bool emphasised = row.selected || (unread && !row.muted);
        const QColor ink = row.locked ? lockedGrey() : emphasised ? strongText() : AppColors::textSecondary();
        QRect room = rowBox.adjusted(kRowPadding, 0, -kRowPadding, 0);
        const int iconSize = thread ? kThreadIconSize : kIconSize;
        const QRect iconBox = takeStart(room, iconSize, rtl);
        const QRectF icon(iconBox.left(), iconBox.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize);
        channel_icon::paint(p, icon, row.isVoice, thread ? QString() : row.visibility, ink, rtl);

        // Trailing marks, from the end inwards: dots, invite button, muted bell, mention badge.
        if (!row.locked)
            paintDots(p, takeEnd(room, ChannelListView::kHitZone - 8, rtl), AppColors::textTertiary());
        if (m_view.showsInvite(index)) {
            const QRect button = inviteBox(rowBox, rtl);
            const QRectF icon(button.center().x() - ChannelListView::kInviteIcon / 2.0 + 0.5,
                              button.center().y() - ChannelListView::kInviteIcon / 2.0 + 0.5,
                              ChannelListView::kInviteIcon, ChannelListView::kInviteIcon);
            paintPersonPlus(p, icon, AppColors::textSecondary(), rtl);
            if (rtl)
                room.setLeft(button.right() + 5);
            else
                room.setRight(button.left() - 5);
        }
        if (row.muted)
            paintMutedBell(p, QRectF(takeEnd(room, 14, rtl)).adjusted(0, 11, 0, -11), AppColors::textTertiary());
        if (row.mentions > 0 && !row.muted) {
            const QString text = ChannelListView::badgeText(row.mentions);
            QFont f = p.font();
            f.setPixelSize(10);
            f.setWeight(QFont::Bold);
            const int w = std::max(kBadgeHeight, QFontMetrics(f).horizontalAdvance(text) + 10);
            const QRect slot = takeEnd(room, w, rtl);
            const QRect pill(slot.left(), slot.center().y() - kBadgeHeight / 2 + 1, w, kBadgeHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::danger());
            p.drawRoundedRect(pill, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(pill, Qt::AlignCenter, text);
        }

        QFont f = p.font();
        f.setPixelSize(thread ? 13 : 15);
        f.setWeight(emphasised ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        const QFontMetrics fm(f);
        const bool dot = unread && !row.muted && !row.selected;
        const int nameRoom = std::max(0, room.width() - (dot ? kDotSize + 6 : 0));
        const QString name = fm.elidedText(row.title, Qt::ElideRight, nameRoom);
        p.setPen(ink);
        p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), name);
        if (dot) {
            const int w = fm.horizontalAdvance(name);
            const qreal x = rtl ? room.right() - w - 6 - kDotSize : room.left() + w + 6;
            p.setPen(Qt::NoPen);
            p.setBrush(strongText());
            p.drawEllipse(QRectF(x, room.center().y() - kDotSize / 2.0 + 1, kDotSize, kDotSize));
        }
    }

    void paintMember(QPainter &p, const QRect &box, const Row &row, bool rtl) const
    {
        QRect room =
            box.adjusted(rtl ? 0 : ChannelListView::kMemberIndent, 0, rtl ? -ChannelListView::kMemberIndent : 0, 0);
        const QRect avatarSlot = takeStart(room, kAvatarSize, rtl);
        const QRectF avatar(avatarSlot.left(), avatarSlot.center().y() - kAvatarSize / 2.0 + 0.5, kAvatarSize,
                            kAvatarSize);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurfaceAlpha(0.12));
        p.drawEllipse(avatar);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(AppColors::textSecondary());
        p.drawText(avatar, Qt::AlignCenter, row.title.left(1).toUpper());
        // Server marks in the danger colour, the member's own in the tertiary one.
        const auto mark = [&](bool on, bool server, bool deaf) {
            if (!on)
                return;
            const QRectF slot = QRectF(takeEnd(room, 14, rtl)).adjusted(0, 7, 0, -7);
            const QColor c = server ? AppColors::danger() : AppColors::textTertiary();
            p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            if (deaf)
                p.drawArc(slot.adjusted(1, 1, -1, -3), 0, 180 * 16);
            else
                p.drawRoundedRect(QRectF(slot.center().x() - 2.5, slot.top(), 5, slot.height() - 4), 2.5, 2.5);
            p.drawLine(slot.topLeft(), slot.bottomRight());
        };
        mark(row.serverDeafened, true, true);
        mark(row.serverMuted, true, false);
        mark(row.deafened && !row.serverDeafened, false, true);
        mark(!row.micEnabled && !row.serverMuted, false, false);
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(AppColors::textSecondary());
        p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(f).elidedText(row.title, Qt::ElideRight, room.width()));
    }

    void paintHint(QPainter &p, const QRect &box, int index) const
    {
        if (m_view.m_hint.row != index || !m_view.m_hovering)
            return;
        const Row &row = m_view.model().rowAt(index);
        const bool line =
            (m_view.m_hovering->kind == ChannelListView::DragKind::channel && row.kind == RowKind::channel) ||
            (m_view.m_hovering->kind == ChannelListView::DragKind::category && row.kind == RowKind::categoryHeader);
        if (!line)
            return;
        const int y = m_view.m_hint.below ? box.bottom() - kDropLine + 1 : box.top();
        p.fillRect(QRect(box.left() + ChannelListView::kDropLineInset, y,
                         box.width() - 2 * ChannelListView::kDropLineInset, kDropLine),
                   AppColors::primary());
    }

    ChannelListView &m_view;
};

// ---- the scrolling list and its pointer and drag events -------------------------------------------

class ChannelRowsView : public QListView
{
public:
    explicit ChannelRowsView(ChannelListView &owner) : QListView(&owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("channel-list-rows"));
        setFrameShape(QFrame::NoFrame);
        setUniformItemSizes(false);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressAt = event->position().toPoint();
        m_pressRow = indexAt(m_pressAt).row();
        m_dragging = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const int row = indexAt(pos).row();
        if (row != m_owner.m_hoveredRow) {
            m_owner.m_hoveredRow = row;
            viewport()->update();
        }
        if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0 || m_dragging)
            return;
        // A drag starts on vertical movement only.
        const QPoint moved = pos - m_pressAt;
        if (std::abs(moved.y()) < QApplication::startDragDistance() || std::abs(moved.y()) < std::abs(moved.x()))
            return;
        const Row &r = m_owner.model().rowAt(m_pressRow);
        QMimeData *data = m_owner.dragDataFor(m_owner.accessibleIdOf(r));
        if (!data)
            return;
        m_dragging = true;
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        m_owner.dragLeft();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const int row = indexAt(pos).row();
        if (event->button() == Qt::LeftButton && !m_dragging && row >= 0 && row == m_pressRow)
            m_owner.clicked(row, pos);
        m_pressRow = -1;
        m_dragging = false;
        event->accept();
    }

    bool viewportEvent(QEvent *event) override
    {
        // The invite button's tooltip; rows have none of their own.
        if (event->type() != QEvent::ToolTip)
            return QListView::viewportEvent(event);
        const auto *help = static_cast<QHelpEvent *>(event);
        const int row = indexAt(help->pos()).row();
        if (row >= 0 && m_owner.zoneAt(row, help->pos()) == ChannelListView::Zone::invite)
            QToolTip::showText(help->globalPos(), i18n::tr(QStringLiteral("people_invite_voice")), viewport());
        else
            QToolTip::hideText();
        return true;
    }

    void leaveEvent(QEvent *event) override
    {
        m_owner.m_hoveredRow = -1;
        viewport()->update();
        QListView::leaveEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const int row = indexAt(event->pos()).row();
        if (row >= 0)
            m_owner.openMenuFor(row, event->globalPos());
        event->accept();
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (m_owner.payloadOf(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        const auto payload = m_owner.payloadOf(event->mimeData());
        const QPoint pos = event->position().toPoint();
        const int row = indexAt(pos).row();
        if (!payload || row < 0 || !m_owner.accepts(row, *payload)) {
            m_owner.dragOver(-1, pos, payload.value_or(ChannelListView::DragPayload{}));
            event->ignore();
            return;
        }
        m_owner.dragOver(row, pos, *payload);
        event->acceptProposedAction();
    }

    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        m_owner.dragLeft();
        event->accept();
    }

    void dropEvent(QDropEvent *event) override
    {
        const auto payload = m_owner.payloadOf(event->mimeData());
        const QPoint pos = event->position().toPoint();
        const int row = indexAt(pos).row();
        if (!payload || row < 0 || !m_owner.accepts(row, *payload)) {
            m_owner.dragLeft();
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        m_owner.dropped(row, pos, *payload);
    }

private:
    ChannelListView &m_owner;
    QPoint m_pressAt;
    int m_pressRow = -1;
    bool m_dragging = false;
};

// ---- the view -------------------------------------------------------------------------------------

ChannelListView::ChannelListView(SessionContext &session, ChannelListState &state, QWidget *parent)
    : QWidget(parent), m_session(&session), m_state(state), m_model(new ChannelListModel(this))
{
    setObjectName(QStringLiteral("channel-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("channel-list-header"));
    header->setFixedHeight(kHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Black);
    m_title->setFont(titleFont);
    m_options = new QToolButton;
    m_options->setObjectName(QStringLiteral("channel-list-server-options"));
    m_options->setText(QStringLiteral("\u22EE"));
    m_options->setAutoRaise(true);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_options);
    connect(m_options, &QToolButton::clicked, this, &ChannelListView::openServerOptions);
    column->addWidget(header);

    m_rows = new ChannelRowsView(*this);
    m_rows->setModel(m_model);
    m_rows->setItemDelegate(new ChannelRowDelegate(*this));
    column->addWidget(m_rows, 1);
    m_voicePanel = new VoicePanel;
    m_voicePanel->hide();
    m_voicePanel->setOnLeave([this] {
        if (m_hooks.leaveVoice)
            m_hooks.leaveVoice();
    });
    m_voicePanel->setOnToggleMic([this] {
        if (m_hooks.toggleMic)
            m_hooks.toggleMic();
    });
    m_voicePanel->setOnToggleDeafen([this] {
        if (m_hooks.toggleDeafen)
            m_hooks.toggleDeafen();
    });
    column->addWidget(m_voicePanel);

    m_changesSub = m_state.changes().listen(this, [this](const std::monostate &) { rebuild(); });
    m_countsSub = m_state.countChanges().listen(this, [this](const std::monostate &) { refreshCounts(); });
    retranslate();
    rebuild();
}

ChannelListView::~ChannelListView() = default;

void ChannelListView::setOnChannelSelected(std::function<void(const Channel &)> handler)
{
    m_onSelected = std::move(handler);
}

void ChannelListView::setServerName(const QString &name)
{
    m_title->setText(name);
}

void ChannelListView::setServer(const Server &server)
{
    m_server = server;
    setServerName(server.name());
}

void ChannelListView::setHooks(ChannelListHooks hooks)
{
    m_hooks = std::move(hooks);
}

void ChannelListView::setVoicePanel(const std::optional<VoicePanelState> &state)
{
    if (state)
        m_voicePanel->setState(*state);
    m_voicePanel->setVisible(state.has_value());
}

QMenu *ChannelListView::openMenu() const
{
    return m_menu;
}

QAbstractItemView *ChannelListView::rowsView() const
{
    return m_rows;
}

QString ChannelListView::badgeText(int mentions)
{
    return mentions > kMaxBadge ? QStringLiteral("99+") : QString::number(mentions);
}

void ChannelListView::rebuild()
{
    m_model->setRows(m_state.rows());
    if (m_hint.row >= m_model->rowCount())
        m_hint = {};
}

void ChannelListView::refreshCounts()
{
    const channel_rows::Input input = m_state.rowInput();
    m_model->refreshCounts(input);
}

void ChannelListView::retranslate()
{
    m_options->setToolTip(i18n::tr(QStringLiteral("server_options")));
    m_rows->viewport()->update();
}

void ChannelListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QString ChannelListView::accessibleIdOf(const Row &row) const
{
    switch (row.kind) {
    case RowKind::uncategorisedHeader:
        return QStringLiteral("channels-header");
    case RowKind::categoryHeader:
        return QStringLiteral("category-") + row.id;
    case RowKind::channel:
    case RowKind::thread:
        return QStringLiteral("channel-row-") + row.id;
    case RowKind::voiceMember:
        return QStringLiteral("voice-member-") + row.parentId + QLatin1Char('-') + row.id;
    }
    return {};
}

int ChannelListView::rowOf(const QString &accessibleId) const
{
    const QList<Row> &rows = m_model->rows().rows;
    for (int i = 0; i < rows.size(); ++i)
        if (accessibleIdOf(rows.at(i)) == accessibleId)
            return i;
    return -1;
}

std::optional<QRect> ChannelListView::rowRect(const QString &accessibleId) const
{
    const int row = rowOf(accessibleId);
    if (row < 0)
        return std::nullopt;
    const QRect box = m_rows->visualRect(m_model->index(row));
    if (box.isEmpty())
        return std::nullopt;
    return box;
}

QStringList ChannelListView::shownRows() const
{
    QStringList out;
    for (const Row &row : m_model->rows().rows)
        out << accessibleIdOf(row);
    return out;
}

std::optional<Channel> ChannelListView::channelById(const QString &id) const
{
    for (const Channel &c : m_state.channels())
        if (c.id() == id)
            return c;
    for (const QList<Channel> &threads : m_state.threadsByChannel())
        for (const Channel &t : threads)
            if (t.id() == id)
                return t;
    return std::nullopt;
}

ChannelListView::Zone ChannelListView::zoneAt(int row, const QPoint &pos) const
{
    const QRect box = m_rows->visualRect(m_model->index(row)).adjusted(kSidePadding, 0, -kSidePadding, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Distance from the row's end; the dots take the last zone, a header's "+" the one before
    // (the first when a header has no dots).
    const int fromEnd = rtl ? pos.x() - box.left() : box.right() - pos.x();
    const Row &r = m_model->rowAt(row);
    const bool header = r.kind == RowKind::categoryHeader || r.kind == RowKind::uncategorisedHeader;
    const bool dots = r.kind != RowKind::uncategorisedHeader;
    const int first = kHitZone + kRowPadding;
    if (fromEnd < first)
        return dots ? Zone::dots : (header && r.canManage ? Zone::plus : Zone::row);
    if (fromEnd < first + kHitZone && showsInvite(row))
        return Zone::invite;
    if (header && dots && r.canManage && fromEnd < first + kHitZone + 4)
        return Zone::plus;
    return Zone::row;
}

bool ChannelListView::showsInvite(int row) const
{
    if (row != m_hoveredRow || row < 0 || row >= m_model->rowCount() || !m_hooks.inviteToVoice)
        return false;
    const Row &r = m_model->rowAt(row);
    return r.kind == RowKind::channel && r.isVoice && !r.locked;
}

std::optional<QRect> ChannelListView::inviteButtonRect(const QString &accessibleId) const
{
    const int row = rowOf(accessibleId);
    if (row < 0 || !showsInvite(row))
        return std::nullopt;
    const QRect box = m_rows->visualRect(m_model->index(row)).adjusted(kSidePadding, 0, -kSidePadding, 0);
    return inviteBox(box, layoutDirection() == Qt::RightToLeft);
}

void ChannelListView::clicked(int row, const QPoint &pos)
{
    const Row r = m_model->rowAt(row);
    const QPoint global = m_rows->viewport()->mapToGlobal(pos);
    switch (r.kind) {
    case RowKind::uncategorisedHeader:
        if (zoneAt(row, pos) == Zone::plus)
            createChannel();
        return;
    case RowKind::categoryHeader:
        if (r.canManage && zoneAt(row, pos) == Zone::dots)
            openMenuFor(row, global);
        else if (zoneAt(row, pos) == Zone::plus)
            createChannel();
        else
            m_state.toggleFolded(r.id);
        return;
    case RowKind::channel:
    case RowKind::thread:
        if (r.locked)
            return;
        if (zoneAt(row, pos) == Zone::dots) {
            openMenuFor(row, global);
            return;
        }
        if (zoneAt(row, pos) == Zone::invite) {
            if (const auto channel = channelById(r.id); channel && m_hooks.inviteToVoice)
                m_hooks.inviteToVoice(*channel);
            return;
        }
        if (const auto channel = channelById(r.id); channel && m_onSelected)
            m_onSelected(*channel);
        return;
    case RowKind::voiceMember:
        openMenuFor(row, global);
        return;
    }
}

void ChannelListView::openMenuFor(int row, const QPoint &globalPos)
{
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    const Row r = m_model->rowAt(row);
    switch (r.kind) {
    case RowKind::categoryHeader:
        showCategoryMenu(r, globalPos);
        break;
    case RowKind::channel:
        showChannelMenu(r, globalPos);
        break;
    case RowKind::thread:
        showThreadMenu(r, globalPos);
        break;
    case RowKind::voiceMember:
        showMemberMenu(r, globalPos);
        break;
    case RowKind::uncategorisedHeader:
        break;
    }
}

QMenu *ChannelListView::newMenu(const QString &name)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(name);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    return menu;
}

void ChannelListView::say(const QString &key, const QString &text)
{
    emit notice(key);
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({text.isEmpty() ? i18n::tr(key) : text, kToastDuration, {}, {}});
}

namespace {

QCoro::Task<> awaitAction(QPointer<ChannelListView> view, QCoro::Task<bool> task, QString failureKey,
                          std::function<void(const QString &)> say)
{
    const bool ok = co_await std::move(task);
    if (!ok && view)
        say(failureKey);
}

} // namespace

void ChannelListView::runAction(QCoro::Task<bool> task, const QString &failureKey)
{
    QPointer<ChannelListView> self(this);
    async::detach(this,
                  awaitAction(self, std::move(task), failureKey,
                              [self](const QString &key) {
                                  if (self)
                                      self->say(key);
                              }),
                  "channel list action");
}

void ChannelListView::runDropChannel(const QString &channelId, std::optional<QString> categoryId, qint64 index)
{
    runAction(m_state.dropChannel(channelId, std::move(categoryId), index), QStringLiteral("channel_reorder_failed"));
}

void ChannelListView::runDropCategory(const QString &categoryId, qint64 index)
{
    runAction(m_state.dropCategory(categoryId, index), QStringLiteral("category_reorder_failed"));
}

void ChannelListView::showMemberMenu(const Row &row, const QPoint &globalPos)
{
    if (!m_session)
        return;
    const QString userId = row.id;
    const qint64 bits = m_state.permissions();
    const bool admin = (bits & permissions::kAdministrator) != 0;
    const bool allowed = !userId.startsWith(QLatin1String("bot:")) && m_state.canActOnMember(userId);
    const bool mute = allowed && (admin || (bits & permissions::kMuteMembers));
    const bool deafen = allowed && (admin || (bits & permissions::kDeafenMembers));
    const bool disconnect = allowed && (admin || (bits & permissions::kManageMembers));
    if (!mute && !deafen && !disconnect)
        return;
    QMenu *menu = newMenu(QStringLiteral("voice-member-menu"));
    menu->setTitle(row.title);
    QPointer<ChannelListView> self(this);
    const auto add = [menu](const char *key) {
        QAction *a = menu->addAction(i18n::tr(QLatin1String(key)));
        a->setObjectName(QLatin1String(key));
        return a;
    };
    const QString failed = QStringLiteral("action_failed");
    // The server whose member was picked, whatever is selected when the entry is chosen.
    const CommunityTarget server = CommunityTarget::of(m_server);
    if (mute) {
        const bool next = !row.serverMuted;
        connect(add(next ? "voice_server_mute" : "voice_server_unmute"), &QAction::triggered, this,
                [self, server, userId, next, failed] {
                    if (self && self->m_session)
                        self->runAction(self->m_session->moderation().voiceServerMute(server, userId, next), failed);
                });
    }
    if (deafen) {
        const bool next = !row.serverDeafened;
        connect(add(next ? "voice_server_deafen" : "voice_server_undeafen"), &QAction::triggered, this,
                [self, server, userId, next, failed] {
                    if (self && self->m_session)
                        self->runAction(self->m_session->moderation().voiceServerDeafen(server, userId, next), failed);
                });
    }
    if (disconnect)
        connect(add("voice_disconnect"), &QAction::triggered, this, [self, server, userId, failed] {
            if (self && self->m_session)
                self->runAction(self->m_session->moderation().voiceDisconnect(server, userId), failed);
        });
    menu->popup(globalPos);
}

// ---- drag and drop --------------------------------------------------------------------------------

QMimeData *ChannelListView::dragDataFor(const QString &accessibleId) const
{
    const int index = rowOf(accessibleId);
    if (index < 0)
        return nullptr;
    const Row &row = m_model->rowAt(index);
    const QString me = QString::number(quintptr(this), 16);
    QString text;
    if (row.kind == RowKind::channel && m_state.canManageChannels())
        text = dragText(me, QStringLiteral("channel"), row.id);
    else if (row.kind == RowKind::categoryHeader && m_state.canManageChannels())
        text = dragText(me, QStringLiteral("category"), row.id);
    else if (row.kind == RowKind::voiceMember && !row.id.startsWith(QLatin1String("bot:")) &&
             m_state.canDragMembers(window()->width()) && m_state.canActOnMember(row.id))
        text = dragText(me, QStringLiteral("member"), row.id, row.parentId);
    if (text.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(kDragMime, text.toUtf8());
    return data;
}

std::optional<ChannelListView::DragPayload> ChannelListView::payloadOf(const QMimeData *data) const
{
    if (!data || !data->hasFormat(kDragMime))
        return std::nullopt;
    const QStringList parts = QString::fromUtf8(data->data(kDragMime)).split(QLatin1Char('\n'));
    // Only drags this list started.
    if (parts.size() != 4 || parts[0] != QString::number(quintptr(this), 16) || parts[2].isEmpty())
        return std::nullopt;
    DragPayload p;
    if (parts[1] == QLatin1String("channel"))
        p.kind = DragKind::channel;
    else if (parts[1] == QLatin1String("category"))
        p.kind = DragKind::category;
    else if (parts[1] == QLatin1String("member"))
        p.kind = DragKind::member;
    else
        return std::nullopt;
    p.id = parts[2];
    p.fromChannelId = parts[3];
    return p;
}

bool ChannelListView::accepts(int index, const DragPayload &payload) const
{
    const Row &row = m_model->rowAt(index);
    switch (payload.kind) {
    case DragKind::channel:
        if (!m_state.canManageChannels())
            return false;
        return (row.kind == RowKind::channel && row.id != payload.id) || row.kind == RowKind::categoryHeader ||
               row.kind == RowKind::uncategorisedHeader;
    case DragKind::category:
        return m_state.canManageChannels() && row.kind == RowKind::categoryHeader && row.id != payload.id;
    case DragKind::member:
        return m_state.canDragMembers(window()->width()) && row.kind == RowKind::channel && row.isVoice &&
               row.id != payload.fromChannelId;
    }
    return false;
}

void ChannelListView::dragOver(int index, const QPoint &pos, const DragPayload &payload)
{
    DropHint next;
    if (index >= 0) {
        const QRect box = m_rows->visualRect(m_model->index(index));
        if (box.height() <= 0)
            return;
        next = {index, pos.y() - box.top() > box.height() / 2};
    }
    if (next.row == m_hint.row && next.below == m_hint.below && m_hovering && m_hovering->id == payload.id)
        return;
    m_hint = next;
    m_hovering = payload;
    m_rows->viewport()->update();
}

void ChannelListView::dragLeft()
{
    m_hint = {};
    m_hovering.reset();
    m_rows->viewport()->update();
}

void ChannelListView::dropped(int index, const QPoint &pos, const DragPayload &payload)
{
    const QRect box = m_rows->visualRect(m_model->index(index));
    const bool below = pos.y() - box.top() > box.height() / 2;
    const Row row = m_model->rowAt(index);
    dragLeft();
    switch (payload.kind) {
    case DragKind::channel:
        if (row.kind == RowKind::channel) {
            qint64 at = 0;
            for (const Channel &c : m_state.channels()) {
                if (c.id() == payload.id || c.categoryId().value_or(QString()) != row.categoryId)
                    continue;
                if (c.id() == row.id)
                    break;
                ++at;
            }
            runDropChannel(payload.id, row.categoryId.isEmpty() ? std::nullopt : std::optional<QString>(row.categoryId),
                           at + (below ? 1 : 0));
        } else if (row.kind == RowKind::categoryHeader) {
            runDropChannel(payload.id, row.id, 0);
        } else {
            runDropChannel(payload.id, std::nullopt, 0);
        }
        return;
    case DragKind::category: {
        qint64 at = 0;
        for (const Category &c : m_state.categories()) {
            if (c.id() == payload.id)
                continue;
            if (c.id() == row.id)
                break;
            ++at;
        }
        runDropCategory(payload.id, at + (below ? 1 : 0));
        return;
    }
    case DragKind::member:
        if (m_session)
            runAction(m_session->moderation().voiceMove(CommunityTarget::of(m_server), payload.id, row.id),
                      QStringLiteral("voice_move_failed"));
        return;
    }
}
