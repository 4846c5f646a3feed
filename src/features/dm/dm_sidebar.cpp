/*
 * Draws the direct-message column and turns clicks, swipes and menu choices into calls on
 * DmSidebarState. The state holds the rows and signals every change; rebuild() copies them into
 * the list model and picks which page of the stack to show. One delegate paints the rows, and its
 * static button boxes also serve as the hit zones, so what is drawn and what reacts stay together.
 * The painted list asks the sidebar, as its host, which rows take focus, swipe or hold buttons,
 * and reports back what the user did. An opened conversation leaves through the host's hook.
 * Asynchronous work is detached with the sidebar as its context, and the session is held by a
 * guarded pointer that painting checks before use.
 */
#include "features/dm/dm_sidebar.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/dm/dm_search.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/presence_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/status_helper.h"
#include "kit/banners/banner_icons.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_list_view.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/cosmetics/banner_painter.h"

using dm::SidebarRow;
using dm::SidebarRowKind;

namespace {

// Painting, the focus box and the hit zones all inset a row by this amount. Changing it in only
// one of them would move the buttons away from where they react.
constexpr int kSidePadding = 8;    // px, the list's own margin
constexpr int kRowPadding = 10;    // px inside a row
constexpr int kRowRadius = 10;     // px
constexpr double kBannerStrength = 0.55; // the partner's banner at the row's end
constexpr int kBadgeHeight = 18;   // px
constexpr int kFriendsHeight = 44; // px
constexpr int kSpinnerSize = 28;   // px

// The strongest ink, kept for unread or selected names and for the highlighted Friends label.
QColor strongText()
{
    return AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22));
}

// The model and the sidebar's answer to the view both go through here, so a row has one id
// whichever side is asked. The requests heading has a fixed id and ignores its row id.
QString accessibleIdOf(const SidebarRow &row)
{
    return row.kind == SidebarRowKind::requestsHeader ? QStringLiteral("dm-requests")
                                                      : QStringLiteral("dm-row-") + row.id;
}

// A bell, crossed out when `crossed`, centred in `box`.
void paintBell(QPainter &p, const QRectF &box, bool crossed, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The bell's body leaves more room below than above, because the clapper is drawn 3 px under
    // it. An 18 px box gives a body of 10.8 by 10.8 px.
    const QRectF b = box.adjusted(box.width() * 0.2, box.height() * 0.15, -box.width() * 0.2, -box.height() * 0.25);
    QPainterPath bell;
    bell.moveTo(b.left(), b.bottom());
    bell.lineTo(b.right(), b.bottom());
    bell.moveTo(b.left() + 2, b.bottom());
    bell.cubicTo(b.left() + 2, b.top() - 2, b.right() - 2, b.top() - 2, b.right() - 2, b.bottom());
    p.drawPath(bell);
    p.drawLine(QPointF(b.center().x() - 2, b.bottom() + 3), QPointF(b.center().x() + 2, b.bottom() + 3));
    if (crossed)
        p.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
    p.restore();
}

// The points are fixed offsets from the centre, so the mark stays 10 px wide and 8 px high however
// large the box is.
void paintCheck(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = box.center();
    p.drawPolyline(QList<QPointF>{c + QPointF(-5, 0), c + QPointF(-1.5, 4), c + QPointF(5, -4)});
    p.restore();
}

void paintCross(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
    p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    p.restore();
}

// A red pill with `text`, its end at `end` (its start in right-to-left rows); answers its box.
QRectF paintBadge(QPainter &p, qreal endX, qreal centreY, const QString &text, bool rtl)
{
    QFont f = p.font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    // Never narrower than it is high, so a short text gives a circle. A text of 6 px would need 16
    // and gets 18; one of 20 px gets 30.
    const qreal w = std::max<qreal>(kBadgeHeight, QFontMetricsF(f).horizontalAdvance(text) + 10);
    // endX is the outer edge in both directions: the pill grows leftwards from it in left-to-right
    // rows and rightwards in right-to-left ones.
    const QRectF pill(rtl ? endX : endX - w, centreY - kBadgeHeight / 2.0, w, kBadgeHeight);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::danger());
    p.drawRoundedRect(pill, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
    return pill;
}

} // namespace

