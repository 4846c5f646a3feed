/*
 * Shows and edits the permission overrides of one channel: tri-state toggles for a role and, when
 * the channel is not public, access check marks for roles and members. Roles, overrides and
 * members load as separate coroutines, and the role pane shows its content once both roles and
 * overrides are there. m_overrides holds the stored state and m_shown the bits of the selected
 * role as the toggles draw them. A change runs as a job in m_queue that writes to the server and
 * then reloads m_overrides, from which the lists are rebuilt. The dialog may be closed during any
 * of these waits, so the coroutines check that it still exists before they touch it again.
 */
#include "features/channel_list/channel_permissions_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"

using channel_overrides::Bits;
using channel_overrides::PermState;

namespace {

constexpr int kToggleSide = 30;            // px, one tri-state button
constexpr qreal kNarrowHeightShare = 0.88; // of the screen's height below kMaxSide wide
// Holds the role id or user id of a list item; the click and check handlers read it back, so both
// rebuilds must set it.
constexpr int kItemIdRole = Qt::UserRole;
const QColor kFailedShade{0xFFFF9800}; // the failure pane's icon
// These are page indexes of m_body and must follow the order in which the constructor adds its
// pages.
enum BodyPage { loadingPage, contentPage, failedPage };

QString trPermissions(const char *key)
{
    return i18n::tr(QLatin1String(key));
}

// The description key of a channel bit: "channel_perm_desc_" and the bit's name key's end.
QString descriptionKey(qint64 bit)
{
    // A bit whose key is "perm_x" gives "channel_perm_desc_x". A bit without a key leaves the bare
    // prefix, which is then looked up like any other key.
    const QString key = permissions::permissionKey(bit).value_or(QString());
    return QStringLiteral("channel_perm_desc_") + QString(key).remove(QStringLiteral("perm_"));
}

// The result is the last part of a toggle's object name, so changing a word here renames the
// buttons for whoever looks them up.
QString stateName(PermState state)
{
    switch (state) {
    case PermState::allow:
        return QStringLiteral("allow");
    case PermState::deny:
        return QStringLiteral("deny");
    case PermState::inherit:
        return QStringLiteral("inherit");
    }
    return {};
}

// The current state's button gets its colour on border, text and a 30 % fill; the others stay grey
// and transparent. The fill is written as HexArgb because the plain colour name would drop the
// alpha and paint it solid.
QString toggleStyle(const QColor &color, bool current)
{
    const QColor border = current ? color : AppColors::divider();
    QColor fill = color;
    fill.setAlphaF(0.3);
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px; color: %2; background: %3; }")
        .arg(border.name(), current ? color.name() : AppColors::textSecondary().name(),
             current ? fill.name(QColor::HexArgb) : QStringLiteral("transparent"));
}

// The parameters are taken by value because the coroutine outlives the caller's statement:
// references could dangle once it suspends. The answer is true only when the service hands back
// the stored override; a session that is already gone gives false with nothing sent.
QCoro::Task<bool> writeOverride(QPointer<SessionContext> session, CommunityTarget target, QString channelId,
                                QString type, QString id, Bits bits)
{
    if (!session)
        co_return false;
    auto saving = session->roles().setChannelOverride(target, channelId, bits.allow, bits.deny, id, type);
    const std::optional<PermissionOverride> saved = co_await std::move(saving);
    co_return saved.has_value();
}

// Deletes by the id of the override itself, not by the id of the role or member it applies to.
QCoro::Task<bool> removeOverride(QPointer<SessionContext> session, CommunityTarget target, QString channelId,
                                 QString overrideId)
{
    if (!session)
        co_return false;
    auto deleting = session->roles().deleteChannelOverride(target, channelId, overrideId);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

} // namespace

