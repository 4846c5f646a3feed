/*
 * Shows a server's members as a searchable painted list and runs moderation actions on them.
 * ServerScope::changed leads to rebuild(), which turns the scope's members into m_all and
 * m_matchTexts; showMatching() then filters those into m_rows and the model. The delegate, the hit
 * zones and the menus read m_rows by row number, so m_rows and the model must hold the same rows
 * in the same order. A menu entry goes through act() to a coroutine that opens a dialog and, for
 * entries other than the timeout, can end in refresh(), whose reloads come back through the
 * changed signal.
 */
#include "features/server_settings/members_page.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/server_settings/bans_state.h"
#include "core/server_settings/members_rules.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/moderation_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/member_rank.h"
#include "features/home/account_pane.h"
#include "features/server_settings/moderation_dialogs.h"
#include "features/server_settings/role_assign_dialog.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kMemberAvatar = 40;  // px
constexpr int kMemberSide = 12;    // px
constexpr int kMemberMenuZone = 36; // px
constexpr Glyph kMembersGlyph{0xe7ef};
constexpr Glyph kMenuDotsGlyph{0xe5d4};
} // namespace

// The two callbacks give a row its id and its text. The id is built like
// MembersPage::accessibleIdOfRow, so a change to one belongs in the other too.
class MemberRowsModel : public painted_list::RowModel<MemberRow>
{
public:
    explicit MemberRowsModel(QObject *parent)
        : RowModel([](const MemberRow &r) { return QStringLiteral("member-row-") + r.userId; },
                   [](const MemberRow &r) { return r.title; }, parent)
    {}
    void set(QList<MemberRow> rows) { resetRows(std::move(rows)); }
};

// Paints from the page's m_rows, which it reaches as a friend of MembersPage, instead of asking
// the model for data.
class MemberRowDelegate : public painted_list::RowDelegate
{
public:
    MemberRowDelegate(MembersPage &page, const painted_list::RowView &view) : RowDelegate(view, &page), m_page(page)
    {}