// ---- the rows as a list model -------------------------------------------------------------------

class DmSidebarModel : public painted_list::RowModel<SidebarRow>
{
public:
    explicit DmSidebarModel(QObject *parent)
        : RowModel(
              accessibleIdOf, [](const SidebarRow &row) { return row.name; }, parent)
    {}

    // Same ids in the same order: the rows repaint in place; else the model resets.
    void setRows(const QList<SidebarRow> &next)
    {
        // The kind is compared along with the id because it decides a row's height and hit zones.
        // A row that keeps its id but changes kind must therefore not count as the same row.
        updateRows(next, [](const SidebarRow &a, const SidebarRow &b) { return a.id == b.id && a.kind == b.kind; });
    }
};

// ---- the painted rows ---------------------------------------------------------------------------

class DmSidebarDelegate : public painted_list::RowDelegate
{
public:
    DmSidebarDelegate(DmSidebar &view, const painted_list::RowView &rows) : RowDelegate(rows, &view), m_view(view) {}

    // Has to follow the kind in the same way as paintRow, which lays a heading out for the low
    // height and everything else for the tall one.
    int rowHeight(int row) const override
    {
        const bool heading = m_view.m_model->rowAt(row).kind == SidebarRowKind::requestsHeader;
        return heading ? DmSidebar::kHeaderRowHeight : DmSidebar::kRowHeight;
    }

    // Paints one row inside its inset box. For a swiped row the mute strip goes down first at the
    // resting place, then the box is moved and the whole conversation is painted over it,
    // uncovering the strip at the row's end.
    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        const SidebarRow &row = m_view.m_model->rowAt(paint.row);
        const bool rtl = paint.rtl;
        QRect box = paint.rect.adjusted(kSidePadding, 2, -kSidePadding, -2);
        if (row.kind == SidebarRowKind::requestsHeader)
            paintHeading(p, box, row, rtl);
        else {
            if (view().swipeRow() == paint.row && view().swipeDistance() > 0) {
                paintMuteBackground(p, box, row, rtl);
                // The distance counts towards the row's start, so it moves the box left in
                // left-to-right layouts and right in right-to-left ones.
                box.translate(rtl ? view().swipeDistance() : -view().swipeDistance(), 0);
            }
            paintConversation(p, box, row, paint.row, rtl);
        }
    }

    QRect focusBox(const painted_list::RowPaint &paint) const override
    {
        // The same inset as the painted box, so the focus frame surrounds the visible row and not
        // the gap between rows.
        return paint.rect.adjusted(kSidePadding, 2, -kSidePadding, -2);
    }

    // The request's accept and decline buttons, at the row's end.
    static QRect acceptZone(const QRect &box, bool rtl)
    {
        // Accept sits inside decline with 4 px between them. With box.right() at 291, accept
        // covers 221 to 248 and decline starts at 253. Right-to-left mirrors this from box.left().
        const int x = rtl ? box.left() + kRowPadding + DmSidebar::kActionZone + 4
                          : box.right() - kRowPadding - 2 * DmSidebar::kActionZone - 4;
        return {x, box.center().y() - DmSidebar::kActionZone / 2, DmSidebar::kActionZone, DmSidebar::kActionZone};
    }
    static QRect declineZone(const QRect &box, bool rtl)
    {
        const int x = rtl ? box.left() + kRowPadding : box.right() - kRowPadding - DmSidebar::kActionZone;
        return {x, box.center().y() - DmSidebar::kActionZone / 2, DmSidebar::kActionZone, DmSidebar::kActionZone};
    }