ChannelPermissionsDialog::ChannelPermissionsDialog(SessionContext &session, const Channel &channel,
                                                   CommunityTarget target, QWidget *parent)
    : QDialog(parent), m_session(&session), m_channel(channel), m_target(std::move(target))
{
    setObjectName(QStringLiteral("channel-permissions-dialog"));
    const QString title = trPermissions("permissions") + QStringLiteral(": #") + channel.name();
    setWindowTitle(title);
    // The upper limit on both sides; the resize at the end of the constructor starts the dialog at
    // exactly this size.
    setMaximumSize(kMaxSide, kMaxSide);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("title"));
    // The title contains the channel's name, so plain text keeps a name with markup characters
    // from being rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setWeight(QFont::Bold);
    heading->setFont(hf);
    head->addWidget(heading, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(trPermissions("close"));
    // Closing has nothing left to confirm or discard, since each change is sent when it is made.
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    head->addWidget(close);
    column->addLayout(head);

    // The role pane: the loading mark, then the role list beside or above the toggles.
    m_rolePane = new QWidget;
    m_rolePane->setObjectName(QStringLiteral("role-pane"));
    auto *paneColumn = new QVBoxLayout(m_rolePane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    // On a restricted channel the role rows also carry check marks for access, which this hint
    // introduces.
    if (isRestricted()) {
        auto *hint = new QLabel(trPermissions("role_access_hint"));
        hint->setObjectName(QStringLiteral("role-access-hint"));
        hint->setWordWrap(true);
        paneColumn->addWidget(hint);
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        paneColumn->addWidget(line);
    }
    // Pages are added in the order of BodyPage: loading, content, failed. showBody switches by
    // these numbers.
    m_body = new QStackedWidget;
    auto *loading = new QProgressBar;
    loading->setObjectName(QStringLiteral("loading"));
    // An empty range makes the bar a busy indicator without a percentage.
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setMaximumWidth(120);
    auto *loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addWidget(loading, 0, Qt::AlignCenter);
    m_body->addWidget(loadingPage);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    m_roleList = new QListWidget;
    m_roleList->setObjectName(QStringLiteral("role-list"));
    m_roleList->setFrameShape(QFrame::NoFrame);
    row->addWidget(m_roleList);
    m_divider = new QFrame;
    static_cast<QFrame *>(m_divider)->setFrameShape(QFrame::VLine);
    row->addWidget(m_divider);
    auto *right = new QVBoxLayout;
    // The way back to the role list in the narrow layout, where list and toggles take turns;
    // applyLayout hides it in the wide one.
    m_back = new QPushButton;
    m_back->setObjectName(QStringLiteral("back-row"));
    m_back->setFlat(true);
    m_back->setStyleSheet(QStringLiteral("text-align: left;"));
    // Dropping the selection is what brings the narrow layout back to the role list.
    connect(m_back, &QPushButton::clicked, this, [this] { selectRole(std::nullopt); });
    right->addWidget(m_back);
    m_toggles = new QWidget;
    m_toggles->setObjectName(QStringLiteral("toggles"));
    m_toggleRows = new QVBoxLayout(m_toggles);
    m_toggleRows->setContentsMargins(8, 0, 8, 0);
    auto *scroll = new QScrollArea;
    // The scroll area and the select hint share the right side; applyLayout shows at most one of
    // them.
    m_togglesArea = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_toggles);
    right->addWidget(scroll, 1);
    m_selectHint = new QLabel(trPermissions("select_role"));
    m_selectHint->setObjectName(QStringLiteral("select-role"));
    m_selectHint->setAlignment(Qt::AlignCenter);
    right->addWidget(m_selectHint, 1);
    row->addLayout(right, 1);
    m_body->addWidget(content);
    m_failedPage = new QWidget;
    auto *failedColumn = new QVBoxLayout(m_failedPage);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_failedPage);
    paneColumn->addWidget(m_body, 1);

    // The id is copied out of the item before selectRole runs, because the rebuild in there clears
    // the list and deletes the clicked item.
    connect(m_roleList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { selectRole(item->data(kItemIdRole).toString()); });
    // itemChanged reports changes made by code as well as by the user. m_rebuilding filters out
    // those of a rebuild, which would otherwise be sent to the server as access changes.
    connect(m_roleList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_rebuilding && isRestricted())
            toggleAccess(QStringLiteral("role"), item->data(kItemIdRole).toString(), item->checkState() == Qt::Checked);
    });

    // Only a restricted channel gets the tabs and the member list. Elsewhere the role pane fills
    // the dialog and the member widgets are not created, which rebuildMembers has to allow for.
    if (isRestricted()) {
        m_tabs = new QTabWidget;
        m_tabs->setObjectName(QStringLiteral("tabs"));
        m_tabs->addTab(m_rolePane, trPermissions("roles"));
        auto *membersTab = new QWidget;
        membersTab->setObjectName(QStringLiteral("members-tab"));
        auto *membersColumn = new QVBoxLayout(membersTab);
        m_memberSearch = new QLineEdit;
        m_memberSearch->setObjectName(QStringLiteral("member-search"));
        m_memberSearch->setPlaceholderText(trPermissions("search"));
        membersColumn->addWidget(m_memberSearch);
        m_memberList = new QListWidget;
        m_memberList->setObjectName(QStringLiteral("member-list"));
        m_memberList->setFrameShape(QFrame::NoFrame);
        // Page 0 is the list and page 1 the failure pane; loadMembers and membersFailed switch by
        // these numbers.
        m_memberBody = new QStackedWidget;
        m_memberBody->addWidget(m_memberList);
        m_memberFailedPage = new QWidget;
        auto *memberFailedColumn = new QVBoxLayout(m_memberFailedPage);
        memberFailedColumn->setContentsMargins(0, 0, 0, 0);
        m_memberBody->addWidget(m_memberFailedPage);
        membersColumn->addWidget(m_memberBody, 1);
        m_tabs->addTab(membersTab, trPermissions("add_members"));
        column->addWidget(m_tabs, 1);
        // The search filters the members already loaded, so typing sends no request.
        connect(m_memberSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_memberQuery = text;
            rebuildMembers();
        });
        connect(m_memberList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            if (!m_rebuilding)
                toggleAccess(QStringLiteral("member"), item->data(kItemIdRole).toString(),
                             item->checkState() == Qt::Checked);
        });
    } else {
        column->addWidget(m_rolePane, 1);
    }

    resize(kMaxSide, kMaxSide);
    // Gives the widgets a valid arrangement before any data is there; the show and resize events
    // repeat it with the real width.
    applyLayout();
    // The loads run side by side and may end in any order, so each one updates the view by itself
    // and none relies on another's result being there.
    async::detach(this, loadOverrides(), "channel overrides load");
    async::detach(this, loadRoles(), "channel roles load");
    if (isRestricted())
        async::detach(this, loadMembers(), "channel members load");
}