    // Shared by paintRow and MembersPage::zonesOf, so a click lands where the dots are drawn. For
    // a left-to-right row of 400 by 64 at the origin, right() is 399 and center().y() is 31, which
    // gives x = 399 - 12 - 36 = 351 and y = 31 - 18 = 13.
    static QRect menuBox(const QRect &row, bool rtl)
    {
        const int y = row.center().y() - kMemberMenuZone / 2;
        return rtl ? QRect(row.left() + kMemberSide, y, kMemberMenuZone, kMemberMenuZone)
                   : QRect(row.right() - kMemberSide - kMemberMenuZone, y, kMemberMenuZone, kMemberMenuZone);
    }

protected:
    int rowHeight(int) const override { return MembersPage::kRowHeight; }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        // at() needs a valid index, which holds as long as m_rows and the model have the same
        // length.
        const MemberRow &row = m_page.m_rows.at(paint.row);
        const QRect box = paint.rect;
        if (paint.hovered)
            p.fillRect(box, AppColors::hover());
        QRect room = box.adjusted(kMemberSide, 0, -kMemberSide, 0);
        // takeStart here and takeEnd below cut their slots off room, so the text gets what remains
        // between the avatar and the menu's place. Both must run before room is used for text.
        const QRect slot = takeStart(room, kMemberAvatar, paint.rtl, 12);
        const QRect circle(slot.left(), box.center().y() - kMemberAvatar / 2, kMemberAvatar, kMemberAvatar);
        p.setPen(Qt::NoPen);
        p.setBrush(avatar::colorForUser(row.userId));
        p.drawEllipse(circle);
        QFont initial = m_page.font();
        initial.setBold(true);
        p.setFont(initial);
        p.setPen(avatar::initialColor());
        p.drawText(circle, Qt::AlignCenter, row.title.left(1).toUpper());
        // The menu's place is kept on every row, so the rows stay aligned.
        const QRect menu = menuBox(box, paint.rtl);
        takeEnd(room, kMemberMenuZone, paint.rtl, 8);
        if (!row.menu.isEmpty())
            glyph::paint(&p, menu, kMenuDotsGlyph, 20, AppColors::textSecondary());
        const Qt::Alignment side = paint.rtl ? Qt::AlignRight : Qt::AlignLeft;
        QFont bold = m_page.font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics plain(m_page.font());
        // Without roles the name line has the full row height; with roles it gets the upper half.
        // In a 64 px row at y 0 with roles, lineHeight is 32 and top covers y 6 to 31, while the
        // chips start at 31 + 4 = 35.
        const int lineHeight = row.roles.isEmpty() ? room.height() : room.height() / 2;
        QRect top(room.left(), box.top() + (row.roles.isEmpty() ? 0 : 6), room.width(), lineHeight - 6);
        p.setFont(bold);
        p.setPen(AppColors::onSurface());
        // Capped at two thirds of the line, so a long name still leaves room for the star and the
        // subtitle.
        const QString title = boldMetrics.elidedText(row.title, Qt::ElideRight, top.width() * 2 / 3);
        p.drawText(top, side | Qt::AlignVCenter, title);
        // Width taken so far from the starting edge: the title and a 6 px gap, then 20 px more for
        // an owner (a 16 px star and a 4 px gap). The subtitle gets the rest of the line, cut on
        // the right in right-to-left layouts and on the left otherwise.
        int used = boldMetrics.horizontalAdvance(title) + 6;
        if (row.owner) {
            const QRect star = paint.rtl ? QRect(top.right() - used - 16, top.center().y() - 8, 16, 16)
                                         : QRect(top.left() + used, top.center().y() - 8, 16, 16);
            glyph::paint(&p, star, glyphs::star, 16, AppColors::primary());
            used += 20;
        }
        if (!row.subtitle.isEmpty()) {
            p.setFont(m_page.font());
            p.setPen(AppColors::textSecondary());
            const QRect rest = paint.rtl ? top.adjusted(0, 0, -used, 0) : top.adjusted(used, 0, 0, 0);
            p.drawText(rest, side | Qt::AlignVCenter, plain.elidedText(row.subtitle, Qt::ElideRight, rest.width()));
        }
        if (row.roles.isEmpty())
            return;
        // The role names as small rounded chips.
        QFont small = m_page.font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const QFontMetrics smallMetrics(small);
        p.setFont(small);
        // The edge where the next chip begins. Left to right, a name 50 px wide makes a chip of 64
        // px, so the next one begins 64 + 8 = 72 px further on; right to left, x moves down by the
        // same amount.
        int x = paint.rtl ? room.right() : room.left();
        const int chipY = box.center().y() + 4;
        for (const QString &name : row.roles) {
            const int w = smallMetrics.horizontalAdvance(name) + 14;
            // Stops at the first chip that does not fit, so a shorter name after it is not drawn
            // either.
            if ((paint.rtl && x - w < room.left()) || (!paint.rtl && x + w > room.right()))
                break;
            const QRect chip(paint.rtl ? x - w : x, chipY, w, smallMetrics.height() + 4);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::inputFill());
            p.drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
            p.setPen(AppColors::onSurface70());
            p.drawText(chip, Qt::AlignCenter, name);
            x = paint.rtl ? x - w - 8 : x + w + 8;
        }
    }

private:
    MembersPage &m_page;
};

// Builds the widgets, shows what the scope already holds, then asks for what is missing. The page
// keeps references to the session and the scope, so both must outlive it. The member count is
// taken from the server once, here, and is 0 without a server.
MembersPage::MembersPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope),
      m_memberCount(ctx.server ? ctx.server->memberCount() : 0)
{
    setObjectName(QStringLiteral("members_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_header = new SettingsTabHeader(QString());
    column->addWidget(m_header);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("members_search"));
    m_search->setPlaceholderText(i18n::tr("search"));
    m_search->setClearButtonEnabled(true);
    // The query is lowercased here, and showMatching compares it case-sensitively, so the texts in
    // m_matchTexts have to be lowercase as well.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text.toLower();
        showMatching();
    });
    column->addWidget(m_search);
    m_body = new QStackedWidget(this);
    m_spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    auto *empty = new EmptyState(kMembersGlyph, QString());
    // The pane starts with an empty text and its key is registered here; the retranslateKept()
    // calls below and in changeEvent fill the text in.
    kept(empty->subtitleText(), QStringLiteral("no_members"));
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("members_empty"));
    m_model = new MemberRowsModel(this);
    m_view = new painted_list::RowView(*this, QStringLiteral("member_rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new MemberRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    // Requires rows of equal height, which MemberRowDelegate::rowHeight provides by returning a
    // constant.
    m_view->setUniformItemSizes(true);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_view);
    column->addWidget(m_body, 1);
    // Connected before the loads below are started, because the page learns of their results
    // through this signal.
    connect(&m_scope, &ServerScope::changed, this, &MembersPage::rebuild);
    retranslateKept(this);
    rebuild();
    // By now rebuild() has put up the spinner if the members are absent. Data the scope already
    // has is not loaded again.
    if (!m_scope.members())
        async::detach(this, m_scope.loadMembers(), "loading members");
    if (!m_scope.roles())
        async::detach(this, m_scope.loadRoles(), "loading roles");
}