private:
    // The text sits at the bottom of its box, close to the requests it introduces. A name
    // "Requests" with a count of 3 reads "REQUESTS — 3", cut with an ellipsis if the row is too
    // narrow.
    void paintHeading(QPainter &p, const QRect &box, const SidebarRow &row, bool rtl) const
    {
        QFont f = p.font();
        f.setPixelSize(11);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(AppColors::textTertiary());
        const QRect room = box.adjusted(kRowPadding, 0, -kRowPadding, 0);
        const QString text = row.name.toUpper() + QStringLiteral(" — ") + QString::number(row.requestCount);
        p.drawText(room, Qt::AlignBottom | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(f).elidedText(text, Qt::ElideRight, room.width()));
    }

    // Shows what letting go would do, not the present state: a muted row gets the primary colour,
    // a plain bell and the unmute text, while an unmuted one gets grey, a crossed bell and the
    // mute text.
    void paintMuteBackground(QPainter &p, const QRect &box, const SidebarRow &row, bool rtl) const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(row.muted ? AppColors::primary() : AppColors::textTertiary());
        p.drawRoundedRect(QRectF(box), kRowRadius, kRowRadius);
        const QString text =
            i18n::tr(row.muted ? QStringLiteral("unmute_conversation") : QStringLiteral("mute_conversation"));
        QFont f = p.font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const int w = QFontMetrics(f).horizontalAdvance(text);
        const QRect room = box.adjusted(kRowPadding, 0, -kRowPadding, 0);
        const QRectF bell(rtl ? room.left() : room.right() - 18, room.center().y() - 9, 18, 18);
        paintBell(p, bell, !row.muted, Qt::white);
        p.setPen(Qt::white);
        // The label lies 6 px inwards from the bell and is exactly as wide as its text, so it
        // needs no alignment of its own for right-to-left.
        const QRect label(rtl ? int(bell.right()) + 6 : int(bell.left()) - 6 - w, room.top(), w, room.height());
        p.drawText(label, Qt::AlignVCenter, text);
    }

    // Paints back to front: row background, banner, avatar, request buttons, then the two text
    // lines. `room` is the space still free; the avatar takes from its start and the buttons from
    // its end, so the order of these steps sets where the text may go.
    void paintConversation(QPainter &p, const QRect &box, const SidebarRow &row, int index, bool rtl) const
    {
        const bool hovered = view().hoveredRow() == index;
        if (row.selected) {
            p.setPen(QPen(AppColors::selectedBorder(), 1));
            p.setBrush(AppColors::selected());
            p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius, kRowRadius);
        } else if (hovered || view().swipeRow() == index) {
            p.setPen(Qt::NoPen);
            // A moving row is filled with the panel's colour instead of the hover colour, because
            // the mute strip lies beneath it.
            p.setBrush(view().swipeRow() == index ? AppColors::panelBackground() : AppColors::hover());
            p.drawRoundedRect(QRectF(box), kRowRadius, kRowRadius);
        }
        // The partner's worn banner, anchored at the row's end.
        if (!row.isGroup && row.kind != SidebarRowKind::self && row.partnerId && m_view.m_session)
            if (const cosmetics::BannerItem *banner =
                    cosmetics::bannerById(m_view.m_session->cosmetics().bannerOf(*row.partnerId)))
                cosmetics::paintBannerBackdrop(p, box, *banner, kBannerStrength, true, rtl, kRowRadius);
        QRect room = box.adjusted(kRowPadding, 0, -kRowPadding, 0);
        // Avatar with its presence dot.
        const int a = DmSidebar::kAvatarSize;
        // QRect::right() is the last pixel inside the box, not the edge after it, hence the + 1
        // when placing the avatar from the right.
        const QRectF avatarBox(rtl ? room.right() - a + 1 : room.left(), room.center().y() - a / 2.0, a, a);
        // The notes to self use the signed-in user's id, a one-to-one row uses its partner's, and
        // a group gets neither an id nor a status here.
        UserAvatarSpec spec;
        spec.name = row.avatarName;
        if (row.kind == SidebarRowKind::self && m_view.m_session)
            spec.userId = m_view.m_session->app().tokens().currentUserId();
        else if (!row.isGroup)
            spec.userId = row.partnerId;
        spec.radius = a / 2.0;
        spec.avatarUrl = row.avatarUrl;
        // Time comes from the application's clock, so presence follows the same clock as the rest
        // of the application. The system clock steps in only when the session is gone.
        const QDateTime now = m_view.m_session ? m_view.m_session->app().clock().now() : QDateTime::currentDateTime();
        // The user's own status comes from the presence service. A partner's is worked out from
        // the row's stored status and last-seen time against `now`, with a missing last-seen
        // passed on as null.
        if (row.kind == SidebarRowKind::self)
            spec.status =
                m_view.m_session ? m_view.m_session->presence().ownStatus().statusAt(now) : QStringLiteral("offline");
        else if (!row.isGroup)
            spec.status =
                display::getActualUserStatus(Json{{"id", row.partnerId.value_or(QString())},
                                                  {"status", row.status.value_or(QString())},
                                                  {"last_seen", row.lastSeen ? Json(*row.lastSeen) : Json(nullptr)}},
                                             now);
        avatar::Frame frame;
        frame.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        avatar::paint(&p, avatarBox, spec, frame);
        if (rtl)
            room.setRight(int(avatarBox.left()) - 10);
        else
            room.setLeft(int(avatarBox.right()) + 10);
        if (row.kind == SidebarRowKind::request) {
            // Taken from the unswiped helpers that zonesOf also uses, so a button is drawn where
            // its click is accepted.
            const QRect accept = acceptZone(box, rtl);
            const QRect decline = declineZone(box, rtl);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::onSurfaceAlpha(0.08));
            p.drawEllipse(QRectF(accept));
            p.drawEllipse(QRectF(decline));
            paintCheck(p, accept, AppColors::success());
            paintCross(p, decline, AppColors::danger());
            // Ends the text 6 px before accept, the inner of the two buttons, so a long name is
            // cut short and does not run under them.
            if (rtl)
                room.setLeft(accept.right() + 6);
            else
                room.setRight(accept.left() - 6);
        }
        const bool unread = row.unread > 0;
        const QColor nameInk = unread || row.selected ? strongText() : AppColors::textSecondary();
        const QColor lineInk = unread ? AppColors::textSecondaryHigh() : AppColors::textTertiary();
        const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
        const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
        // A 52 px row leaves a 48 px box. The name line takes 20 px from 7 px down and the preview
        // 18 px from 26 px down, which leaves 4 px at the bottom.
        const QRect top(room.left(), room.top() + 7, room.width(), 20);
        const QRect bottom(room.left(), room.top() + 26, room.width(), 18);

        QFont f = p.font();
        f.setPixelSize(11);
        f.setWeight(QFont::Normal);
        // Stays 0 for requests, whose end belongs to the buttons, and for rows without a time, so
        // the name then gets the full width.
        int timeWidth = 0;
        if (!row.timeText.isEmpty() && row.kind != SidebarRowKind::request) {
            p.setFont(f);
            p.setPen(AppColors::textTertiary());
            // The width includes a 6 px gap. On a 200 px line, a 30 px time leaves the name 164
            // px.
            timeWidth = QFontMetrics(f).horizontalAdvance(row.timeText) + 6;
            p.drawText(top, Qt::AlignVCenter | end, row.timeText);
        }
        f.setPixelSize(14);
        f.setWeight(unread ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(nameInk);
        p.drawText(top.adjusted(rtl ? timeWidth : 0, 0, rtl ? 0 : -timeWidth, 0), Qt::AlignVCenter | start,
                   QFontMetrics(f).elidedText(row.name, Qt::ElideRight, top.width() - timeWidth));

        int badgeWidth = 0;
        if (unread) {
            // The pill needs the true outer edge, one past QRect::right(), for it to end flush
            // with the line. Its real width then limits the preview, since a longer count makes a
            // wider pill.
            const QRectF pill =
                paintBadge(p, rtl ? bottom.left() : bottom.right() + 1, bottom.center().y(), row.unreadBadge, rtl);
            badgeWidth = int(pill.width()) + 6;
        }
        QString line = row.preview;
        if (line.isEmpty())
            line = row.kind == SidebarRowKind::self ? i18n::tr(QStringLiteral("share_self_subtitle"))
                                                    : QStringLiteral("...");
        // drawText would start a second line at a newline, and there is room for only one.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        f.setItalic(row.previewLocked);
        p.setFont(f);
        p.setPen(lineInk);
        p.drawText(bottom.adjusted(rtl ? badgeWidth : 0, 0, rtl ? 0 : -badgeWidth, 0), Qt::AlignVCenter | start,
                   QFontMetrics(f).elidedText(line, Qt::ElideRight, bottom.width() - badgeWidth));
    }

    DmSidebar &m_view;
};