ChannelPermissionsDialog::~ChannelPermissionsDialog() = default;

QCoro::Task<> ChannelPermissionsDialog::showFor(QPointer<QWidget> parent, SessionContext &session, Channel channel,
                                                CommunityTarget target)
{
    // The parent may have been destroyed before this coroutine starts; then no dialog opens.
    if (!parent)
        co_return;
    QWidget *host = overlay::hostFor(parent);
    auto *dialog = new ChannelPermissionsDialog(session, channel, std::move(target), host);
    // The dialog deletes itself when closed, so nothing may use the pointer after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Narrow screens give the dialog at most 88 % of their height.
    if (host && host->window()->width() < kMaxSide)
        dialog->resize(host->window()->width() - 16, int(host->window()->height() * kNarrowHeightShare));
    co_await dialogs::openAndWait(dialog);
}

// An empty visibility counts as public. The constructor decides from this answer whether tabs and
// member list exist, so the channel's visibility must not change during the dialog's life.
bool ChannelPermissionsDialog::isRestricted() const
{
    return !m_channel.visibility().isEmpty() && m_channel.visibility() != QLatin1String("public");
}

// Measures the role pane and not the dialog, so margins and the tab frame do not count towards the
// limit.
bool ChannelPermissionsDialog::isWide() const
{
    return m_rolePane->width() >= kWideFrom;
}

// The width of the role pane is only dependable once the dialog is laid out for showing, so the
// wide or narrow choice is made again here.
void ChannelPermissionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    applyLayout();
}

void ChannelPermissionsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    applyLayout();
}

// ---- loading -------------------------------------------------------------------------------------

