/*
 * Paints the rows of the channel list, gives each its height by kind, and loads the pictures of
 * voice members. paintRow reads the row from the view's model and hands it to the painter of its
 * kind, then draws the drop line on top. Those painters share one method: a rectangle of free room
 * shrinks as parts are taken from its start or end, and the text is elided into what is left, so
 * the order of the takes is the layout. Selection, drag, drop hint, invite and session state
 * belong to the view and are read afresh at each paint. Pictures come from a map that
 * fetchPictures fills, because painting itself requests none.
 */
#include "features/channel_list/channel_row_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "core/channel_list/channel_type_icon.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/pet_egg_side_card.h"
#include "features/voice/voice_room_paint.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/banner_painter.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "kit/pets/pet_sprite.h"

using channel_rows::Row;
using channel_rows::RowKind;

namespace {

constexpr int kIconSize = 18;        // px
constexpr int kThreadIconSize = 15;  // px
constexpr int kAvatarSize = 20;      // px
constexpr double kBannerStrength = 0.45; // a voice member's worn banner
constexpr double kBannerRadius = 6;      // px
constexpr qreal kSpeakingRing = 1.5; // px
constexpr int kDotSize = 6;          // px
constexpr int kBadgeHeight = 16;     // px
constexpr int kDropLine = 2;         // px
constexpr qreal kHoverAlpha = 0.05;
constexpr qreal kHeaderDropAlpha = 0.12;
constexpr qreal kDraggedOpacity = 0.35;
constexpr int kPetMark = 26;   // px, the pet's sprite after its channel's name
constexpr int kPetSlot = 20;   // px, the pet row's sprite slot
// Larger than kPetSlot on purpose: the sprite hangs over its slot by (28 - 20) / 2 = 4 px on each
// side, while the layout still counts only 20.
constexpr int kPetSprite = 28; // px, drawn over its slot
constexpr qreal kMarkGlyph = 14;     // px, a voice member's mark
constexpr double kClanChipFont = 9;  // px, a voice member's clan tag
constexpr int kClanChipGap = 4;      // px between the name and the tag
constexpr qreal kGhostOpacity = 0.5; // the own row in a channel this program is not in
constexpr Glyph kScreenShare{0xe0e2};

// The tone, not the kind of mark, decides the colour, so the same glyph can appear in different
// colours.
QColor markColor(channel_rows::MarkTone tone)
{
    switch (tone) {
    case channel_rows::MarkTone::danger:
        return QColor(0xEF, 0x53, 0x50); // red 400
    case channel_rows::MarkTone::moderator:
        return QColor(0xFF, 0xA7, 0x26); // orange 400
    case channel_rows::MarkTone::quiet:
        return AppColors::textSecondaryHigh();
    case channel_rows::MarkTone::camera:
        return AppColors::success();
    case channel_rows::MarkTone::stream:
        return AppColors::statusText(QColor(0x64, 0xB5, 0xF6)); // blue 300
    }
    // Reached only by a value outside the cases above. The switch has no default label, so a
    // compiler can still warn when a new tone is added without a colour.
    return AppColors::textSecondary();
}

Glyph markGlyph(channel_rows::MemberMarkKind kind)
{
    switch (kind) {
    case channel_rows::MemberMarkKind::micOff:
        return glyphs::micOff;
    case channel_rows::MemberMarkKind::deafened:
        return glyphs::headsetOff;
    case channel_rows::MemberMarkKind::lowVolume: // drawn as its badge
        return {};
    case channel_rows::MemberMarkKind::camera:
        return glyphs::videocam;
    case channel_rows::MemberMarkKind::stream:
        return kScreenShare;
    }
    return {};
}

// The fill behind the selected channel: the primary colour at 12 % in a light theme and 20 %
// otherwise, thin enough for the row's text to be drawn over it.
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

// Ink for names that must stand out (selected, or unread and not muted) and for the unread dot.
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
    // Fixed pixel offsets, so the box only supplies the centre and may be much wider than the
    // dots. With a radius of 1.6 the column is 13.2 px high.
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
    // The mirroring below changes the painter's transform, so it is saved here and restored at the
    // end; otherwise everything drawn later in the row would be mirrored too.
    p.save();
    if (rtl) {
        // Together these two map x to 2 * centre - x, a flip about the box's own middle. For a box
        // from 100 to 116 the centre is 108, and the plus at x = 113 lands on 216 - 113 = 103.
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    // The figure is laid out on a grid of 16 units across the box, so it scales with the box
    // width. Both axes use this unit, which means a box that is not square would not stretch the
    // drawing.
    const qreal u = box.width() / 16.0;
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at(6, 5.5), 2.6 * u, 2.6 * u);
    QPainterPath shoulders;
    shoulders.moveTo(at(1.5, 14));
    // The curve starts and ends at the same height, and its two control points pull it up into an
    // arch below the head.
    shoulders.cubicTo(at(1.5, 9.5), at(10.5, 9.5), at(10.5, 14));
    p.drawPath(shoulders);
    p.drawLine(at(13, 4), at(13, 9));
    p.drawLine(at(10.5, 6.5), at(15.5, 6.5));
    p.restore();
}

