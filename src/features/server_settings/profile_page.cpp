/*
 * Shows and edits the user's own nickname and avatar on one server. Loading fills the form from
 * the member record; typing starts a debounced nickname save, while avatar changes go out at once.
 * Picking, dropping and re-framing meet in one routine that opens the avatar editor, uploads the
 * result and then points the member record at it. A successful change updates the session's
 * overlay cache and calls the update callback. Page coroutines check after each wait that the page
 * still exists, whereas a nickname save carries its own data and can finish without it.
 */
#include "features/server_settings/profile_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/services/app_mode.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "core/base/json.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/member.h"
#include "core/models/server.h"
#include "core/server_settings/picture_fetch.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_saver.h"
#include "core/services/community/member_service.h"
#include "core/services/community/server_service.h"
#include "core/services/profile_service.h"
#include "core/services/storage_service.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/rewards/animated_avatar_note.h"
#include "features/server_settings/picture_flow.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr qreal kAvatarRadius = 20;

// Without a host, or with a host that has no messenger, the text is dropped silently. Saves that
// outlive their dialog depend on this.
void toastOn(QWidget *host, const QString &text)
{
    if (host)
        if (ToastMessenger *toasts = ToastMessenger::of(host))
            toasts->show(Toast{text});
}

// What the session's chats show of the member on this server, and the news that it changed.
void publish(SessionContext &session, const CommunityTarget &target, const std::optional<QString> &nickname,
             const std::optional<QString> &avatarUrl)
{
    // The overlay is keyed by server address and user id, so without a current user there is
    // nothing to store it under.
    const std::optional<QString> me = session.app().tokens().currentUserId();
    if (!me)
        return;
    CommunityMemberOverlay overlay;
    // Empty strings are stored as none, so a cleared nickname or avatar does not count as an
    // override.
    overlay.nickname = nickname && !nickname->isEmpty() ? nickname : std::nullopt;
    overlay.avatarUrl = avatarUrl && !avatarUrl->isEmpty() ? avatarUrl : std::nullopt;
    CacheManager &caches = session.caches();
    caches.memberOverlays.put(CacheManager::overlayKey(target.baseUrl, *me), overlay);
    // The overlay is put in place before the counter moves, so code that reacts to the counter
    // finds the new entry. Adding one gives a new value even when the overlay is the same as
    // before.
    caches.memberOverlaysChanged.set(caches.memberOverlaysChanged.value() + 1);
}

// One nickname save: it holds what it sends, so a save the closing page starts still finishes.
QCoro::Task<bool> sendNickname(QPointer<SessionContext> session, CommunityTarget target, QString name,
                               std::optional<QString> avatar, QPointer<QWidget> toasts, QPointer<ProfilePage> page,
                               std::function<void()> onUpdated)
{
    if (!session)
        co_return false;
    // Sends the nickname alone, so the avatar on the member record is not part of this request.
    auto patching = session->members().patchMemberMe(target, Json{{"nickname", name}});
    const std::optional<Member> member = co_await std::move(patching);
    if (!session)
        co_return false;
    // The nickname comes from the server's reply, the avatar from the value captured with the
    // save. The overlay is replaced as a whole, so leaving the avatar out would drop it from the
    // cache.
    if (member)
        publish(*session, target, member->nickname(), avatar);
    if (member && onUpdated)
        onUpdated();
    // Success and failure both give a toast and both end the change; only the signal needs the
    // page to be alive.
    toastOn(toasts, i18n::tr(member ? QStringLiteral("saved") : QStringLiteral("action_failed")));
    if (page)
        Q_EMIT page->changeEnded();
    co_return member.has_value();
}
} // namespace

