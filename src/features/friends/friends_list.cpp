/*
 * Shows friends and friend requests as painted rows instead of one widget per row, and turns
 * clicks and swipes on them into the caller's actions. setRows() feeds the model and chooses
 * between the rows and the empty page; the delegate paints each row from the model. buttonsOf()
 * and buttonBox() are shared by painting and hit testing, so what is drawn and what can be clicked
 * agree. Rows with a step under way are held by key in m_busy, which dims their buttons and stops
 * clicks on them as well as new swipes. The list never changes its rows after an action: the
 * caller does, through setRows().
 */
#include "features/friends/friends_list.h"

#include <QPainter>
#include <QStackedLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/theme/app_theme.h"

namespace friends_ui {

namespace {

constexpr int kSide = 12;           // px
constexpr qreal kAvatarRadius = 20; // px
constexpr Glyph kChat{0xe0ca};
constexpr Glyph kPersonRemove{0xef66};
constexpr Glyph kCheck{0xe5ca};
constexpr Glyph kClose{0xe5cd};
constexpr Glyph kUndo{0xe166};

using friends::Row;

// Used for the reject button and for the panel behind a row swiped towards its start, so declining
// has one colour in both places.
QColor dangerColour()
{
    return AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318));
}

QColor acceptColour()
{
    return QColor(0xFF43B581);
}

QString headingText(const Row &r)
{
    // Upper-cased after joining, so a heading "Online" with a count of 3 reads "ONLINE · 3".
    return (i18n::tr(r.heading) + QStringLiteral(" \u00b7 ") + QString::number(r.count)).toUpper();
}

// The row's buttons from its end, in reading order.
struct Button
{
    FriendsList::Zone zone;
    Glyph icon;
    QColor colour;
    QString tip;
};

// Decides both what is painted and which zones can be hit. A heading has no buttons, so the loops
// over the result do nothing for it.
QList<Button> buttonsOf(const Row &r)
{
    switch (r.kind) {
    case Row::Kind::friendRow:
        return {{FriendsList::message, kChat, AppColors::primary(), i18n::tr(QStringLiteral("send_message"))},
                {FriendsList::remove, kPersonRemove, AppColors::textSecondary(),
                 i18n::tr(QStringLiteral("remove_friend"))}};
    case Row::Kind::received:
        return {{FriendsList::accept, kCheck, acceptColour(), i18n::tr(QStringLiteral("accept"))},
                {FriendsList::reject, kClose, dangerColour(), i18n::tr(QStringLiteral("reject"))}};
    case Row::Kind::sent:
        return {{FriendsList::withdraw, kUndo, AppColors::textSecondary(), i18n::tr(QStringLiteral("cancel_request"))}};
    case Row::Kind::heading:
        break;
    }
    return {};
}

// Despite its name, `indexFromEnd` is the position in the buttonsOf() list, counted in reading
// order. With two buttons, index 0 lies one slot in from the row's end and index 1 right at the
// end; a slot is the button plus 6 px of gap.
QRect buttonBox(const QRect &rowBox, int indexFromEnd, int count, bool rtl)
{
    const int slot = FriendsList::kZone + 6;
    const QRect band = painted_list::bandFromEnd(rowBox.adjusted(kSide, 0, -kSide, 0),
                                                 (count - 1 - indexFromEnd) * slot, FriendsList::kZone, rtl);
    return {band.left(), rowBox.center().y() - FriendsList::kZone / 2, FriendsList::kZone, FriendsList::kZone};
}

QString subtitleOf(const Row &r)
{
    switch (r.kind) {
    case Row::Kind::friendRow:
        // An empty status message leaves the row with a single line, and paintRow() then centres
        // the name alone.
        return r.statusMessage;
    case Row::Kind::received:
        return i18n::tr(QStringLiteral("wants_to_be_friend"));
    case Row::Kind::sent:
        return i18n::tr(QStringLiteral("request_awaiting_reply"));
    case Row::Kind::heading:
        break;
    }
    return {};
}

} // namespace