void MembersPage::changeEvent(QEvent *event)
{
    // m_view is the last widget pointer the constructor sets, so once it is non-null the header,
    // the search field and the stack exist too. A language change that comes earlier is just
    // passed on.
    if (event->type() == QEvent::LanguageChange && m_view) {
        retranslateKept(this);
        m_search->setPlaceholderText(i18n::tr("search"));
        // The header's count label is a translated string composed in rebuild(), so it has to be
        // made again.
        rebuild();
    }
    QWidget::changeEvent(event);
}

// Linear search by id; null when the members are not loaded or the id is not among them. The
// pointer leads into the scope's list, so do not keep it across a reload or a co_await.
const Member *MembersPage::memberOf(const QString &userId) const
{
    if (!m_scope.members())
        return nullptr;
    for (const Member &m : *m_scope.members())
        if (m.userId() == userId)
            return &m;
    return nullptr;
}

void MembersPage::rebuild()
{
    const std::optional<QList<Member>> &members = m_scope.members();
    // The loaded list's own size wins; until it arrives the header shows the count taken at
    // construction.
    const qint64 count = members ? qint64(members->size()) : m_memberCount;
    m_header->setCountLabel(
        i18n::trArgs(QStringLiteral("members_unlimited_header"), {{QStringLiteral("count"), QString::number(count)}}));
    if (!members) {
        // The rows go together with the model's, so nothing stale can be clicked. m_query stays
        // and is applied again once members arrive.
        m_rows.clear();
        m_all.clear();
        m_matchTexts.clear();
        m_model->set({});
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    // Every member's row, made once per change of the list; a keystroke only filters them.
    const QString me = m_session.app().tokens().currentUserId().value_or(QString());
    const ModerationCaps caps = moderationCaps(m_scope.permissions());
    // Worked out once for the whole list and handed to each outranksMember call in the loop.
    const QHash<QString, qint64> top = permissions::topPositionsOfMembers(*members);
    m_all.clear();
    m_matchTexts.clear();
    m_all.reserve(members->size());
    m_matchTexts.reserve(members->size());
    for (int i = 0; i < members->size(); ++i) {
        const Member &m = members->at(i);
        MemberRow row;
        row.index = i;
        row.userId = m.userId();
        const QString name = memberShownName(m);
        // An empty nickname counts as none. With the nickname "Captain" and the name "alice" the
        // row shows Captain with alice beside it; without a nickname it shows alice and no
        // subtitle.
        const bool nicknamed = m.nickname() && !m.nickname()->isEmpty();
        row.title = nicknamed ? *m.nickname() : name;
        row.subtitle = nicknamed ? name : QString();
        // Either source is enough: the member's own flag or the scope's owner id.
        row.owner = m.isOwner() || m.userId() == m_scope.ownerId();
        // A member who holds just the default role gets no chips and so the one-line layout in
        // paintRow.
        for (const Role &r : m.roles())
            if (!r.isDefault())
                row.roles << r.name();
        const bool isMe = !me.isEmpty() && m.userId() == me;
        // The entries are settled here, so a change of permissions or rank reaches the menus at
        // the next rebuild(). An empty list means no dots, no hit zone and no menu.
        row.menu = memberMenuEntries(caps, row.owner, isMe, outranksMember(m, m_scope.ownerId(), top, me));
        m_all << row;
        // Appended in step with m_all, because showMatching pairs the two by index.
        m_matchTexts << memberMatchText(m);
    }
    showMatching();
}

// Runs after each rebuild and each keystroke. Before the members are loaded it returns and leaves
// the spinner up; the typed text is already in m_query, so rebuild() applies it later.
void MembersPage::showMatching()
{
    if (!m_scope.members())
        return;
    QList<MemberRow> rows;
    if (m_query.isEmpty()) {
        rows = m_all;
    } else {
        for (qsizetype i = 0; i < m_all.size(); ++i)
            if (m_matchTexts.at(i).contains(m_query))
                rows << m_all.at(i);
    }
    // Set before the model, so that when the reset reaches the view the page already answers for
    // the new rows.
    m_rows = rows;
    m_model->set(std::move(rows));
    // The same pane serves an empty member list and a search without hits.
    m_body->setCurrentWidget(m_rows.isEmpty() ? m_empty : static_cast<QWidget *>(m_view));
}

QString MembersPage::accessibleIdOfRow(int row) const
{
    return QStringLiteral("member-row-") + m_rows.at(row).userId;
}

// A row with an empty menu has no zone, so a click there cannot arrive as kMenuZone.
QList<painted_list::HitZone> MembersPage::zonesOf(int row, const QRect &rowBox) const
{
    if (m_rows.at(row).menu.isEmpty())
        return {};
    return {{kMenuZone, MemberRowDelegate::menuBox(rowBox, layoutDirection() == Qt::RightToLeft), QString()}};
}

// Clicks outside the dots do nothing. The range check covers a row number that no longer fits the
// filtered list.
void MembersPage::rowClicked(int row, int zone, const QPoint &globalPos)
{
    if (row >= 0 && row < m_rows.size() && zone == kMenuZone)
        openMenu(m_rows.at(row).userId, globalPos);
}

// Unlike rowClicked, this opens the menu wherever on the row it was requested.
void MembersPage::rowMenuRequested(int row, const QPoint &globalPos)
{
    if (row >= 0 && row < m_rows.size())
        openMenu(m_rows.at(row).userId, globalPos);
}

// Looks among the rows shown, so a member hidden by the search gets no menu and the result is
// null. The menu deletes itself on close, so the returned pointer must not be used after that.
QMenu *MembersPage::openMenu(const QString &userId, const QPoint &at)
{
    const auto found = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const MemberRow &r) { return r.userId == userId; });
    if (found == m_rows.cend() || found->menu.isEmpty())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("member_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Maps a menu entry to its translation key; an entry added to the menus needs a line here and
    // a branch in act().
    static const QHash<QString, QString> keys{{QStringLiteral("nickname"), QStringLiteral("change_nickname")},
                                              {QStringLiteral("roles"), QStringLiteral("manage_roles")},
                                              {QStringLiteral("timeout"), QStringLiteral("timeout_member")},
                                              {QStringLiteral("kick"), QStringLiteral("kick")},
                                              {QStringLiteral("ban"), QStringLiteral("ban")}};
    for (const QString &entry : found->menu) {
        if (entry == QLatin1String("kick"))
            menu->addSeparator();
        QAction *action = menu->addAction(i18n::tr(keys.value(entry)));
        action->setData(entry);
        action->setObjectName(QStringLiteral("member_menu_") + entry);
        // Kick and ban read in the danger colour.
        action->setProperty("danger", entry == QLatin1String("kick") || entry == QLatin1String("ban"));
        // Captures the id and the entry by value, since m_rows may be replaced while the menu is
        // open; act() looks the member up again.
        connect(action, &QAction::triggered, this, [this, userId, entry] { act(userId, entry); });
    }
    menu->popup(at);
    return menu;
}