// Builds a stack with a loader at index 0 and the form at index 1; load() switches between them by
// these numbers, so the order of the addWidget calls matters.
ProfilePage::ProfilePage(const TabPageContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("server_profile_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    auto *waiting = new QWidget(m_stack);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new CustomLoader(32, std::nullopt, waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);

    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    auto *titleRow = new SettingsSectionTitle(i18n::tr(QStringLiteral("settings_server_profile")), nullptr, body);
    m_title = titleRow->titleText();
    column->addWidget(titleRow);
    // In offgrid mode neither the hint nor the animated avatar note is created, which is why
    // refreshAvatar() tests m_avatarNote before using it.
    const bool offgrid = m_ctx.session.app().mode().offgrid();
    if (!offgrid) {
        // The translation key stays with the widget, so changeEvent() can renew the text through
        // retranslateKept().
        auto *hint = keptAs(new SettingsIntro(QString(), body), QStringLiteral("settings_server_profile_hint"));
        hint->setObjectName(QStringLiteral("server_profile_hint"));
        column->addWidget(hint);
    }

    auto *row = new QWidget(body);
    auto *line = new QHBoxLayout(row);
    m_avatar = new UserAvatar(m_ctx.session.app().ui().imagesPtr(), UserAvatarSpec{}, row);
    line->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_upload = keptAs(new QPushButton(row), QStringLiteral("settings_upload_server_avatar"));
    m_upload->setObjectName(QStringLiteral("settings_upload_server_avatar"));
    m_adjust = keptAs(new QPushButton(row), QStringLiteral("avatar_adjust"));
    m_adjust->setObjectName(QStringLiteral("community_adjust_avatar"));
    m_remove = keptAs(new QPushButton(row), QStringLiteral("settings_remove_server_avatar"));
    m_remove->setObjectName(QStringLiteral("settings_remove_server_avatar"));
    for (QPushButton *b : {m_upload, m_adjust, m_remove}) {
        setButtonVariant(b, ButtonVariant::outlined);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    line->addLayout(buttons, 1);
    // The drop zone wraps the whole row, so a picture can be dropped on the avatar as well as on
    // the buttons.
    m_zone = new UploadDropZone(row, body);
    m_zone->setObjectName(QStringLiteral("community_avatar_drop"));
    m_zone->setLabel(i18n::tr(QStringLiteral("drop_server_avatar")));
    m_zone->setImagesOnly(true);
    m_zone->setMultiple(false);
    m_zone->setBorderRadius(12);
    // The same 8 MiB limit as the system file picker, so dropping does not admit larger pictures
    // than that road does.
    m_zone->setMaxBytes(kPictureReadLimit);
    m_zone->setOnFiles([this](const DroppedFiles &files) { dropAvatar(files); });
    column->addWidget(m_zone);
    if (!offgrid) {
        m_avatarNote = new rewards_ui::AnimatedAvatarNote(m_ctx.session, body);
        column->addWidget(m_avatarNote);
    }
    connect(m_upload, &QPushButton::clicked, this, [this] { async::detach(this, pickAvatar(), "picking a server avatar"); });
    connect(m_adjust, &QPushButton::clicked, this,
            [this] { async::detach(this, adjustAvatar(), "re-framing a server avatar"); });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { async::detach(this, removeAvatar(), "removing a server avatar"); });

    column->addWidget(kept(new SettingsFieldLabel(QString(), body), QStringLiteral("settings_server_nickname")));
    m_nickname = new QLineEdit(body);
    m_nickname->setObjectName(QStringLiteral("settings_server_nickname"));
    kept(m_nickname, QStringLiteral("settings_display_name"), "placeholder");
    column->addWidget(m_nickname);
    column->addStretch();
    // textEdited fires for the user's typing and not for setText(), so filling the field in load()
    // does not trigger a save.
    connect(m_nickname, &QLineEdit::textEdited, this, [this] {
        refreshAvatar();
        // The outer lambda gathers the values from the page and the returned one owns copies of
        // them. The page, session and toast host are held weakly, so the save touches no dead
        // object if the dialog closes meanwhile.
        m_ctx.scope.saver().debounce(this, [this]() -> SettingsSaver::Save {
            QPointer<SessionContext> session(&m_ctx.session);
            QPointer<QWidget> toasts(&m_ctx.toasts);
            QPointer<ProfilePage> page(this);
            // Spaces around the name are trimmed, so "  Ana " is sent as "Ana". Clearing the field
            // sends an empty string, which is a valid request to drop the nickname.
            return [session, target = m_ctx.scope.target(), name = m_nickname->text().trimmed(), avatar = m_ownAvatar,
                    toasts, page, onUpdated = m_ctx.onUpdated] {
                return sendNickname(session, target, name, avatar, toasts, page, onUpdated);
            };
        });
    });
    m_stack->addWidget(scroll);
    // The form is selected first, and load() turns to the loader only when the target is valid;
    // with an invalid target the form simply stays. refreshAvatar() reads the nickname field, so
    // it has to come after all widgets exist.
    m_stack->setCurrentIndex(1);
    refreshAvatar();
    async::detach(this, load(), "loading the own member record");
}

// The flush belongs in the destructor body: the nickname field is a child widget and is deleted
// only afterwards, in the base class, so its text can still be read here.
ProfilePage::~ProfilePage()
{
    // A nickname typed in the last 1500 ms still goes; its save holds what it sends.
    m_ctx.scope.saver().flush();
}

// Runs in two stages: the member record fills the form and reveals it, then the server's name
// completes the title. A slow name request therefore does not hold back the form.
QCoro::Task<> ProfilePage::load()
{
    QPointer<ProfilePage> self(this);
    const CommunityTarget target = m_ctx.scope.target();
    if (!target.isValid())
        co_return;
    m_loading = true;
    m_stack->setCurrentIndex(0);
    auto fetching = m_ctx.session.members().getMemberMe(target);
    const std::optional<Member> member = co_await std::move(fetching);
    if (!self)
        co_return;
    m_loading = false;
    // A failed read leaves the fields as they were, and the form is shown all the same.
    if (member) {
        m_nickname->setText(member->nickname().value_or(QString()));
        // Two addresses are kept. m_ownAvatar is the picture set for this server and decides
        // whether adjusting and removing are offered; m_shownAvatar is the effective address,
        // resolved against the server's base address, and is what gets drawn and fetched.
        m_ownAvatar = member->avatarUrl();
        m_shownAvatar = member->effectiveAvatarUrl(target.baseUrl);
    }
    m_stack->setCurrentIndex(1);
    refreshAvatar();
    Q_EMIT loaded();
    // A server record handed in with the context spares the request for its name.
    if (m_ctx.server) {
        m_serverName = m_ctx.server->name();
        retitle();
        co_return;
    }
    auto naming = m_ctx.session.servers().getServer(target.serverId);
    const std::optional<Server> server = co_await std::move(naming);
    // The page may have closed during this second wait too. A missing server leaves the plain
    // title.
    if (!self || !server)
        co_return;
    m_serverName = server->name();
    retitle();
}

// The section's title, with the server's name once known.
void ProfilePage::retitle()
{
    const QString title = i18n::tr(QStringLiteral("settings_server_profile"));
    // With a server named Garden the title ends in ": Garden"; an empty name adds nothing, not
    // even the colon.
    m_title->setText(m_serverName.isEmpty() ? title : title + QStringLiteral(": ") + m_serverName);
}

void ProfilePage::changeEvent(QEvent *event)
{
    // retranslateKept() renews the widgets that were registered with a key. The drop label and the
    // composed title were set directly, so they are rebuilt by hand.
    if (event->type() == QEvent::LanguageChange) {
        retranslateKept(this);
        m_zone->setLabel(i18n::tr(QStringLiteral("drop_server_avatar")));
        retitle();
    }
    QWidget::changeEvent(event);
}

// The flag takes effect through refreshAvatar(), which enables or disables the three buttons and
// the drop zone. Each path that sets it must clear it again while the page lives, or the controls
// stay locked.
void ProfilePage::setBusy(bool busy)
{
    m_busy = busy;
    refreshAvatar();
}

// Derives the whole avatar area from the current state, so callers change the members first and
// then call this once. It also runs on each keystroke, which lets the avatar follow the name being
// typed.
void ProfilePage::refreshAvatar()
{
    const bool own = m_ownAvatar && !m_ownAvatar->isEmpty();
    m_adjust->setVisible(own);
    m_remove->setVisible(own);
    for (QPushButton *b : {m_upload, m_adjust, m_remove})
        b->setEnabled(!m_busy);
    m_zone->setEnabled(!m_busy);
    const ProfileService &profiles = m_ctx.session.profiles();
    const std::optional<User> me = profiles.cachedMe();
    UserAvatarSpec spec;
    spec.radius = kAvatarRadius;
    // The typed text wins over the cached account name, and with neither the name is empty.
    spec.name = !m_nickname->text().isEmpty() ? m_nickname->text() : profiles.cachedMyName().value_or(QString());
    spec.userId = m_ctx.session.app().tokens().currentUserId();
    // Without a picture for this server the account's own one is shown, which is what appears
    // right after a removal.
    spec.avatarUrl = m_shownAvatar ? m_shownAvatar : (me ? me->avatarUrl() : std::nullopt);
    m_avatar->setSpec(spec);
    if (m_avatarNote)
        m_avatarNote->setAvatarUrl(spec.avatarUrl);
}

void ProfilePage::fail(const QString &text)
{
    toastOn(&m_ctx.toasts, text);
}

void ProfilePage::dropAvatar(const DroppedFiles &files)
{
    // Drops during an upload are ignored, and of several files only the first is used.
    if (m_busy || files.isEmpty())
        return;
    const DroppedFile &first = files.first();
    async::detach(this, placeAvatar(first.bytes, pictureMime(first), first.name), "placing a dropped avatar");
}

QCoro::Task<> ProfilePage::pickAvatar()
{
    QPointer<ProfilePage> self(this);
    auto picking = pickPicture(m_ctx.session.app(), this);
    const std::optional<DroppedFile> picked = co_await std::move(picking);
    // Nothing picked ends quietly. The busy state begins only in placeAvatar(), once the editor
    // has returned a picture.
    if (!self || !picked)
        co_return;
    auto placing = placeAvatar(picked->bytes, pictureMime(*picked), picked->name);
    co_await std::move(placing);
}

// The shared road for picked, dropped and re-framed pictures. The arguments are taken by value
// because the coroutine outlives the call, and in dropAvatar() the file list belongs to the
// caller.
QCoro::Task<> ProfilePage::placeAvatar(QByteArray bytes, std::optional<QString> mime, QString fileName)
{
    QPointer<ProfilePage> self(this);
    auto placing = cosmetics::placeAvatar(this, std::move(bytes), std::move(mime), std::move(fileName),
                                          cosmetics::AvatarEditRequest{});
    const cosmetics::AvatarEditOutcome placed = co_await std::move(placing);
    if (!self || !placed.placed()) {
        // The editor may give a reason worth telling; an outcome without a notice key ends
        // silently.
        if (self && placed.noticeKey())
            fail(i18n::tr(*placed.noticeKey()));
        co_return;
    }
    const CommunityTarget target = m_ctx.scope.target();
    setBusy(true);
    // The upload must come first, since its reply holds the address that the member record is then
    // given. If it fails, the record is left untouched.
    auto uploading =
        StorageService::uploadMemberAvatar(m_ctx.session.api(), target, placed.result.bytes, placed.result.fileName,
                                           placed.result.mimeType.value_or(QString()));
    const CommunityUploadResult result = co_await std::move(uploading);
    if (!self)
        co_return;
    if (!result.url) {
        setBusy(false);
        // The server's own error text is preferred, with a general message when it sent none.
        fail(result.error.value_or(i18n::tr(QStringLiteral("upload_failed"))));
        Q_EMIT changeEnded();
        co_return;
    }
    auto patching = m_ctx.session.members().patchMemberMe(target, Json{{"avatar_url", *result.url}});
    const std::optional<Member> member = co_await std::move(patching);
    if (!self)
        co_return;
    if (member) {
        // Both addresses are taken from the returned record rather than from the upload, so the
        // page shows what the server actually stored.
        m_ownAvatar = member->avatarUrl();
        m_shownAvatar = member->effectiveAvatarUrl(target.baseUrl);
        publish(m_ctx.session, target, member->nickname(), member->avatarUrl());
        if (m_ctx.onUpdated)
            m_ctx.onUpdated();
    } else {
        fail(i18n::tr(QStringLiteral("action_failed")));
    }
    // Clearing the flag last makes the refresh inside setBusy() draw the new addresses and unlock
    // the buttons in one pass. changeEnded follows for failure as well as success.
    setBusy(false);
    Q_EMIT changeEnded();
}

// Downloads the shown picture and sends it through placeAvatar() as if it had just been picked, so
// the new framing is uploaded as a new picture. It starts from the stored picture, so parts cut
// off by an earlier framing are not available.
QCoro::Task<> ProfilePage::adjustAvatar()
{
    QPointer<ProfilePage> self(this);
    if (!m_shownAvatar || m_shownAvatar->isEmpty() || m_busy)
        co_return;
    auto fetching = fetchPictureBytes(*m_shownAvatar);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!self)
        co_return;
    if (!bytes) {
        fail(i18n::tr(QStringLiteral("avatar_editor_load_failed")));
        co_return;
    }
    // The download yields bare bytes, so no type and no file name are passed on.
    auto placing = placeAvatar(*bytes, std::nullopt, QString());
    co_await std::move(placing);
}

QCoro::Task<> ProfilePage::removeAvatar()
{
    QPointer<ProfilePage> self(this);
    const CommunityTarget target = m_ctx.scope.target();
    setBusy(true);
    // An empty address is the request to remove the picture; the nickname is not part of it.
    auto patching = m_ctx.session.members().patchMemberMe(target, Json{{"avatar_url", ""}});
    const std::optional<Member> member = co_await std::move(patching);
    if (!self)
        co_return;
    if (member) {
        // The local addresses are cleared only after the server agreed. setBusy(false) then hides
        // the adjust and remove buttons and falls back to the account's picture; after a refusal
        // the old picture stays.
        m_ownAvatar.reset();
        m_shownAvatar.reset();
        publish(m_ctx.session, target, member->nickname(), std::nullopt);
        if (m_ctx.onUpdated)
            m_ctx.onUpdated();
    } else {
        fail(i18n::tr(QStringLiteral("action_failed")));
    }
    setBusy(false);
    Q_EMIT changeEnded();
}

} // namespace server_settings