// The invite button's box on a channel row: the zone just inside the dots' zone.
void paintMutedBell(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The body is inset by a fifth of the width on each side and leaves the lower 30 % of the box
    // free, where the short clapper line goes.
    const QRectF bell = box.adjusted(box.width() * 0.2, box.height() * 0.15, -box.width() * 0.2, -box.height() * 0.3);
    QPainterPath path;
    path.moveTo(bell.bottomLeft());
    // A cubic whose two control points sit at the top edge reaches only three quarters of the way
    // up, so the dome ends below bell.top().
    path.cubicTo(bell.left() + 1, bell.top(), bell.right() - 1, bell.top(), bell.right(), bell.bottom());
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(box.center().x() - 1.5, box.bottom() - box.height() * 0.2),
               QPointF(box.center().x() + 1.5, box.bottom() - box.height() * 0.2));
    // The stroke across the bell that marks it as muted. It runs from top left to bottom right in
    // both reading directions.
    p.drawLine(box.topLeft() + QPointF(1, 1), box.bottomRight() - QPointF(1, 1));
}

// A chevron pointing down, or to the reading direction's end when folded.
void paintChevron(QPainter &p, const QPointF &centre, bool folded, bool rtl, const QColor &color)
{
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF arrow;
    // An open category points down in either direction; only the folded arrow depends on the
    // reading direction, so its points are mirrored by hand instead of through the painter.
    if (!folded)
        arrow << centre + QPointF(-3.5, -1.5) << centre + QPointF(0, 2) << centre + QPointF(3.5, -1.5);
    else if (!rtl)
        arrow << centre + QPointF(-1.5, -3.5) << centre + QPointF(2, 0) << centre + QPointF(-1.5, 3.5);
    else
        arrow << centre + QPointF(1.5, -3.5) << centre + QPointF(-2, 0) << centre + QPointF(1.5, 3.5);
    p.drawPolyline(arrow);
}

} // namespace

// The view is held by reference and must outlive the delegate. Its session, drag and hint are read
// at paint time, not copied here.
ChannelRowDelegate::ChannelRowDelegate(ChannelListView &view, const painted_list::RowView &rows)
    : RowDelegate(rows, &view), m_view(view)
{}

// The height depends on the kind alone, never on a row's content. A change of title, marks or
// badge therefore needs a repaint but no new layout, while a new kind needs a case here.
int ChannelRowDelegate::heightOf(RowKind kind)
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
    case RowKind::petMember:
        return ChannelListView::kMemberRow;
    case RowKind::petEgg:
        return kPetEggSideRow;
    }
    return ChannelListView::kChannelRow;
}