// Does nothing for a member who has left the list in the meantime or for an unknown entry.
void MembersPage::act(const QString &userId, const QString &entry)
{
    const Member *found = memberOf(userId);
    if (!found)
        return;
    // A copy, because the task goes on after this call and a reload may replace the list that
    // found points into.
    const Member member = *found;
    if (entry == QLatin1String("nickname"))
        async::detach(this, nicknameTask(member), "changing a nickname");
    else if (entry == QLatin1String("roles"))
        async::detach(this, rolesTask(member), "managing roles");
    else if (entry == QLatin1String("timeout"))
        async::detach(this, timeoutTask(member), "timing out");
    else if (entry == QLatin1String("kick"))
        async::detach(this, kickTask(member), "kicking");
    else if (entry == QLatin1String("ban"))
        async::detach(this, banTask(member), "banning");
}

// Starts both reloads without waiting for them, so a task that calls this emits acted without
// regard to whether the new list has arrived.
void MembersPage::refresh()
{
    async::detach(&m_scope, m_scope.loadMembers(), "reloading members");
    async::detach(&m_scope, m_scope.bansState().reload(), "reloading bans");
}

// A cancelled dialog ends the task with no request and no acted signal. An accepted empty text is
// not a cancel: it is sent as an empty nickname. The list is reloaded after a failed request too.
QCoro::Task<> MembersPage::nicknameTask(Member member)
{
    QPointer<MembersPage> self(this);
    auto asking = askNickname(member.nickname().value_or(QString()), this);
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!self || !chosen)
        co_return;
    const QString text = *chosen;
    auto sending = m_session.moderation().updateNickname(m_scope.target(), member.userId(), text);
    const bool ok = co_await std::move(sending);
    // The page may have been destroyed during the wait, so self is tested before any member is
    // touched; the other tasks do the same.
    if (!self)
        co_return;
    if (!ok)
        showMessage(QStringLiteral("action_failed"));
    refresh();
    Q_EMIT acted(QStringLiteral("nickname"));
}