// ---- the Friends row ----------------------------------------------------------------------------

namespace {

// Holds no state of its own: the count and the highlight are asked for through callbacks at each
// paint. It cannot notice when those answers change, so the sidebar must call update() on it.
class FriendsRow : public QWidget
{
public:
    FriendsRow(std::function<int()> count, std::function<bool()> highlighted, std::function<void()> tap)
        : m_count(std::move(count)), m_highlighted(std::move(highlighted)), m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("dm_friends_row"));
        setFixedHeight(kFriendsHeight);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; without it the underMouse()
        // test in paintEvent could go stale.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect box = rect().adjusted(kSidePadding, 4, -kSidePadding, -4);
        if (m_highlighted() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_highlighted() ? AppColors::selected() : AppColors::hover());
            p.drawRoundedRect(QRectF(box), kRowRadius, kRowRadius);
        }
        QRect room = box.adjusted(kRowPadding, 0, -kRowPadding, 0);
        // Two heads and shoulders.
        const QRectF icon(rtl ? room.right() - 20 : room.left(), room.center().y() - 10, 20, 20);
        p.setPen(QPen(AppColors::textSecondary(), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(icon.left() + 3, icon.top() + 2, 7, 7));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 from 0 is the upper half of
        // the ellipse: the shoulders.
        p.drawArc(QRectF(icon.left(), icon.top() + 11, 13, 12), 0, 180 * 16);
        p.drawEllipse(QRectF(icon.left() + 11, icon.top() + 4, 6, 6));
        p.drawArc(QRectF(icon.left() + 9, icon.top() + 12, 11, 10), 0, 180 * 16);
        if (rtl)
            room.setRight(int(icon.left()) - 10);
        else
            room.setLeft(int(icon.right()) + 10);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(m_highlighted() ? strongText() : AppColors::textSecondary());
        p.drawText(room, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   i18n::tr(QStringLiteral("friends")));
        // Painted only for a count above zero, so having no incoming requests leaves no empty
        // pill.
        if (const int n = m_count(); n > 0)
            paintBadge(p, rtl ? room.left() : room.right() + 1, room.center().y(), dm::requestBadgeText(n), rtl);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release, and only inside the row, so pressing and then dragging off cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
            m_tap();
    }