QCoro::Task<> ChannelPermissionsDialog::loadOverrides()
{
    if (!m_session)
        co_return;
    // After the wait the dialog may be gone. The guard is created before it and asked right after
    // it, ahead of any use of a member.
    async::OwnerGuard guard(this);
    auto loading = m_session->roles().listChannelOverrides(m_target, m_channel.id());
    ListLoad<PermissionOverride> loaded = co_await std::move(loading);
    if (!guard)
        co_return;
    if (loaded.failed()) {
        // What the toggles showed may no longer be what is stored: nothing is shown as loaded.
        m_overridesLoaded = false;
        m_overridesFailed = true;
        loadFailed(*loaded.failure);
        co_return;
    }
    // Replaces the whole list, so overrides deleted on the server disappear here too.
    m_overrides = std::move(loaded.items);
    m_overridesLoaded = true;
    m_overridesFailed = false;
    showBody();
    rebuildRoles();
    // The check marks of both lists come from m_overrides, so both are redrawn. After a refused
    // access change this is also what puts the check mark back.
    rebuildMembers();
}

QCoro::Task<> ChannelPermissionsDialog::loadRoles()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto loading = m_session->roles().listRoles(m_target);
    ListLoad<Role> loaded = co_await std::move(loading);
    if (!guard)
        co_return;
    if (loaded.failed()) {
        m_rolesFailed = true;
        loadFailed(*loaded.failure);
        co_return;
    }
    QList<Role> roles = std::move(loaded.items);
    // The highest position comes first, and its role is the one applyLayout picks by itself. Roles
    // of equal position keep the server's order: positions 1, 3, 3 become 3, 3, 1 with the two 3s
    // unswapped.
    std::stable_sort(roles.begin(), roles.end(),
                     [](const Role &a, const Role &b) { return a.position() > b.position(); });
    m_roles = std::move(roles);
    m_rolesLoaded = true;
    m_rolesFailed = false;
    showBody();
    rebuildRoles();
    // Run again now that there are roles, since the wide layout picks the first one when nothing
    // is selected.
    applyLayout();
}

QCoro::Task<> ChannelPermissionsDialog::loadMembers()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto loading = m_session->members().loadMembers(m_target);
    ListLoad<Member> loaded = co_await std::move(loading);
    if (!guard)
        co_return;
    // A failed read with an earlier list of the server still shows that list.
    if (loaded.failed() && loaded.items.isEmpty()) {
        membersFailed(*loaded.failure);
        co_return;
    }
    m_membersFailure.reset();
    // Back to the list in case an earlier failure had switched to the failure pane.
    m_memberBody->setCurrentIndex(0);
    m_members = loaded.items;
    rebuildMembers();
}

void ChannelPermissionsDialog::membersFailed(const RequestFailure &failure)
{
    m_membersFailure = failure;
    // A second failure replaces the first pane. It is deleted later and not at once, because the
    // retry that led here started in a click on that pane's own button.
    if (m_memberFailedPane)
        m_memberFailedPane->deleteLater();
    // The pane's action can be called at any later time, so it holds a guarded pointer and does
    // nothing once the dialog is gone.
    QPointer<ChannelPermissionsDialog> self(this);
    auto *pane = new StatusPane(glyphs::cloudOff, trPermissions("members_load_failed"), failure.text(), kFailedShade,
                                StatusPaneAction{trPermissions("retry"),
                                                 [self] {
                                                     if (!self)
                                                         return;
                                                     self->m_membersFailure.reset();
                                                     async::detach(self, self->loadMembers(), "channel members load");
                                                 },
                                                 glyphs::refresh});
    pane->setObjectName(QStringLiteral("members-load-failed"));
    m_memberFailedPane = pane;
    m_memberFailedPage->layout()->addWidget(pane);
    m_memberBody->setCurrentIndex(1);
}

void ChannelPermissionsDialog::showBody()
{
    // A failure wins over everything else, and the content needs both loads. With the roles loaded
    // and the overrides still under way the loading page shows; if the overrides then fail, the
    // failure page does.
    if (m_rolesFailed || m_overridesFailed)
        m_body->setCurrentIndex(failedPage);
    else
        m_body->setCurrentIndex(m_rolesLoaded && m_overridesLoaded ? contentPage : loadingPage);
}