// The dialog gets the ids of the roles held at the start. Its result is not looked at, so closing
// it in any way reloads the lists and emits acted.
QCoro::Task<> MembersPage::rolesTask(Member member)
{
    QSet<QString> held;
    for (const Role &r : member.roles())
        held.insert(r.id());
    auto *dialog = new RoleAssignDialog(m_session, m_scope, member.userId(), held, this);
    QPointer<MembersPage> self(this);
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    co_await std::move(showing);
    // The dialog is a child of the page and may have been destroyed with it, hence a second
    // guarded pointer, checked before self.
    if (open)
        open->deleteLater();
    if (!self)
        co_return;
    refresh();
    Q_EMIT acted(QStringLiteral("roles"));
}

// The dialog sends the request and reports a failure itself, so just the success message is left
// to do here. acted is emitted after a cancel as well.
QCoro::Task<> MembersPage::timeoutTask(Member member)
{
    QPointer<MembersPage> self(this);
    auto asking = showTimeoutDialog(m_session, m_scope.target(), member.userId(), memberShownName(member), this);
    const bool done = co_await std::move(asking);
    if (!self)
        co_return;
    if (done)
        showMessage(QStringLiteral("member_timed_out"));
    Q_EMIT acted(QStringLiteral("timeout"));
}

// Declining ends the task without a signal. After confirmation the list is reloaded and acted
// emitted whether or not the kick succeeded.
QCoro::Task<> MembersPage::kickTask(Member member)
{
    QPointer<MembersPage> self(this);
    auto asking = DangerConfirmDialog::ask(
        this, i18n::tr("kick"), i18n::tr("kick_confirm") + QLatin1Char(' ') + memberShownName(member) + QLatin1Char('?'),
        i18n::tr("kick"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    auto kicking = m_session.moderation().kickMember(m_scope.target(), member.userId());
    const bool ok = co_await std::move(kicking);
    if (!self)
        co_return;
    if (!ok)
        showMessage(QStringLiteral("action_failed"));
    refresh();
    Q_EMIT acted(QStringLiteral("kick"));
}

// The viewer's permissions are passed along and decide whether the dialog offers message deletion.
// The reload happens just after a successful ban, while acted follows a cancel too.
QCoro::Task<> MembersPage::banTask(Member member)
{
    QPointer<MembersPage> self(this);
    auto asking = showBanDialog(m_session, m_scope.target(), member.userId(), memberShownName(member), this,
                                m_scope.permissions());
    const bool done = co_await std::move(asking);
    if (!self)
        co_return;
    if (done)
        refresh();
    Q_EMIT acted(QStringLiteral("ban"));
}

// The signal is emitted even when no messenger is found for this widget, so listeners do not
// depend on a toast being shown.
void MembersPage::showMessage(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key)});
    Q_EMIT messageShown(key);
}

} // namespace server_settings