private:
    std::function<int()> m_count;
    std::function<bool()> m_highlighted;
    std::function<void()> m_tap;
};

} // namespace

// ---- the sidebar --------------------------------------------------------------------------------

DmSidebar::DmSidebar(SessionContext &session, DmSidebarHooks hooks, QWidget *parent)
    : QWidget(parent), m_session(&session), m_hooks(std::move(hooks)),
      m_state(new dm::DmSidebarState(dm::sidebarServicesOf(session), this))
{
    setObjectName(QStringLiteral("dm-sidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    // The callbacks hold a guarded pointer, so once the sidebar is gone they answer 0, false or
    // nothing.
    const QPointer<DmSidebar> self(this);
    // The row is highlighted only while friends are showing and no conversation is selected, so it
    // is never lit together with an open conversation.
    m_friends = new FriendsRow([self] { return self ? self->m_state->incomingFriendRequests() : 0; },
                               [self] { return self && self->m_showingFriends && !self->m_state->selected(); },
                               [self] {
                                   if (self && self->m_hooks.onFriendsTap)
                                       self->m_hooks.onFriendsTap();
                               });
    column->addWidget(m_friends);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("dm-heading"));
    // The left margin adds up the list's margin and the row's padding, 8 + 10 = 18 px, which lines
    // the heading up with the content of the rows below.
    m_heading->setContentsMargins(kSidePadding + kRowPadding, 14, kSidePadding, 6);
    column->addWidget(m_heading);

    m_stack = new QStackedWidget(this);
    m_model = new DmSidebarModel(this);
    m_rows = new painted_list::RowView(*this, QStringLiteral("dm-sidebar-rows"), this);
    m_rows->setModel(m_model);
    // The delegate reads rows through the sidebar's m_model, so the model has to exist before
    // anything is painted.
    m_rows->setItemDelegate(new DmSidebarDelegate(*this, *m_rows));
    // Banners arrive with profiles and "banners_changed": the rows repaint once per batch.
    session.cosmetics().bannerChanges().listen(this, [this](const quint64 &) { m_rows->viewport()->update(); });
    m_stack->addWidget(m_rows);

    // Created without a parent; the stack takes ownership when the page is added, as it does for
    // the empty and failed pages.
    m_loader = new QWidget;
    m_loader->setObjectName(QStringLiteral("dm-loading"));
    auto *loaderColumn = new QVBoxLayout(m_loader);
    loaderColumn->addStretch(1);
    loaderColumn->addWidget(new banners::BusySpinner(kSpinnerSize), 0, Qt::AlignHCenter);
    // Stretches of 1 above and 2 below place the spinner a third of the way down the free space.
    loaderColumn->addStretch(2);
    m_stack->addWidget(m_loader);

    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("dm-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_stack->addWidget(m_empty);

    m_failed = new QWidget;
    m_failed->setObjectName(QStringLiteral("dm-load-failed"));
    auto *failedColumn = new QVBoxLayout(m_failed);
    failedColumn->addStretch(1);
    m_failedText = new QLabel;
    m_failedText->setAlignment(Qt::AlignCenter);
    m_failedText->setWordWrap(true);
    failedColumn->addWidget(m_failedText);
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("dm-retry"));
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(2);
    m_stack->addWidget(m_failed);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state->requestLoad(false); });

    column->addWidget(m_stack, 1);

    // From here on the state drives the view. The first retranslate() and rebuild() must come
    // last, because they touch every label, each page and the Friends row.
    connect(m_state, &dm::DmSidebarState::changed, this, &DmSidebar::rebuild);
    connect(m_state, &dm::DmSidebarState::notice, this, &DmSidebar::say);
    retranslate();
    rebuild();
}