// Expects the row's box after side padding and, for a thread, after the thread indent, as
// paintChannel passes it. The box is measured from the row's end and does not depend on which
// other marks are shown, so it stays put when the row's state changes.
QRect ChannelRowDelegate::inviteBox(const QRect &rowBox, bool rtl)
{
    return painted_list::bandFromEnd(rowBox, kRowPadding + ChannelListView::kHitZone, ChannelListView::kHitZone, rtl);
}

// Returns one box per mark, at the same index as in `marks`. Pass the row's box without the member
// indent, since the indent is applied here. If `rest` is given, it receives the space left for
// avatar and name; with no marks that is the whole indented row.
QList<QRect> ChannelRowDelegate::memberMarkBoxes(const QRect &rowBox, const QList<channel_rows::MemberMark> &marks,
                                                 bool rtl, QRect *rest)
{
    // The indent belongs at the reading direction's start: the left edge is moved in for left to
    // right, the right edge for right to left.
    QRect room =
        rowBox.adjusted(rtl ? 0 : ChannelListView::kMemberIndent, 0, rtl ? -ChannelListView::kMemberIndent : 0, 0);
    QList<QRect> boxes(marks.size());
    // The last mark sits at the row's end, each one before it nearer the name.
    for (qsizetype i = marks.size() - 1; i >= 0; --i)
        boxes[i] =
            takeEnd(room, marks[i].kind == channel_rows::MemberMarkKind::lowVolume ? kBadgeSlot : kMarkSlot, rtl, 2);
    if (rest)
        *rest = room;
    return boxes;
}

// Has to be called again after the model gains members or avatar addresses, because it looks at
// the rows present now. Repeated calls are cheap: an address already in the map is skipped.
void ChannelRowDelegate::fetchPictures()
{
    if (!m_view.m_session)
        return;
    const ChannelListModel &model = m_view.model();
    for (int i = 0; i < model.rowCount(); ++i) {
        const Row &row = model.rowAt(i);
        if (row.kind != RowKind::voiceMember || row.avatarUrl.isEmpty() || m_pictures.contains(row.avatarUrl))
            continue;
        // The empty image marks the address as requested, so two rows with the same avatar, or a
        // second call, start one fetch. It goes in before the fetch so that it cannot overwrite a
        // picture delivered straight away.
        m_pictures.insert(row.avatarUrl, QImage());
        m_view.m_session->app().ui().images().fetch(QUrl(row.avatarUrl), this,
                                                    [this, url = row.avatarUrl](const QImage &image) {
                                                        // A failed fetch leaves the empty placeholder in the
                                                        // map, so that address is not requested again by
                                                        // later calls.
                                                        if (image.isNull())
                                                            return;
                                                        m_pictures.insert(url, image);
                                                        // The whole viewport is repainted since the picture
                                                        // may belong to several rows, and rows may have
                                                        // moved since the request. For the same reason the
                                                        // callback captures the address and not the row.
                                                        m_view.m_rows->viewport()->update();
                                                    });
    }
}

int ChannelRowDelegate::rowHeight(int row) const
{
    return heightOf(m_view.model().rowAt(row).kind);
}