QString accessibleIdOf(const Row &r)
{
    // Received and sent requests share one prefix and are told apart by the request id, whereas
    // friends are named by user id.
    switch (r.kind) {
    case Row::Kind::heading:
        return QStringLiteral("friend-heading-") + r.key;
    case Row::Kind::friendRow:
        return QStringLiteral("friend-row-") + r.userId;
    case Row::Kind::received:
    case Row::Kind::sent:
        break;
    }
    return QStringLiteral("friend-request-") + r.requestId;
}

class FriendsModel : public painted_list::RowModel<Row>
{
public:
    explicit FriendsModel(QObject *parent)
        : RowModel(&accessibleIdOf, [](const Row &r) { return r.kind == Row::Kind::heading ? headingText(r) : r.name; },
                   parent)
    {}
    void update(friends::Rows rows)
    {
        // Two rows are the same only if key and kind both match, so an entry that changes kind is
        // treated as another row even under the same key.
        updateRows(std::move(rows), [](const Row &a, const Row &b) { return a.key == b.key && a.kind == b.kind; });
    }
};

class FriendRowDelegate : public painted_list::RowDelegate
{
public:
    FriendRowDelegate(FriendsList &list, const painted_list::RowView &view) : RowDelegate(view, &list), m_list(list) {}

protected:
    // Headings and people differ in height, so a row's kind has to be known before it can be
    // placed.
    int rowHeight(int i) const override
    {
        return m_list.m_model->rowAt(i).kind == Row::Kind::heading ? FriendsList::kHeadingHeight
                                                                    : FriendsList::kRowHeight;
    }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        const Row &r = m_list.m_model->rowAt(paint.row);
        if (r.kind == Row::Kind::heading) {
            p.setFont(TextStyleSpec{11, 800}.font());
            p.setPen(AppColors::textSecondary());
            p.drawText(paint.rect.adjusted(kSide, 8, -kSide, 0), Qt::AlignBottom | Qt::AlignLeading, headingText(r));
            return;
        }
        // Everything belonging to the row is placed from this box, so shifting it for a swipe
        // carries avatar, buttons and text along.
        QRect box = paint.rect;
        // Positive means towards the start of the row, leftwards in left-to-right text;
        // swipeFinished() reads the sign the same way.
        const int swipe = view().swipeRow() == paint.row ? view().swipeDistance() : 0;
        if (swipe != 0) {
            // The tinted panel behind the row: the colour at 15 % with its icon in full colour.
            const bool towardsStart = swipe > 0;
            const QColor colour = towardsStart ? dangerColour() : acceptColour();
            // A friend row can only be swiped to remove, so its icon doesn't depend on the
            // direction.
            const Glyph icon = r.kind == Row::Kind::friendRow ? kPersonRemove : towardsStart ? kClose : kCheck;
            QColor wash = colour;
            wash.setAlphaF(0.15f);
            p.fillRect(box.adjusted(4, 2, -4, -2), wash);
            const bool iconAtEnd = towardsStart;
            // The icon stands on the side the row uncovers. For the start side the offset is
            // counted from the end: in a 320 px row the inset band is 288 px wide, and 320 - 56 =
            // 264 leaves just the 24 px of the icon.
            const QRect iconBox = iconAtEnd ? painted_list::bandFromEnd(box.adjusted(16, 0, -16, 0), 0, 24, paint.rtl)
                                            : painted_list::bandFromEnd(box.adjusted(16, 0, -16, 0),
                                                                        box.width() - 56, 24, paint.rtl);
            glyph::paint(&p, iconBox, icon, 22, colour);
            box.translate((paint.rtl ? 1 : -1) * swipe, 0);
            // Covers the panel wherever the shifted row now lies, so the tint shows only in the
            // uncovered strip: a swipe of 60 in a left-to-right row leaves 60 px at the right.
            p.fillRect(box, AppColors::background());
        }
        if (paint.hovered && swipe == 0) {
            QColor wash = AppColors::primary();
            wash.setAlphaF(0.05f);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(box.adjusted(6, 1, -6, -1), 8, 8);
        }
        QRect room = box.adjusted(kSide, 0, -kSide, 0);
        const int side = int(2 * kAvatarRadius);
        const QRect avatarBox = takeStart(room, side, paint.rtl, 12);
        UserAvatarSpec spec;
        spec.name = r.name;
        spec.userId = r.userId;
        spec.radius = kAvatarRadius;
        // Requests and offline friends leave the status unset, so only friends with another status
        // pass one to the avatar.
        if (r.kind == Row::Kind::friendRow && r.status != QLatin1String("offline"))
            spec.status = r.status;
        avatar::paint(&p, QRectF(avatarBox.left(), box.center().y() - kAvatarRadius, side, side), spec,
                      avatar::Frame{});
        const QList<Button> buttons = buttonsOf(r);
        const bool busy = m_list.isBusy(r.key);
        for (int i = 0; i < buttons.size(); ++i) {
            const QRect b = buttonBox(box, i, int(buttons.size()), paint.rtl);
            QColor fill = buttons.at(i).colour;
            fill.setAlphaF(0.12f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.setOpacity(busy ? 0.4 : 1.0);
            p.drawEllipse(b);
            glyph::paint(&p, b, buttons.at(i).icon, 18, buttons.at(i).colour);
            // Restored after each button, otherwise the name and subtitle of a busy row would be
            // dimmed as well.
            p.setOpacity(1.0);
        }
        // Keeps the text clear of the buttons; the maximum stops a very narrow row from giving a
        // negative width. In right-to-left rows the buttons stand at the left, so the remaining
        // room also moves right by the same amount.
        room.setWidth(std::max(0, room.width() - int(buttons.size()) * (FriendsList::kZone + 6)));
        if (paint.rtl)
            room.translate(int(buttons.size()) * (FriendsList::kZone + 6), 0);
        const QFont nameFont = TextStyleSpec{15, 600}.font();
        const QFont smallFont = TextStyleSpec{12, 500}.font();
        const QString sub = subtitleOf(r);
        const QFontMetrics nm(nameFont);
        const QFontMetrics sm(smallFont);
        // Height of both lines together, used to centre them as a block. Without a subtitle it is
        // the name's height alone.
        const int total = nm.height() + (sub.isEmpty() ? 0 : sm.height() + 2);
        const QRect nameBox(room.left(), box.center().y() - total / 2, room.width(), nm.height());
        const Qt::Alignment align = Qt::AlignVCenter | (paint.rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(nameFont);
        p.setPen(AppColors::isLight() ? QColor(0xFF1E1F22) : QColor(Qt::white));
        p.drawText(nameBox, align, nm.elidedText(r.name, Qt::ElideRight, nameBox.width()));
        if (!sub.isEmpty()) {
            p.setFont(smallFont);
            p.setPen(AppColors::textSecondary());
            const QRect line(room.left(), nameBox.bottom() + 2, room.width(), sm.height());
            p.drawText(line, align, sm.elidedText(sub, Qt::ElideRight, line.width()));
        }
    }

private:
    FriendsList &m_list;
};

// The empty page joins the stack and thereby becomes a child of this list. It is shown until
// setRows() brings at least one row.
FriendsList::FriendsList(const QString &objectName, FriendsListActions actions, QWidget *empty, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_model(new FriendsModel(this)), m_empty(empty)
{
    setObjectName(objectName);
    m_stack = new QStackedLayout(this);
    m_view = new painted_list::RowView(*this, objectName + QStringLiteral("-rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new FriendRowDelegate(*this, *m_view));
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
}

FriendsList::~FriendsList() = default;

void FriendsList::setRows(friends::Rows rows)
{
    m_model->update(std::move(rows));
    m_stack->setCurrentWidget(m_model->rows().isEmpty() ? m_empty : static_cast<QWidget *>(m_view));
}

const friends::Rows &FriendsList::rows() const
{
    return m_model->rows();
}

bool FriendsList::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

// Held by key rather than by row number, so the mark stays with its entry when rows are added or
// reordered. setRows() doesn't clear it; the caller has to end each step with `busy` false.
void FriendsList::setBusy(const QString &key, bool busy)
{
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
    // Only the look of the buttons changes, not the rows, so a repaint is enough and the model
    // stays untouched.
    m_view->viewport()->update();
}

QRect FriendsList::zoneBox(const QString &accessibleId, Zone zone) const
{
    const int row = m_view->rowOf(accessibleId);
    const auto box = m_view->boxOf(accessibleId);
    // An unknown row, one without a box, or a zone the row doesn't offer all give an empty
    // rectangle.
    if (row < 0 || !box)
        return {};
    for (const painted_list::HitZone &z : zonesOf(row, *box))
        if (z.id == zone)
            return z.box;
    return {};
}

QString FriendsList::accessibleIdOfRow(int row) const
{
    return accessibleIdOf(m_model->rowAt(row));
}

QList<painted_list::HitZone> FriendsList::zonesOf(int row, const QRect &box) const
{
    const QList<Button> buttons = buttonsOf(m_model->rowAt(row));
    QList<painted_list::HitZone> zones;
    // The same geometry as in paintRow(), but for a row at rest: `box` carries no swipe offset
    // added here.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < buttons.size(); ++i)
        zones << painted_list::HitZone{buttons.at(i).zone, buttonBox(box, i, int(buttons.size()), rtl),
                                       buttons.at(i).tip};
    return zones;
}

void FriendsList::rowClicked(int row, int zone, const QPoint &)
{
    // A copy, because an action may call setRows() and replace the row while it is still in use.
    const Row r = m_model->rowAt(row);
    if (r.kind == Row::Kind::heading)
        return;
    // A row's buttons rest while its step runs.
    if (zone != 0 && m_busy.contains(r.key))
        return;
    switch (zone) {
    case 0:
        if (r.kind == Row::Kind::friendRow && m_actions.openConversation)
            m_actions.openConversation(r);
        return;
    case message:
        if (m_actions.openConversation)
            m_actions.openConversation(r);
        return;
    case remove:
        if (m_actions.removeFriend)
            m_actions.removeFriend(r);
        return;
    case accept:
    case reject:
        // Both answers share one action; the flag is true for accept and false for reject.
        if (m_actions.answer)
            m_actions.answer(r, zone == accept);
        return;
    case withdraw:
        if (m_actions.withdraw)
            m_actions.withdraw(r);
        return;
    default:
        return;
    }
}

bool FriendsList::rowFocusable(int row) const
{
    return m_model->rowAt(row).kind != Row::Kind::heading;
}

// Friends and received requests can be swiped, sent requests and headings can't. A busy row rests,
// so a second swipe can't start its step again.
bool FriendsList::rowSwipes(int row) const
{
    const Row &r = m_model->rowAt(row);
    return (r.kind == Row::Kind::friendRow || r.kind == Row::Kind::received) && !m_busy.contains(r.key);
}

// The extra direction is for received requests alone, as swiping to the end accepts and a friend
// row has nothing to accept.
bool FriendsList::rowSwipesToEnd(int row) const
{
    const Row &r = m_model->rowAt(row);
    return r.kind == Row::Kind::received && !m_busy.contains(r.key);
}

void FriendsList::swipeFinished(int row, int distance)
{
    // The row number is checked because the rows may have become fewer since the swipe began. A
    // distance short of kSwipeDone either way does nothing, while exactly kSwipeDone counts.
    if (row < 0 || row >= m_model->rows().size() || std::abs(distance) < kSwipeDone)
        return;
    const Row r = m_model->rowAt(row);
    if (r.kind == Row::Kind::friendRow && distance > 0 && m_actions.removeFriend)
        m_actions.removeFriend(r);
    else if (r.kind == Row::Kind::received && m_actions.answer)
        // Towards the end (rightwards in left-to-right rows) accepts; towards the start declines.
        m_actions.answer(r, distance < 0);
}

} // namespace friends_ui