DmSidebar::~DmSidebar() = default;

void DmSidebar::start()
{
    m_state->start();
}

void DmSidebar::setSelectedConversation(const std::optional<QString> &id)
{
    m_state->setSelected(id);
    // The Friends row's highlight also depends on the selection, and it repaints only when told
    // to.
    m_friends->update();
}

void DmSidebar::setShowingFriends(bool showing)
{
    m_showingFriends = showing;
    m_friends->update();
}

// Sets texts and colours together, because a language change and a palette change both end here.
// The fonts and palettes go to child labels, which does not bring a palette event back to the
// sidebar.
void DmSidebar::retranslate()
{
    m_heading->setText(i18n::tr(QStringLiteral("direct_messages")).toUpper());
    m_empty->setText(i18n::tr(QStringLiteral("no_messages")));
    m_failedText->setText(i18n::tr(QStringLiteral("dm_sidebar_load_failed")));
    m_retry->setText(i18n::tr(QStringLiteral("retry")));
    QPalette quiet = m_heading->palette();
    quiet.setColor(QPalette::WindowText, AppColors::textTertiary());
    m_heading->setPalette(quiet);
    m_empty->setPalette(quiet);
    m_failedText->setPalette(quiet);
    QFont f = m_heading->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    m_heading->setFont(f);
}

void DmSidebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        // Row texts such as the time come ready-made from the state, so a new language needs them
        // made again there. A new palette needs only new colours.
        if (event->type() == QEvent::LanguageChange)
            m_state->refreshTexts();
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Any rows at all win over the other pages, so a reload that runs or fails behind a filled list
// does not hide it. With no rows, loading is asked before failure, so the loader shows if both
// hold.
void DmSidebar::rebuild()
{
    m_model->setRows(m_state->rows());
    QWidget *shown = m_rows;
    if (m_state->rows().isEmpty()) {
        if (m_state->loading())
            shown = m_loader;
        else if (m_state->loadFailed())
            shown = m_failed;
        else
            shown = m_empty;
    }
    m_stack->setCurrentWidget(shown);
    m_rows->viewport()->update();
    m_friends->update();
}

DmSidebar::Zone DmSidebar::zoneAt(int row, const QPoint &pos) const
{
    // zonesOf hands out Zone values as plain ints and they are cast back here and in rowClicked.
    // Zone::row is 0 and is never listed as a zone, so the enum's numbers matter.
    return Zone(m_rows->zoneAt(row, pos));
}

QString DmSidebar::accessibleIdOfRow(int row) const
{
    return accessibleIdOf(m_model->rowAt(row));
}

QList<painted_list::HitZone> DmSidebar::zonesOf(int row, const QRect &rowRect) const
{
    if (m_model->rowAt(row).kind != SidebarRowKind::request)
        return {};
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Must stay the same inset as in paintRow, since the button boxes are computed from it.
    const QRect box = rowRect.adjusted(kSidePadding, 2, -kSidePadding, -2);
    return {{int(Zone::accept), DmSidebarDelegate::acceptZone(box, rtl), i18n::tr(QStringLiteral("dm_request_accept"))},
            {int(Zone::decline), DmSidebarDelegate::declineZone(box, rtl),
             i18n::tr(QStringLiteral("dm_request_decline"))}};
}

bool DmSidebar::rowFocusable(int row) const
{
    return m_model->rowAt(row).kind != SidebarRowKind::requestsHeader;
}

// A pending notes-to-self row has no conversation yet whose mute could be toggled, and the heading
// never has one. Requests may be swiped.
bool DmSidebar::rowSwipes(int row) const
{
    const SidebarRow &r = m_model->rowAt(row);
    return !r.pendingSelf && r.kind != SidebarRowKind::requestsHeader;
}