void ChannelRowDelegate::paintRow(QPainter &p, const painted_list::RowPaint &paint) const
{
    const Row &row = m_view.model().rowAt(paint.row);
    const bool rtl = paint.rtl;
    const QRect box = paint.rect.adjusted(kSidePadding, 0, -kSidePadding, 0);
    // Fades the row being dragged, matched by id. Dragging a member fades nothing, and a voice
    // member row is left out even if its id equals that of the dragged item.
    const bool dragged = m_view.m_hovering && m_view.m_hovering->id == row.id &&
                         m_view.m_hovering->kind != ChannelListView::DragKind::member &&
                         row.kind != RowKind::voiceMember;
    // The row painters change font, pen and opacity freely and rely on this save and the restore
    // below, so that nothing leaks into the next row.
    p.save();
    if (dragged)
        p.setOpacity(kDraggedOpacity);
    switch (row.kind) {
    case RowKind::uncategorisedHeader:
    case RowKind::categoryHeader:
        paintHeader(p, box, row, paint.row, rtl);
        break;
    case RowKind::channel:
    case RowKind::thread:
        paintChannel(p, box, row, paint.row, rtl);
        break;
    case RowKind::voiceMember:
        paintMember(p, box, row, rtl);
        break;
    case RowKind::petMember:
        paintPetMember(p, box, row, paint.row, rtl);
        break;
    case RowKind::petEgg:
        // The card gets the full row rectangle, not the padded box the other kinds use. Without a
        // session there is no pets service to draw from and the row stays blank.
        if (m_view.m_session)
            paintPetEggSideCard(p, paint.rect, row.memberCount, row.muted, paint.hovered, rtl,
                                m_view.m_session->app().ui().pets());
        break;
    }
    p.restore();
    // Drawn after the restore, so the drop line keeps full opacity even on the faded row that is
    // being dragged.
    paintHint(p, box, paint.row);
}

void ChannelRowDelegate::paintHeader(QPainter &p, const QRect &box, const Row &row, int index, bool rtl) const
{
    // A channel dragged over a header tints the entire header, in contrast to the line that
    // paintHint draws between rows of the same kind.
    if (m_view.m_hovering && m_view.m_hovering->kind == ChannelListView::DragKind::channel &&
        m_view.m_hint.row == index) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors::withAlpha(AppColors::primary(), int(255 * kHeaderDropAlpha)));
        p.drawRoundedRect(box, 8, 8);
    }
    QRect room = box.adjusted(4, 0, -4, 0);
    const QColor ink = AppColors::textSecondary();
    // The slot is taken for the uncategorised header too, although it gets no chevron, so that
    // both kinds of header start their title at the same place.
    const QRect chevron = takeStart(room, 10, rtl);
    if (row.kind == RowKind::categoryHeader)
        paintChevron(p, QRectF(chevron).center(), row.folded, rtl, ink);
    // The dots are taken first and so sit at the very end, with the plus inside them. The
    // uncategorised header has no dots, and its plus moves out to the end.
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
    // The title is put in capitals before it is measured, and the metrics come from the font with
    // its letter spacing, so the elided text matches what is drawn.
    const QString title = row.kind == RowKind::uncategorisedHeader ? i18n::tr(QStringLiteral("channels")) : row.title;
    p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(f).elidedText(title.toUpper(), Qt::ElideRight, room.width()));
}