// Shared by the role and the override load; when both fail, the later failure's text stays. The
// caller must set its failed flag first, because showBody at the end picks the page from the
// flags.
void ChannelPermissionsDialog::loadFailed(const RequestFailure &failure)
{
    m_loadFailure = failure;
    if (m_failedPane)
        m_failedPane->deleteLater();
    QPointer<ChannelPermissionsDialog> self(this);
    auto *pane = new StatusPane(glyphs::cloudOff, trPermissions("permissions_load_failed"), failure.text(), kFailedShade,
                                StatusPaneAction{trPermissions("retry"),
                                                 [self] {
                                                     if (self)
                                                         self->retryLoad();
                                                 },
                                                 glyphs::refresh});
    pane->setObjectName(QStringLiteral("permissions-load-failed"));
    m_failedPane = pane;
    m_failedPage->layout()->addWidget(pane);
    showBody();
}

void ChannelPermissionsDialog::retryLoad()
{
    // The flags are copied before they are cleared, since they decide below which loads start
    // again. If only the roles had failed, only they are read again and the loaded overrides are
    // kept.
    const bool roles = m_rolesFailed;
    const bool overrides = m_overridesFailed;
    if (!roles && !overrides)
        return;
    m_rolesFailed = false;
    m_overridesFailed = false;
    m_loadFailure.reset();
    showBody();
    if (overrides)
        async::detach(this, loadOverrides(), "channel overrides load");
    if (roles)
        async::detach(this, loadRoles(), "channel roles load");
}

// The type must be "role" or "member" as stored in the override, and it is compared too, so a role
// and a user with equal ids are not mixed up. The first match is returned as a copy, which stays
// valid when a reload replaces m_overrides.
std::optional<PermissionOverride> ChannelPermissionsDialog::overrideOf(const QString &type, const QString &id) const
{
    for (const PermissionOverride &o : m_overrides)
        if (o.targetType() == type && o.targetId() == id)
            return o;
    return std::nullopt;
}

bool ChannelPermissionsDialog::hasAccess(const QString &type, const QString &id) const
{
    const std::optional<PermissionOverride> o = overrideOf(type, id);
    // Access means that the override itself allows viewing. Without an override the answer is
    // false, whatever the role may do on the server.
    return o && (o->allow() & permissions::kViewChannel);
}

// ---- selection and saves ---------------------------------------------------------------------------

void ChannelPermissionsDialog::selectRole(std::optional<QString> roleId)
{
    // Set before everything else, because the rebuilds and applyLayout below read the selection
    // from this member.
    m_selectedRoleId = std::move(roleId);
    if (m_selectedRoleId)
        loadOverrideForRole(*m_selectedRoleId);
    else
        m_shown = {};
    rebuildRoles();
    rebuildToggles();
    applyLayout();
}

void ChannelPermissionsDialog::loadOverrideForRole(const QString &roleId)
{
    // A role without an override gets empty bits: nothing allowed and nothing denied.
    const std::optional<PermissionOverride> o = overrideOf(QStringLiteral("role"), roleId);
    m_shown = o ? Bits{o->allow(), o->deny()} : Bits{};
    rebuildToggles();
}

void ChannelPermissionsDialog::setPermission(const QString &roleId, qint64 bit, PermState state)
{
    // The toggle shows the new state at once; the whole override of the role is written.
    m_shown = channel_overrides::withState(m_shown, bit, state);
    // Runs inside the click of one of the toggles it replaces, which is why rebuildToggles does
    // not delete them at once.
    rebuildToggles();
    // The save gets its own copy of the bits. Allowing two permissions in quick succession queues
    // one save with the first bit and one with both, so the last write holds both changes.
    async::detach(this, savePermission(roleId, m_shown), "channel override save");
}

void ChannelPermissionsDialog::saveFailed()
{
    // The signal goes out in any case; the toast depends on a messenger being found for this
    // dialog.
    emit notice(QStringLiteral("action_failed"));
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({trPermissions("action_failed"), kToastDuration, {}, {}});
}