void DmSidebar::rowClicked(int row, int zone, const QPoint &)
{
    // A copy, so that a rebuild set off by the calls below cannot change or remove the row while
    // it is in use.
    const SidebarRow r = m_model->rowAt(row);
    if (r.kind == SidebarRowKind::requestsHeader)
        return;
    switch (Zone(zone)) {
    case Zone::accept:
        async::detach(this, m_state->acceptRequest(r.id), "accepting a message request");
        return;
    case Zone::decline:
        async::detach(this, m_state->declineRequest(r.id), "declining a message request");
        return;
    case Zone::row:
        break;
    }
    // Notes to self that do not exist yet have to be opened asynchronously, unlike other rows,
    // which state->open() answers at once.
    if (r.pendingSelf) {
        const QPointer<DmSidebar> self(this);
        // The coroutine gets the pointer and the task as parameters, which are kept in its frame.
        // Lambda captures would die with the temporary closure at the end of this statement,
        // before the coroutine resumes.
        async::detach(
            this,
            [](QPointer<DmSidebar> self, QCoro::Task<std::optional<dm::OpenedConversation>> opening) -> QCoro::Task<> {
                // The sidebar may be destroyed during this wait, so the pointer is checked
                // afterwards, along with whether a conversation came back at all.
                const std::optional<dm::OpenedConversation> row = co_await std::move(opening);
                if (self && row)
                    self->select(*row);
            }(self, m_state->openPendingSelf()),
            "opening the notes to self");
        return;
    }
    // No answer means there is nothing to show, and the host is not called.
    if (const std::optional<dm::OpenedConversation> opened = m_state->open(r.id))
        select(*opened);
}

// Both ways of opening a row, at once or after a wait, reach the host through here. An unset hook
// makes it do nothing.
void DmSidebar::select(const dm::OpenedConversation &opened)
{
    if (m_hooks.onConversationSelected)
        m_hooks.onConversationSelected(opened);
}

void DmSidebar::rowMenuRequested(int row, const QPoint &globalPos)
{
    const SidebarRow r = m_model->rowAt(row);
    if (r.pendingSelf || r.kind == SidebarRowKind::requestsHeader)
        return;
    // Only one row menu is open at a time. The guarded pointer becomes null when a closed menu is
    // deleted, so this never touches a dead one.
    if (m_menu)
        m_menu->close();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("dm-row-menu"));
    // The first entry is the conversation's name, disabled so that it serves as a title and cannot
    // be chosen.
    QAction *title = m_menu->addAction(r.name);
    title->setEnabled(false);
    m_menu->addSeparator();
    QAction *mute = m_menu->addAction(
        i18n::tr(r.muted ? QStringLiteral("unmute_conversation") : QStringLiteral("mute_conversation")));
    mute->setObjectName(QStringLiteral("dm-menu-mute"));
    // The id is kept, not the row number: the menu stays open while the list may change, and by
    // then the number could mean another conversation.
    const QString id = r.id;
    connect(mute, &QAction::triggered, this,
            [this, id] { async::detach(this, m_state->toggleMute(id), "muting a conversation"); });
    // popup() returns at once and does not wait for a choice, which is why the menu deletes itself
    // on closing.
    m_menu->popup(globalPos);
}

void DmSidebar::swipeFinished(int row, int dx)
{
    // A travel of 71 px does nothing and 72 px toggles the mute. The row number is checked too,
    // because the list may have shrunk during the swipe.
    if (dx < kSwipeThreshold || row < 0 || row >= m_model->rowCount())
        return;
    const SidebarRow &r = m_model->rowAt(row);
    if (r.pendingSelf || r.kind == SidebarRowKind::requestsHeader)
        return;
    async::detach(this, m_state->toggleMute(r.id), "muting a conversation");
}

void DmSidebar::say(const QString &key)
{
    // Listeners get the untranslated key, while the toast gets the text in the current language.
    // Without a toast messenger for this widget, only the signal goes out.
    Q_EMIT notice(key);
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({i18n::tr(key), kToastDuration, {}, {}});
}

std::optional<QRect> DmSidebar::rowRect(const QString &accessibleId) const
{
    return m_rows->boxOf(accessibleId);
}

QStringList DmSidebar::shownRows() const
{
    // Answers nothing while the loader, the empty text or the failure page is in front, so the
    // result reflects what the user sees.
    if (m_stack->currentWidget() != m_rows)
        return {};
    return m_rows->accessibleIds();
}

QMenu *DmSidebar::openMenu() const
{
    // Null before any menu was opened, and again once a closed one has been deleted.
    return m_menu;
}

QAbstractItemView *DmSidebar::rowsView() const
{
    return m_rows;
}