void ChannelRowDelegate::paintChannel(QPainter &p, const QRect &box, const Row &row, int index, bool rtl) const
{
    const bool thread = row.kind == RowKind::thread;
    QRect rowBox = box;
    if (thread)
        (rtl ? rowBox.setRight(rowBox.right() - ChannelListView::kThreadIndent)
             : rowBox.setLeft(rowBox.left() + ChannelListView::kThreadIndent));
    p.setPen(Qt::NoPen);
    // Selection wins over hover, so a selected row does not get both washes. A locked row shows no
    // hover, but can still be drawn as selected.
    if (row.selected) {
        p.setBrush(selectedWash());
        p.drawRoundedRect(rowBox, kRowRadius, kRowRadius);
    } else if (view().hoveredRow() == index && !row.locked) {
        p.setBrush(AppColors::onSurfaceAlpha(kHoverAlpha));
        p.drawRoundedRect(rowBox, kRowRadius, kRowRadius);
    }
    // A member dragged over this channel or thread outlines the row as the target. The rectangle
    // is inset by 0.75 px, half the pen's width, to keep the stroke inside the row.
    if (m_view.m_hovering && m_view.m_hovering->kind == ChannelListView::DragKind::member &&
        m_view.m_hint.row == index) {
        p.setPen(QPen(AppColors::primary(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rowBox).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    const bool unread = row.unread > 0;
    // Muting silences unread state but not selection: a muted channel with 3 unread messages keeps
    // the plain ink, while the same channel selected is strong. Locked grey comes before both.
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
    // The button's place comes from inviteBox and not from takeEnd, so the room is then cut to 5
    // px before the button, whatever the dots took. Marks taken afterwards follow inwards from
    // there.
    if (m_view.showsInvite(index)) {
        const QRect button = inviteBox(rowBox, rtl);
        const QRectF icon(button.center().x() - ChannelListView::kInviteIcon / 2.0 + 0.5,
                          button.center().y() - ChannelListView::kInviteIcon / 2.0 + 0.5, ChannelListView::kInviteIcon,
                          ChannelListView::kInviteIcon);
        paintPersonPlus(p, icon, AppColors::textSecondary(), rtl);
        if (rtl)
            room.setLeft(button.right() + 5);
        else
            room.setRight(button.left() - 5);
    }
    // 14 px wide, with 11 px cut from the top and the bottom of the row, so the bell's height
    // follows the row's height. A muted row shows this in place of the mention badge, never both.
    if (row.muted)
        paintMutedBell(p, QRectF(takeEnd(room, 14, rtl)).adjusted(0, 11, 0, -11), AppColors::textTertiary());
    if (row.mentions > 0 && !row.muted) {
        const QString text = ChannelListView::badgeText(row.mentions);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setWeight(QFont::Bold);
        // At least as wide as high, so a single narrow digit gives a circle: text 5 px wide gives
        // 16, text 14 px wide gives 24.
        const int w = std::max(kBadgeHeight, QFontMetrics(f).horizontalAdvance(text) + 10);
        const QRect slot = takeEnd(room, w, rtl);
        // The + 1 makes up for QRect::center() rounding down. In a slot 32 px high from y = 0 the
        // centre is 15, so the pill starts at 15 - 8 + 1 = 8 and leaves 8 px above and below.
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
    const int petRoom = row.petHere ? kPetMark + 4 : 0;
    // Dot and pet are reserved before eliding, so a long name shortens instead of pushing them
    // out. With 200 px of room, a dot (12) and a pet (30) leave 158 for the name. The outer max
    // keeps a very narrow row from giving a negative width.
    const int nameRoom = std::max(0, room.width() - (dot ? kDotSize + 6 : 0) - petRoom);
    const QString name = fm.elidedText(row.title, Qt::ElideRight, nameRoom);
    p.setPen(ink);
    p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), name);
    if (row.petHere) {
        // The pet's mark after the name (and the unread dot).
        const int after = fm.horizontalAdvance(name) + (dot ? kDotSize + 6 : 0) + 4;
        // Placed from the width of the elided name. A name 80 px wide with a dot puts the dot at
        // 86 and the pet at 80 + 12 + 4 = 96 from the start. The + 1 is there because
        // QRect::right() is the last pixel inside, not the edge.
        const qreal x = rtl ? room.right() + 1 - after - kPetMark : room.left() + after;
        paintPetSprite(p, QRectF(x, room.center().y() - kPetMark / 2.0 + 0.5, kPetMark, kPetMark), row.petCoat);
    }
    if (dot) {
        const int w = fm.horizontalAdvance(name);
        const qreal x = rtl ? room.right() - w - 6 - kDotSize : room.left() + w + 6;
        p.setPen(Qt::NoPen);
        p.setBrush(strongText());
        p.drawEllipse(QRectF(x, room.center().y() - kDotSize / 2.0 + 1, kDotSize, kDotSize));
    }
}

void ChannelRowDelegate::paintMember(QPainter &p, const QRect &box, const Row &row, bool rtl) const
{
    // Multiplied into the current opacity instead of replacing it, and undone by paintRow's
    // restore, so it covers everything drawn for this member.
    if (row.ghost)
        p.setOpacity(p.opacity() * kGhostOpacity);
    const QList<channel_rows::MemberMark> marks = m_view.marksOf(row);
    const QRect indented =
        box.adjusted(rtl ? 0 : ChannelListView::kMemberIndent, 0, rtl ? -ChannelListView::kMemberIndent : 0, 0);
    QRect room;
    // Takes the unindented box, as memberMarkBoxes indents it itself. The marks are set aside
    // first, so avatar, name and clan tag can only use what remains.
    const QList<QRect> markBoxes = memberMarkBoxes(box, marks, rtl, &room);
    // The member's worn banner behind their row in the room.
    if (m_view.m_session)
        if (const cosmetics::BannerItem *banner = cosmetics::bannerById(m_view.m_session->cosmetics().bannerOf(row.id)))
            cosmetics::paintBannerBackdrop(p, indented.adjusted(-4, 1, 0, -1), *banner, kBannerStrength, false, rtl,
                                           kBannerRadius);
    const QRect avatarSlot = takeStart(room, kAvatarSize, rtl);
    const QRectF circle(avatarSlot.left(), avatarSlot.center().y() - kAvatarSize / 2.0 + 0.5, kAvatarSize, kAvatarSize);
    // The glow of a member playing a sound (purple) stands over the speaking one (green).
    if (row.playingSound || row.speaking) {
        const QColor accent = row.playingSound ? voice_paint::soundboardPurple() : voice_paint::speakingGreen();
        QColor halo = accent;
        halo.setAlphaF(0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        p.setPen(QPen(accent, kSpeakingRing));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    paintMemberAvatar(p, circle, row, rtl);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        // Low volume has no glyph of its own; its badge is drawn from the row's volume. This test
        // must match the one in memberMarkBoxes, which gives that mark a slot of a different size.
        if (marks[i].kind == channel_rows::MemberMarkKind::lowVolume)
            voice_paint::volumeBadge(p, QRectF(markBoxes[i]), row.volume, kMarkGlyph);
        else
            glyph::paint(&p, QRectF(markBoxes[i]), markGlyph(marks[i].kind), kMarkGlyph, markColor(marks[i].tone));
    }
    QFont f = p.font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(AppColors::textSecondary());
    // The own row in the call says so; a member of a clan wears its tag after the name.
    const QString name =
        row.live && row.self ? row.title + QLatin1Char(' ') + i18n::tr(QStringLiteral("you_suffix")) : row.title;
    std::optional<ClanTag> clan;
    // For an id such as "bot:42" the four characters of the prefix are cut and "42" is looked up.
    // Without a session `clan` stays empty, and no room is kept for a tag.
    if (m_view.m_session) // a bot's clan is known by its bot id
        clan = m_view.m_session->cosmetics().clanOf(row.id.startsWith(QLatin1String("bot:")) ? row.id.mid(4) : row.id);
    const QSizeF chip = clan ? cosmetics::clanTagChipSize(clan->tag, kClanChipFont) : QSizeF();
    const int chipRoom = clan ? int(chip.width()) + kClanChipGap : 0;
    const QFontMetrics metrics(f);
    // Only the name is shortened; the tag keeps its full width and follows the shortened text
    // directly, not the row's end.
    const QString shown = metrics.elidedText(name, Qt::ElideRight, std::max(0, room.width() - chipRoom));
    p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    if (clan) {
        const int after = metrics.horizontalAdvance(shown) + kClanChipGap;
        const qreal x = rtl ? room.right() + 1 - after - chip.width() : room.left() + after;
        cosmetics::paintClanTagChip(p, QRectF(QPointF(x, room.center().y() - chip.height() / 2 + 0.5), chip), clan->tag,
                                    kClanChipFont);
    }
}

void ChannelRowDelegate::paintMemberAvatar(QPainter &p, const QRectF &circle, const Row &row, bool rtl) const
{
    UserAvatarSpec spec;
    spec.name = row.title;
    spec.userId = row.id.isEmpty() ? std::nullopt : std::optional<QString>(row.id);
    spec.radius = kAvatarSize / 2.0;
    if (!row.avatarUrl.isEmpty())
        spec.avatarUrl = row.avatarUrl;
    if (!row.hatId.isEmpty()) {
        spec.hatId = row.hatId;
        if (m_view.m_session)
            spec.hatTint = cosmetics::hatTintOf(m_view.m_session->cosmetics(), row.id,
                                                m_view.m_session->identity().userId.value_or(QString()));
    }
    avatar::Frame frame;
    // value() yields a null image when the address is missing or its picture has not arrived, so
    // the row can be painted before the fetch ends. The repaint from fetchPictures then brings the
    // picture in.
    frame.picture = m_pictures.value(row.avatarUrl);
    frame.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    // The pixmap is made for the pixel density of the device being painted on, with 1.0 when the
    // painter has none.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QPointF origin;
    const QPixmap face = avatar::cachedAvatar(spec, frame, dpr, &origin);
    // The pixmap is moved back by the origin that cachedAvatar reported, so an origin of (4, 6)
    // draws it 4 px further left and 6 px higher than the circle's corner.
    p.drawPixmap(circle.topLeft() - origin, face);
}

void ChannelRowDelegate::paintPetSprite(QPainter &p, const QRectF &box, PetCoat coat) const
{
    // Without a session nothing is drawn, but the callers keep the sprite's space, so the text
    // beside it does not shift.
    if (m_view.m_session)
        paintPetCell(&p, box, m_view.m_session->app().ui().pets(), coat, PetCell::sit());
}

void ChannelRowDelegate::paintPetMember(QPainter &p, const QRect &box, const Row &row, int index, bool rtl) const
{
    QRect room =
        box.adjusted(rtl ? 0 : ChannelListView::kMemberIndent, 0, rtl ? -ChannelListView::kMemberIndent : 0, 0);
    if (view().hoveredRow() == index) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurfaceAlpha(kHoverAlpha));
        p.drawRoundedRect(room.adjusted(-4, 1, 0, -1), 8, 8);
    }
    // A 20 px slot with the sprite drawn at 28 over it, then the name in the pet's lilac.
    const QRect slot = takeStart(room, kPetSlot, rtl);
    const QPointF centre = QRectF(slot).center();
    paintPetSprite(p, QRectF(centre.x() - kPetSprite / 2.0, centre.y() - kPetSprite / 2.0, kPetSprite, kPetSprite),
                   row.petCoat);
    // A gap at the name's start edge, needed because the sprite reaches 4 px beyond its slot
    // towards the name.
    room = rtl ? room.adjusted(0, 0, -8, 0) : room.adjusted(8, 0, 0, 0);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(AppColors::petLilac());
    p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(f).elidedText(row.title, Qt::ElideRight, room.width()));
}

void ChannelRowDelegate::paintHint(QPainter &p, const QRect &box, int index) const
{
    if (m_view.m_hint.row != index || !m_view.m_hovering)
        return;
    const Row &row = m_view.model().rowAt(index);
    // The line appears only between rows of the dragged kind: a channel over a channel, or a
    // category over a category header. The other targets are marked in paintHeader and
    // paintChannel, and a thread gets no line.
    const bool line =
        (m_view.m_hovering->kind == ChannelListView::DragKind::channel && row.kind == RowKind::channel) ||
        (m_view.m_hovering->kind == ChannelListView::DragKind::category && row.kind == RowKind::categoryHeader);
    if (!line)
        return;
    // Both positions keep the line inside the row. For a box from y = 100 with a height of 32,
    // bottom() is 131, so a line below starts at 130 and fills 130 and 131; above, it fills 100
    // and 101.
    const int y = m_view.m_hint.below ? box.bottom() - kDropLine + 1 : box.top();
    p.fillRect(QRect(box.left() + ChannelListView::kDropLineInset, y, box.width() - 2 * ChannelListView::kDropLineInset,
                     kDropLine),
               AppColors::primary());
}