QCoro::Task<bool> ChannelPermissionsDialog::permissionJob(QPointer<ChannelPermissionsDialog> self, QString roleId,
                                                          Bits bits)
{
    // The job may have waited in the queue while the dialog was closed; then it ends without
    // writing.
    if (!self)
        co_return false;
    auto saving =
        writeOverride(self->m_session, self->m_target, self->m_channel.id(), QStringLiteral("role"), roleId, bits);
    const bool ok = co_await std::move(saving);
    if (!self)
        co_return ok;
    // The reload belongs to the job and also follows a refused write, so m_overrides is read anew
    // before savePermission goes back to the stored bits.
    auto reloading = self->loadOverrides();
    co_await std::move(reloading);
    co_return ok;
}

QCoro::Task<bool> ChannelPermissionsDialog::accessJob(QPointer<ChannelPermissionsDialog> self, QString type, QString id,
                                                      bool granted)
{
    if (!self)
        co_return false;
    // The override as the last reload left it: a quick second change builds on the first.
    std::optional<Bits> current;
    QString overrideId;
    // Without an override `current` stays empty, which granted() and revoked() receive as "none
    // yet", and there is no id to delete.
    if (const std::optional<PermissionOverride> o = self->overrideOf(type, id)) {
        current = Bits{o->allow(), o->deny()};
        overrideId = o->id();
    }
    const QString channelId = self->m_channel.id();
    bool ok = true;
    if (granted) {
        auto saving =
            writeOverride(self->m_session, self->m_target, channelId, type, id, channel_overrides::granted(current));
        ok = co_await std::move(saving);
    } else {
        // Taking access away may mean writing the remaining bits, deleting the override, or
        // nothing at all. In the last case, and for a removal without an id, no request is sent
        // and the job counts as a success.
        const channel_overrides::Revoke step = channel_overrides::revoked(current);
        if (step.action == channel_overrides::Revoke::Action::save) {
            auto saving = writeOverride(self->m_session, self->m_target, channelId, type, id, step.bits);
            ok = co_await std::move(saving);
        } else if (step.action == channel_overrides::Revoke::Action::remove && !overrideId.isEmpty()) {
            auto deleting = removeOverride(self->m_session, self->m_target, channelId, overrideId);
            ok = co_await std::move(deleting);
        }
    }
    if (!self)
        co_return ok;
    // Reloads after a failure as well: the rebuilt lists then show what is stored and not what was
    // clicked.
    auto reloading = self->loadOverrides();
    co_await std::move(reloading);
    co_return ok;
}

QCoro::Task<> ChannelPermissionsDialog::savePermission(QString roleId, Bits bits)
{
    async::OwnerGuard guard(this);
    ++m_pending;
    QPointer<ChannelPermissionsDialog> self(this);
    // The key has the same form as in saveAccess: for a role with id 7 both give "role:7", so
    // toggles and check marks of one role share a queue entry.
    auto saving = m_queue.run(QStringLiteral("role:") + roleId,
                              [self, roleId, bits] { return permissionJob(self, roleId, bits); });
    const bool ok = co_await std::move(saving);
    if (!guard)
        co_return;
    // Touched only after the guard has confirmed the dialog, since m_pending is one of its
    // members.
    --m_pending;
    if (!ok) {
        // The toggles go back to the stored bits before the message.
        if (m_selectedRoleId == roleId)
            loadOverrideForRole(roleId);
        saveFailed();
    }
}

void ChannelPermissionsDialog::toggleAccess(const QString &type, const QString &id, bool granted)
{
    // The references end with the caller, but saveAccess takes its parameters by value and so
    // keeps its own copies across the waits.
    async::detach(this, saveAccess(type, id, granted), "channel access save");
}

QCoro::Task<> ChannelPermissionsDialog::saveAccess(QString type, QString id, bool granted)
{
    async::OwnerGuard guard(this);
    ++m_pending;
    QPointer<ChannelPermissionsDialog> self(this);
    auto saving = m_queue.run(type + QLatin1Char(':') + id,
                              [self, type, id, granted] { return accessJob(self, type, id, granted); });
    const bool ok = co_await std::move(saving);
    if (!guard)
        co_return;
    --m_pending;
    if (!ok)
        saveFailed();
    // An access change alters the bits of the same override the toggles show, so they are read
    // again when that role is the selected one. This happens after a failure too, which leaves the
    // stored bits on show.
    if (type == QLatin1String("role") && m_selectedRoleId == id)
        loadOverrideForRole(id);
}

