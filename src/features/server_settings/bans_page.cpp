/*
 * Shows a server's guest policy above its list of bans and lets the user change the one and lift
 * the others. Ban data lives in BansState: its changed signal runs rebuild, which turns the bans
 * into m_rows, feeds the model and picks the pane. Names the page lacks are fetched by
 * resolveNames, which then runs rebuild again. The guest policy is held in the page itself, and
 * rebuildGuests brings its widgets in line with those fields. Loads and saves are coroutines that
 * may outlive the page, so they check a QPointer after waiting before they touch a member.
 */
#include "features/server_settings/bans_page.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/bans_state.h"
#include "core/server_settings/moderation_settings.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/server_service.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/home/account_pane.h"
#include "features/server_settings/moderation_page.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kBanBadge = 40;       // px
constexpr int kBanSide = 12;        // px between the list's edge and a row's content
constexpr int kBanUnbanWidth = 88;  // px
constexpr int kBanUnbanHeight = 32; // px
constexpr Glyph kBanBlockGlyph{0xe14b};
constexpr Glyph kBansEmptyGlyph{0xe86c};
constexpr Glyph kBansErrorGlyph{0xe001};
} // namespace

// Feeds the view with one row per ban. The id built here has to match BansPage::accessibleIdOfRow,
// which composes the same "ban-row-" text from m_rows.
class BanRowsModel : public painted_list::RowModel<BanRow>
{
public:
    explicit BanRowsModel(QObject *parent)
        : RowModel([](const BanRow &r) { return QStringLiteral("ban-row-") + r.userId; },
                   [](const BanRow &r) { return r.name; }, parent)
    {}
    void set(QList<BanRow> rows)
    {
        // Rows count as the same when their user ids match, so a row whose name has just been
        // resolved is still the same row with new content.
        updateRows(std::move(rows), [](const BanRow &a, const BanRow &b) { return a.userId == b.userId; });
    }
};

class BanRowDelegate : public painted_list::RowDelegate
{
public:
    BanRowDelegate(BansPage &page, const painted_list::RowView &view) : RowDelegate(view, &page), m_page(page) {}

    // Both paintRow and BansPage::zonesOf take the button's box from here, so the painted outline
    // and the clickable area cannot drift apart. QRect::right() is the last pixel inside: for a
    // row at x 0 that is 400 wide it is 399, so the button starts at 299 and ends at 386. In
    // right-to-left layouts it starts 12 px from the left edge instead.
    static QRect unbanBox(const QRect &row, bool rtl)
    {
        const int y = row.center().y() - kBanUnbanHeight / 2;
        return rtl ? QRect(row.left() + kBanSide, y, kBanUnbanWidth, kBanUnbanHeight)
                   : QRect(row.right() - kBanSide - kBanUnbanWidth, y, kBanUnbanWidth, kBanUnbanHeight);
    }

protected:
    int rowHeight(int) const override { return BansPage::kRowHeight; }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        // The content comes from the page's m_rows and not from the model, so both must hold the
        // same rows in the same order; at() requires a valid index.
        const BanRow &row = m_page.m_rows.at(paint.row);
        const QRect box = paint.rect;
        if (paint.hovered)
            p.fillRect(box, AppColors::hover());
        // room is what remains for the text. The badge is cut from its start and the button's
        // width from its end, each with a 12 px gap, and the three lines are laid out in the rest.
        QRect room = box.adjusted(kBanSide, 0, -kBanSide, 0);
        const QRect badge = takeStart(room, kBanBadge, paint.rtl, 12);
        const QRect circle(badge.left(), box.center().y() - kBanBadge / 2, kBanBadge, kBanBadge);
        QColor fill = AppColors::danger();
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        glyph::paint(&p, circle, kBanBlockGlyph, 22, AppColors::danger());
        const QRect unban = unbanBox(box, paint.rtl);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppColors::divider(), 1));
        // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the straight edges
        // sharp under antialiasing.
        p.drawRoundedRect(QRectF(unban).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(AppColors::primary());
        p.drawText(unban, Qt::AlignCenter, i18n::tr("unban"));
        // The returned box is not needed because the button is already painted; the call is made
        // to shorten room, so that a long name is elided before it reaches the button.
        takeEnd(room, kBanUnbanWidth, paint.rtl, 12);
        const Qt::Alignment side = paint.rtl ? Qt::AlignRight : Qt::AlignLeft;
        QFont bold = m_page.font();
        bold.setBold(true);
        const int line = room.height() / 3;
        const QRect top(room.left(), box.top() + 6, room.width(), line);
        p.setFont(bold);
        p.setPen(AppColors::onSurface());
        p.drawText(top, side | Qt::AlignVCenter, QFontMetrics(bold).elidedText(row.name, Qt::ElideRight, top.width()));
        p.setFont(m_page.font());
        p.setPen(AppColors::textSecondary());
        const QFontMetrics fm(m_page.font());
        const QRect middle(room.left(), top.bottom(), room.width(), line);
        p.drawText(middle, side | Qt::AlignVCenter, fm.elidedText(row.detail, Qt::ElideRight, middle.width()));
        const QRect bottom(room.left(), middle.bottom(), room.width(), line);
        p.drawText(bottom, side | Qt::AlignVCenter, row.day);
    }