// ---- building --------------------------------------------------------------------------------------

void ChannelPermissionsDialog::rebuildRoles()
{
    // Silences the itemChanged handlers until the rows are complete; it must be cleared again at
    // the end, or later clicks on check marks would be ignored.
    m_rebuilding = true;
    const bool narrow = !isWide();
    m_roleList->clear();
    for (const Role &role : m_roles) {
        // The narrow layout marks a row as leading to another page. applyLayout looks for this
        // ending on the first row to tell whether the rows were built for the other layout.
        auto *item = new QListWidgetItem(narrow ? role.name() + QStringLiteral("  \u203A") : role.name());
        item->setData(kItemIdRole, role.id());
        item->setData(Qt::AccessibleTextRole, QStringLiteral("role-") + role.id());
        if (isRestricted()) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(hasAccess(QStringLiteral("role"), role.id()) ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
        m_roleList->addItem(item);
        // clear() dropped the selection along with the items, so it is set again from
        // m_selectedRoleId.
        if (m_selectedRoleId == role.id())
            item->setSelected(true);
    }
    m_rebuilding = false;
}

void ChannelPermissionsDialog::rebuildMembers()
{
    // loadOverrides calls this for public channels as well, where there is no member list.
    if (!m_memberList)
        return;
    m_rebuilding = true;
    m_memberList->clear();
    // Both sides are lowered, so "AN" finds "Joanna". A member filtered out only lacks a row; the
    // override is untouched.
    const QString query = m_memberQuery.toLower();
    for (const Member &member : m_members) {
        const QString name = member.effectiveName();
        if (!query.isEmpty() && !name.toLower().contains(query))
            continue;
        auto *item = new QListWidgetItem(name);
        item->setData(kItemIdRole, member.userId());
        item->setData(Qt::AccessibleTextRole, QStringLiteral("member-") + member.userId());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(hasAccess(QStringLiteral("member"), member.userId()) ? Qt::Checked : Qt::Unchecked);
        m_memberList->addItem(item);
    }
    m_rebuilding = false;
}

void ChannelPermissionsDialog::rebuildToggles()
{
    // Old rows are hidden at once but deleted later, because one of their buttons may still be
    // handling the click that caused this rebuild. The layout item is not a widget and can go
    // immediately.
    while (QLayoutItem *item = m_toggleRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!m_selectedRoleId)
        return;
    const QString roleId = *m_selectedRoleId;
    // Stays 0 for a role without permissions or one not in m_roles; then neither the inherited
    // line nor the "allowed" and "denied" marks appear.
    qint64 roleBits = 0;
    for (const Role &role : m_roles)
        if (role.id() == roleId)
            roleBits = role.permissions();
    if (roleBits != 0) {
        auto *line = new QLabel(trPermissions("inherited_from_role"));
        line->setObjectName(QStringLiteral("inherited-line"));
        line->setWordWrap(true);
        m_toggleRows->addWidget(line);
    }
    // The channel's type decides which permissions get a row.
    for (const qint64 bit : channel_overrides::rowBits(m_channel.type())) {
        auto *row = new QWidget;
        // The bit is written in hexadecimal: bit 1024 gives "perm-row-400", and its buttons are
        // named "perm-400-allow" and so on.
        row->setObjectName(QStringLiteral("perm-row-") + QString::number(bit, 16));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout;
        const PermState state = channel_overrides::stateOf(m_shown, bit);
        QString label = permissions::permissionName(bit);
        auto *name = new QLabel;
        name->setObjectName(QStringLiteral("perm-label-") + QString::number(bit, 16));
        // An inherited permission also shows what the role itself gives. With role bits 0x5, bit
        // 0x4 reads "allowed" and bit 0x2 "denied"; the administrator bit makes every inherited
        // row read "allowed".
        if (roleBits != 0 && state == PermState::inherit) {
            const bool allowed = (roleBits & permissions::kAdministrator) || (roleBits & bit);
            const QColor c = allowed ? AppColors::success() : AppColors::danger();
            name->setTextFormat(Qt::RichText);
            // The label becomes rich text for the coloured mark, so the translated parts are
            // escaped to keep their characters from being read as markup.
            name->setText(label.toHtmlEscaped() +
                          QStringLiteral(" <span style=\"color:%1\">(%2)</span>")
                              .arg(c.name(), trPermissions(allowed ? "allowed" : "denied").toHtmlEscaped()));
        } else {
            name->setTextFormat(Qt::PlainText);
            name->setText(label);
        }
        texts->addWidget(name);
        auto *description = new QLabel(i18n::tr(descriptionKey(bit)));
        description->setWordWrap(true);
        QPalette pal = description->palette();
        pal.setColor(QPalette::WindowText, AppColors::textSecondary());
        description->setPalette(pal);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        const std::pair<PermState, QColor> buttons[] = {{PermState::allow, AppColors::success()},
                                                        {PermState::inherit, AppColors::textSecondary()},
                                                        {PermState::deny, AppColors::danger()}};
        for (const auto &[s, color] : buttons) {
            auto *b = new QToolButton;
            b->setObjectName(QStringLiteral("perm-%1-%2").arg(QString::number(bit, 16), stateName(s)));
            b->setText(s == PermState::allow  ? QStringLiteral("\u2713")
                       : s == PermState::deny ? QStringLiteral("\u2715")
                                              : QStringLiteral("\u2013"));
            b->setCheckable(true);
            // Drawn from m_shown, so after a click the rebuild, and not Qt's own toggling, decides
            // which button looks pressed.
            b->setChecked(s == state);
            b->setFixedSize(kToggleSide, kToggleSide);
            b->setStyleSheet(toggleStyle(color, s == state));
            // Any button, the shown one too, saves its state.
            connect(b, &QToolButton::clicked, this, [this, roleId, bit, s] { setPermission(roleId, bit, s); });
            line->addWidget(b);
        }
        m_toggleRows->addWidget(row);
    }
    m_toggleRows->addStretch(1);
}

void ChannelPermissionsDialog::applyLayout()
{
    // Resize events can arrive before the constructor has built the widgets this arranges.
    if (!m_roleList)
        return;
    const bool wide = isWide();
    const bool selected = m_selectedRoleId.has_value();
    if (wide) {
        m_roleList->setFixedWidth(kRoleList);
        m_roleList->setVisible(true);
        m_divider->setVisible(true);
        m_back->setVisible(false);
        m_togglesArea->setVisible(selected);
        m_selectHint->setVisible(!selected);
        // The first role is picked once, on a later turn, when nothing is picked yet.
        if (!selected && !m_roles.isEmpty()) {
            QPointer<ChannelPermissionsDialog> self(this);
            // Deferred because selectRole calls applyLayout itself. Several layout passes may each
            // queue such a pick, so the conditions are tested again: the first one to run selects,
            // and the others find a role selected and do nothing.
            QTimer::singleShot(0, this, [self] {
                if (self && !self->m_selectedRoleId && !self->m_roles.isEmpty() && self->isWide())
                    self->selectRole(self->m_roles.first().id());
            });
        }
    } else {
        // setFixedWidth in the wide layout set both minimum and maximum, so both must be released
        // for the list to fill the narrow pane.
        m_roleList->setMinimumWidth(0);
        m_roleList->setMaximumWidth(QWIDGETSIZE_MAX);
        // The narrow layout shows one thing at a time: the role list while nothing is selected,
        // otherwise the back button and the toggles.
        m_roleList->setVisible(!selected);
        m_divider->setVisible(false);
        m_back->setVisible(selected);
        m_togglesArea->setVisible(selected);
        m_selectHint->setVisible(false);
        if (selected) {
            QString name;
            for (const Role &role : m_roles)
                if (role.id() == *m_selectedRoleId)
                    name = role.name();
            m_back->setText(QStringLiteral("\u2190  ") + name);
        }
    }
    // The role rows carry a chevron in the narrow layout only.
    if (m_roleList->count() > 0 && m_roleList->item(0)->text().endsWith(QStringLiteral("\u203A")) == wide)
        rebuildRoles();
}