private:
    BansPage &m_page;
};

BansPage::BansPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope)
{
    setObjectName(QStringLiteral("bans_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The guest policy, for those who manage the server.
    m_guests = new QWidget(this);
    m_guests->setObjectName(QStringLiteral("guest_policy"));
    auto *guestColumn = new QVBoxLayout(m_guests);
    guestColumn->setContentsMargins(0, 0, 0, 28);
    guestColumn->addWidget(kept(new SettingsSectionTitle(QString()), QStringLiteral("guests_section")));
    m_guestBody = new QStackedWidget(m_guests);
    m_guestPlaceholder = new QWidget;
    auto *placeholderRow = new QHBoxLayout(m_guestPlaceholder);
    placeholderRow->addWidget(kept(new QLabel, QStringLiteral("allow_guest_join")), 1);
    m_guestSpinner = new CustomLoader(16);
    placeholderRow->addWidget(m_guestSpinner);
    auto *retry = keptAs(new QPushButton, QStringLiteral("retry"));
    retry->setObjectName(QStringLiteral("guest_policy_retry"));
    setButtonVariant(retry, ButtonVariant::outlined);
    connect(retry, &QPushButton::clicked, this, [this] { async::detach(this, loadGuestPolicy(), "guest policy"); });
    m_guestRetry = retry;
    placeholderRow->addWidget(m_guestRetry);
    m_guestControls = new QWidget;
    auto *controls = new QVBoxLayout(m_guestControls);
    controls->setContentsMargins(0, 0, 0, 0);
    m_guestToggle = new SettingsToggleRow(i18n::tr("allow_guest_join"), i18n::tr("allow_guest_join_desc"), true,
                                          [this](bool on) { async::detach(this, saveGuestPolicy(on), "guest policy"); });
    m_guestToggle->setObjectName(QStringLiteral("allow_guest_join"));
    controls->addWidget(m_guestToggle);
    m_autokick = new GuestAutokickPicker(0, [this](qint64 days) {
        async::detach(this, saveAutokick(days), "guest auto-kick");
    });
    controls->addWidget(m_autokick);
    m_guestBody->addWidget(m_guestPlaceholder);
    m_guestBody->addWidget(m_guestControls);
    guestColumn->addWidget(m_guestBody);
    column->addWidget(m_guests);

    // The ban list.
    m_body = new QStackedWidget(this);
    m_spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    auto *listRetry = keptAs(new QPushButton, QStringLiteral("retry"));
    listRetry->setObjectName(QStringLiteral("bans_retry"));
    setButtonVariant(listRetry, ButtonVariant::text);
    connect(listRetry, &QPushButton::clicked, this,
            [this] { async::detach(this, m_scope.bansState().reload(), "loading bans"); });
    auto *failed = new EmptyState(kBansErrorGlyph, QString(), std::nullopt, 80, listRetry);
    kept(failed->subtitleText(), QStringLiteral("bans_load_failed"));
    m_failed = failed;
    m_failed->setObjectName(QStringLiteral("bans_failed"));
    auto *empty = new EmptyState(kBansEmptyGlyph, QString());
    kept(empty->subtitleText(), QStringLiteral("no_bans"));
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("bans_empty"));
    m_model = new BanRowsModel(this);
    m_view = new painted_list::RowView(*this, QStringLiteral("ban_rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new BanRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    for (QWidget *w : {m_spinner, m_failed, m_empty, static_cast<QWidget *>(m_view)})
        m_body->addWidget(w);
    column->addWidget(m_body, 1);

    connect(&m_scope.bansState(), &BansState::changed, this, &BansPage::rebuild);
    connect(&m_scope, &ServerScope::changed, this, &BansPage::rebuildGuests);
    retranslateKept(this);
    rebuild();
    rebuildGuests();
    // The bans belong to the scope and may already be loaded or on their way when the page opens;
    // a second request is then not started.
    if (!m_scope.bans() && !m_scope.bansState().isLoading())
        async::detach(this, m_scope.bansState().reload(), "loading bans");
    // This load does not wait for managesServer. The section is merely hidden without that
    // permission, so it can appear with its values when a scope change grants it.
    if (!m_session.app().offgridMode())
        async::detach(this, loadGuestPolicy(), "guest policy");
}

void BansPage::changeEvent(QEvent *event)
{
    // A language change can arrive while the constructor still runs. m_view is assigned after the
    // guest widgets, so once it is set the toggle used below exists too.
    if (event->type() == QEvent::LanguageChange && m_view) {
        retranslateKept(this);
        m_guestToggle->setTitle(i18n::tr("allow_guest_join"));
        m_guestToggle->setSubtitle(i18n::tr("allow_guest_join_desc"));
        // Row texts such as "no_reason" are translated when the rows are built, so the rows have
        // to be built anew in the new language.
        rebuild();
    }
    QWidget::changeEvent(event);
}

QWidget *BansPage::listArea() const
{
    return m_body;
}

bool BansPage::managesServer() const
{
    // Either bit is enough: administrators need not hold the manage-server permission as well.
    return (m_scope.permissions() & (permissions::kAdministrator | permissions::kManageServer)) != 0;
}

// Falls back to the raw user id while no name is known, so a row and the unban question have
// something to show before the profiles arrive or when none is found.
QString BansPage::shownName(const QString &userId) const
{
    const QString name = m_names.value(userId);
    return name.isEmpty() ? userId : name;
}

// Picks one of four panes. Without a list it is the spinner, or the failure pane once a load has
// failed and no new one runs. With a list it is the rows or the empty pane, unless the latest load
// failed.
void BansPage::rebuild()
{
    const BansState &state = m_scope.bansState();
    const std::optional<QList<Ban>> &bans = state.bans();
    if (!bans) {
        m_rows.clear();
        m_model->set({});
        m_body->setCurrentWidget(state.loadFailed() && !state.isLoading() ? m_failed : m_spinner);
        return;
    }
    // A failed reload hides a list that was loaded earlier, but m_rows and the model keep their
    // content. During the retry isLoading is true, so the old rows show again until it ends.
    if (state.loadFailed() && !state.isLoading()) {
        m_body->setCurrentWidget(m_failed);
        return;
    }
    QList<BanRow> rows;
    QStringList unknown;
    for (const Ban &ban : *bans) {
        BanRow row;
        row.userId = ban.userId();
        row.name = shownName(ban.userId());
        row.detail = banHasReason(ban) ? i18n::tr("reason") + QStringLiteral(": ") + ban.reason()->trimmed()
                                       : i18n::tr("no_reason");
        row.day = banDay(ban.createdAt());
        rows << row;
        // An id is asked for once per page. resolveNames ends in rebuild, so without m_asked an id
        // that has no profile would be requested again and again without end.
        if (!ban.userId().isEmpty() && !m_names.contains(ban.userId()) && !m_asked.contains(ban.userId()))
            unknown << ban.userId();
    }
    // The copy has to be taken before the next line moves rows into the model.
    m_rows = rows;
    m_model->set(std::move(rows));
    m_body->setCurrentWidget(m_rows.isEmpty() ? m_empty : static_cast<QWidget *>(m_view));
    if (!unknown.isEmpty()) {
        // The ids are marked as asked before the request starts, so a rebuild that happens while
        // it runs does not send them again.
        m_asked << unknown;
        async::detach(this, resolveNames(unknown), "ban names");
    }
}

// Derives the whole section from m_allowGuests, m_guestLoadFailed and m_saving. An empty
// m_allowGuests means nothing has loaded yet: the placeholder then shows the spinner, or the retry
// button after a failure. Code that changes one of these fields has to call this afterwards.
void BansPage::rebuildGuests()
{
    m_guests->setVisible(!m_session.app().offgridMode() && managesServer());
    const bool loaded = m_allowGuests.has_value();
    m_guestBody->setCurrentWidget(loaded ? m_guestControls : m_guestPlaceholder);
    m_guestSpinner->setVisible(!loaded && !m_guestLoadFailed);
    m_guestRetry->setVisible(!loaded && m_guestLoadFailed);
    m_guestControls->setEnabled(!m_saving);
    if (loaded)
        m_guestToggle->setValue(*m_allowGuests);
}

QCoro::Task<> BansPage::loadGuestPolicy()
{
    // The page can be deleted while the request runs. The QPointer is then null, and going on
    // would use a dead object.
    QPointer<BansPage> self(this);
    m_guestLoadFailed = false;
    rebuildGuests();
    auto reading = m_session.servers().getServerSettings(m_scope.target());
    const std::optional<Json> settings = co_await std::move(reading);
    if (!self)
        co_return;
    if (!settings || !settings->is_object()) {
        m_guestLoadFailed = true;
    } else {
        const ModerationSettings values = ModerationSettings::fromDocument(settings);
        const Json allow = settings->value("allow_guest_join", Json(true));
        // Guests count as allowed unless the document holds a real boolean false: a missing key
        // takes the default true, and a null or a string also gives true.
        m_allowGuests = allow.is_boolean() ? allow.get<bool>() : true;
        m_autokickDays = values.guestAutokickDays;
        // The picker gets its days when it is constructed, so a loaded value is shown by building
        // a new picker rather than by changing the old one.
        auto *picker = new GuestAutokickPicker(m_autokickDays, [this](qint64 days) {
            async::detach(this, saveAutokick(days), "guest auto-kick");
        });
        delete m_guestControls->layout()->replaceWidget(m_autokick, picker); // the replaced layout item is ours
        // Replacing it in the layout does not destroy the old picker: it would stay a child of
        // m_guestControls, without a place in the layout.
        delete m_autokick;
        m_autokick = picker;
    }
    rebuildGuests();
    Q_EMIT settled();
}

QCoro::Task<> BansPage::saveGuestPolicy(bool allow)
{
    // m_saving is shared with saveAutokick, so only one policy save runs at a time. A call refused
    // here does nothing and does not emit settled.
    if (m_saving || !m_allowGuests)
        co_return;
    QPointer<BansPage> self(this);
    // The new value is shown at once, before the server answers. If on is switched to off and the
    // save fails, previous is still true and rebuildGuests turns the toggle back on.
    const bool previous = *m_allowGuests;
    m_allowGuests = allow;
    m_saving = true;
    rebuildGuests();
    ServerSettingsPatch patch;
    patch.allowGuestJoin = allow;
    auto saving = m_session.servers().updateServerSettings(m_scope.target(), patch);
    const bool ok = co_await std::move(saving);
    if (!self)
        co_return;
    m_saving = false;
    if (!ok) {
        m_allowGuests = previous;
        showMessage(QStringLiteral("error_prefix"));
    }
    rebuildGuests();
    Q_EMIT settled();
}

// Unlike saveGuestPolicy, this stores the new value only after the server has accepted it, so a
// failure leaves m_autokickDays as it was.
QCoro::Task<> BansPage::saveAutokick(qint64 days)
{
    if (m_saving)
        co_return;
    QPointer<BansPage> self(this);
    m_saving = true;
    rebuildGuests();
    auto saving = m_session.servers().updateServerSettings(m_scope.target(), autokickSaveBody(days));
    const bool ok = co_await std::move(saving);
    if (!self)
        co_return;
    m_saving = false;
    if (ok)
        m_autokickDays = days;
    else
        showMessage(QStringLiteral("error_prefix"));
    rebuildGuests();
    Q_EMIT settled();
}

// The ids are taken by value because the coroutine goes on after its caller has returned; a
// reference to the list in rebuild would dangle by then.
QCoro::Task<> BansPage::resolveNames(QStringList userIds)
{
    QPointer<BansPage> self(this);
    auto reading = m_session.profiles().getProfiles(userIds);
    const ProfileMap found = co_await std::move(reading);
    if (!self)
        co_return;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        // An id can come back without a profile. It is skipped, and its row keeps showing the id.
        if (!it.value())
            continue;
        const User &u = *it.value();
        // The display name wins if it is set and not empty; otherwise the username is stored.
        m_names.insert(it.key(), u.displayName() && !u.displayName()->isEmpty() ? *u.displayName() : u.username());
    }
    rebuild();
}

QString BansPage::accessibleIdOfRow(int row) const
{
    return QStringLiteral("ban-row-") + m_rows.at(row).userId;
}

// The row index is not needed because every row has the same single zone. The direction has to
// agree with the one used for painting, or clicks would be looked for at the wrong end.
QList<painted_list::HitZone> BansPage::zonesOf(int, const QRect &rowBox) const
{
    return {{kUnbanZone, BanRowDelegate::unbanBox(rowBox, layoutDirection() == Qt::RightToLeft), i18n::tr("unban")}};
}

void BansPage::rowClicked(int row, int zone, const QPoint &)
{
    // Clicks outside the button are ignored, and the range test keeps at() from being called with
    // an index that m_rows does not have.
    if (row >= 0 && row < m_rows.size() && zone == kUnbanZone)
        requestUnban(m_rows.at(row).userId);
}

void BansPage::requestUnban(const QString &userId)
{
    async::detach(this, unbanTask(userId), "unbanning");
}

// The id is a copy, which matters here: the caller passes a reference into m_rows, and a rebuild
// while the question is open replaces those rows.
QCoro::Task<> BansPage::unbanTask(QString userId)
{
    auto *ask = new DangerConfirmDialog(i18n::tr("unban"),
                                        i18n::tr("unban_confirm") + QLatin1Char(' ') + shownName(userId) +
                                            QLatin1Char('?'),
                                        i18n::tr("unban"), this);
    ask->setObjectName(QStringLiteral("unban_confirm"));
    QPointer<BansPage> self(this);
    // The dialog is a child of the page and dies with it, so it needs a guard of its own. It is
    // cleaned up before the page is checked, and that holds for every answer.
    QPointer<QDialog> open(ask);
    auto showing = dialogs::openAndWait(ask);
    const int result = co_await std::move(showing);
    if (open)
        open->deleteLater();
    // Declining ends the task here without settled; the signal comes only after an unban was
    // tried, whether or not it worked.
    if (!self || result != QDialog::Accepted)
        co_return;
    // No row is removed here. The list follows BansState through rebuild, so a failed unban leaves
    // the row in place and adds only the message.
    auto lifting = m_scope.bansState().unban(userId);
    const bool lifted = co_await std::move(lifting);
    if (!self)
        co_return;
    if (!lifted)
        showMessage(QStringLiteral("action_failed"));
    Q_EMIT settled();
}

// The signal carries the untranslated key and is emitted even when no messenger is found to show
// the toast.
void BansPage::showMessage(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key)});
    Q_EMIT messageShown(key);
}

} // namespace server_settings
