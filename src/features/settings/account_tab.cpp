/*
 * Shows the user's own profile for editing and keeps the form, the server and the rest of the
 * window in step. load() fetches the profile, apply() spreads it over the fields, and showState()
 * works out from the members what is visible, enabled and written. Name and bio edits go to the
 * autosave, which signals back when a save ends. A new avatar, whether picked, dropped or
 * generated, goes through uploadPicture() and setAvatar(), with m_avatarBusy held meanwhile to
 * keep a second one out. tellProfile() then passes the new name or picture on.
 */
#include "features/settings/account_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/rewards_state.h"
#include "core/services/profile_service.h"
#include "core/services/storage_service.h"
#include "core/settings/account_rules.h"
#include "core/settings/profile_autosave.h"
#include "core/settings/setting_saves.h"
#include "core/theme/app_colors.h"
#include "core/utils/generators/pixel_art_generator.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/cosmetics/clan_tag_picker.h"
#include "features/home/user_panel.h"
#include "features/profiles/birthday_section.h"
#include "features/rewards/animated_avatar_note.h"
#include "features/settings/account_actions_section.h"
#include "features/settings/settings_scroll.h"
#include "features/settings/settings_window.h"
#include "features/settings/username_dialog.h"
#include "features/shell/shell_hooks.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/tips/loaders.h"

using user_settings::ProfileAutosave;

namespace {

KitText *label(
    int size, int weight, std::function<QColor()> color = [] { return AppColors::onSurface(); })
{
    return new KitText({}, TextStyleSpec{qreal(size), weight}, std::move(color), KitText::Mode::elide);
}

QCoro::Task<std::optional<QString>> defaultPick(QWidget *parent)
{
    return dialogs::pickOpenFile(parent, i18n::tr(QStringLiteral("settings_upload_avatar")),
                                 QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
}

} // namespace

// The form is built before the signals are connected and before load() starts: load() runs up to
// its first wait at once and calls showState(), which touches widgets throughout the form.
AccountTab::AccountTab(SessionContext &session, const SettingsInputs &inputs, PickFile pickFile, QWidget *parent)
    : QWidget(parent), m_session(&session), m_onProfileUpdated(inputs.onProfileUpdated),
      m_pickFile(pickFile ? std::move(pickFile) : PickFile(defaultPick)),
      m_autosave(new ProfileAutosave(session, session.profiles(), session.app().timers(), {}, this)),
      m_avatarUrl(inputs.initialAvatarUrl), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("settings_account_tab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);

    auto *spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinner);
    spinnerBox->addStretch(1);
    spinnerBox->addWidget(new CustomLoader(32), 0, Qt::AlignHCenter);
    spinnerBox->addStretch(1);
    // The spinner must go in first and the form second: showState() picks them by index, 0 and 1.
    m_stack->addWidget(spinner);

    QScrollArea *page = user_settings::scrollingPage(buildForm());
    m_pageViewport = page->viewport();
    m_pageViewport->installEventFilter(this);
    m_stack->addWidget(page);

    connect(m_autosave, &ProfileAutosave::savingChanged, this, [this] { showState(); });
    // The saved User is not read back into the fields, so text typed while the save ran is not
    // overwritten; the listener hears the name as it stands now.
    connect(m_autosave, &ProfileAutosave::saved, this, [this](const User &) {
        tellProfile();
        showState();
        status(QStringLiteral("saved"), false);
    });
    connect(m_autosave, &ProfileAutosave::failed, this, [this] {
        showState();
        status(QString::fromLatin1(user_settings::kServerSaveFailed), true);
    });
    retranslate();
    showState();
    async::detach(this, load(), "account profile");
}

AccountTab::~AccountTab() = default;

QWidget *AccountTab::buildForm()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, kPageEndMargin, 24);
    column->setSpacing(10);

    m_failure = new QWidget;
    auto *failureRow = new QHBoxLayout(m_failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    m_failureText = new KitText({}, TextStyleSpec{14, 600}, [] { return AppColors::danger(); });
    failureRow->addWidget(m_failureText, 1);
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("settings_profile_retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { async::detach(this, load(), "account profile"); });
    failureRow->addWidget(m_retry);
    column->addWidget(m_failure);

    // The header card takes a dropped or pasted picture as the avatar.
    auto *card = new QWidget;
    m_cardColumn = new QVBoxLayout(card);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setSpacing(kHeaderGap);
    m_cardColumn->addLayout(header);
    m_avatar = new AccountAvatar(m_session->app().ui().imagesPtr());
    m_avatar->setObjectName(QStringLiteral("settings_avatar"));
    header->addWidget(m_avatar);
    auto *who = new QVBoxLayout;
    m_heading = label(22, 800);
    m_heading->setObjectName(QStringLiteral("settings_account_name"));
    m_handle = label(14, 500, [] { return AppColors::textSecondary(); });
    m_handle->setObjectName(QStringLiteral("settings_account_handle"));
    who->addWidget(m_heading);
    auto *handleRow = new QHBoxLayout;
    handleRow->addWidget(m_handle, 1);
    m_editUsername = new QPushButton;
    m_editUsername->setObjectName(QStringLiteral("settings_change_username"));
    connect(m_editUsername, &QPushButton::clicked, this, &AccountTab::openUsernameDialog);
    handleRow->addWidget(m_editUsername);
    who->addLayout(handleRow);
    m_avatarButtons = new QWidget;
    auto *buttons = new QHBoxLayout(m_avatarButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_upload = new QPushButton;
    m_upload->setObjectName(QStringLiteral("settings_upload_avatar"));
    // m_avatarBusy is not yet set while the file picker is open, so this test only covers the
    // press; uploadAvatar() tests again once a path is there.
    connect(m_upload, &QPushButton::clicked, this, [this] {
        if (!m_avatarBusy && !m_loading)
            async::detach(this, pickAndUploadAvatar(), "avatar upload");
    });
    m_remove = new QPushButton;
    m_remove->setObjectName(QStringLiteral("settings_remove_avatar"));
    connect(m_remove, &QPushButton::clicked, this, [this] { async::detach(this, removeAvatar(), "avatar removal"); });
    m_generate = new QPushButton;
    m_generate->setObjectName(QStringLiteral("settings_generate_pixel"));
    connect(m_generate, &QPushButton::clicked, this,
            [this] { async::detach(this, generatePixelAvatar(), "pixel avatar"); });
    buttons->addWidget(m_upload);
    buttons->addWidget(m_remove);
    buttons->addWidget(m_generate);
    buttons->addStretch(1);
    m_who = who;
    who->addWidget(m_avatarButtons);
    header->addLayout(who, 1);
    m_dropZone = new UploadDropZone(card);
    m_dropZone->setObjectName(QStringLiteral("settings_avatar_drop"));
    m_dropZone->setImagesOnly(true);
    m_dropZone->setMultiple(false);
    m_dropZone->setMaxBytes(user_settings::kAvatarFileLimit);
    m_dropZone->setBorderRadius(12);
    m_dropZone->setOnFiles(
        [this](const DroppedFiles &files) { async::detach(this, dropAvatar(files), "avatar drop"); });
    column->addWidget(m_dropZone);
    m_avatarNote = new rewards_ui::AnimatedAvatarNote(*m_session, this);
    column->addWidget(m_avatarNote);

    m_emailLabel = label(13, 700, [] { return AppColors::textSecondary(); });
    m_email = label(14, 500);
    m_email->setObjectName(QStringLiteral("settings_account_email"));
    column->addWidget(m_emailLabel);
    column->addWidget(m_email);

    m_name = new FormField(QStringLiteral("settings_display_name"));
    m_name->setObjectName(QStringLiteral("settings_display_name"));
    m_name->setMaximumWidth(440);
    // The heading follows the typing before anything is saved: m_displayName changes first and
    // showState() reads it.
    connect(m_name, &FormField::edited, this, [this](const QString &text) {
        m_displayName = text;
        m_autosave->setDisplayName(text);
        showState();
    });
    column->addWidget(m_name);

    m_bioLabel = label(13, 700, [] { return AppColors::textSecondary(); });
    column->addWidget(m_bioLabel);
    m_bio = new QPlainTextEdit;
    m_bio->setObjectName(QStringLiteral("settings_bio"));
    // Three lines of the current font plus 16 pixels: a line spacing of 18 gives 3 * 18 + 16 = 70.
    m_bio->setFixedHeight(3 * m_bio->fontMetrics().lineSpacing() + 16);
    // textChanged also fires when code sets the text, so changes made during a load are not taken
    // for edits.
    connect(m_bio, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        QString text = m_bio->toPlainText();
        // QPlainTextEdit has no length limit of its own, so longer text is cut back after the
        // fact. setPlainText() would emit textChanged and enter this handler again, hence the
        // blocker; it also puts the cursor at the start, hence the move to the end. The limit
        // counts UTF-16 units, so an emoji outside the basic plane counts as two.
        if (text.size() > kBioLimit) {
            text.truncate(kBioLimit);
            const QSignalBlocker block(m_bio);
            m_bio->setPlainText(text);
            m_bio->moveCursor(QTextCursor::End);
        }
        m_autosave->setBio(text);
        showState();
    });
    auto *bioBox = new QWidget;
    bioBox->setMaximumWidth(440);
    auto *bioColumn = new QVBoxLayout(bioBox);
    bioColumn->setContentsMargins(0, 0, 0, 0);
    bioColumn->addWidget(m_bio);
    m_bioCount = label(12, 500, [] { return AppColors::textSecondary(); });
    m_bioCount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    bioColumn->addWidget(m_bioCount);
    column->addWidget(bioBox);

    m_birthday = new profiles::BirthdaySection(
        m_session->profiles(), [this](const QString &key, bool isError) { status(key, isError); },
        [this](const std::optional<ProfileBirthday> &, bool) {
            // The profile card reads the birthday through the cache of the own profile.
            if (const std::optional<QString> me = m_session ? m_session->app().tokens().currentUserId() : std::nullopt)
                m_session->profiles().invalidateCache(*me);
        });
    column->addWidget(m_birthday);
    // The clan tag worn next to the name: the central service's, so never in offgrid mode.
    if (!m_session->app().offgridMode()) {
        // Outside this branch m_clanPicker stays null, which is why apply() and showState() test
        // it. It is hidden until a profile has loaded.
        m_clanPicker = new cosmetics::ClanTagPicker(*m_session, std::nullopt, false);
        m_clanPicker->hide();
        column->addWidget(m_clanPicker);
    }

    // A guest's way to a full account, which keeps their servers and messages.
    m_upgrade = new QWidget;
    m_upgrade->setObjectName(QStringLiteral("settings_guest_upgrade"));
    auto *upgradeColumn = new QVBoxLayout(m_upgrade);
    upgradeColumn->setContentsMargins(0, 16, 0, 0);
    m_upgradeTitle = new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); });
    m_upgradeText = new KitText({}, TextStyleSpec{13, 500}, [] { return AppColors::textSecondary(); });
    m_upgradeButton = new QPushButton;
    m_upgradeButton->setObjectName(QStringLiteral("settings_upgrade_account"));
    connect(m_upgradeButton, &QPushButton::clicked, this, [this] {
        if (m_session && shellHooks(m_session->app()).guestUpgradeOpener)
            shellHooks(m_session->app()).guestUpgradeOpener(this);
    });
    upgradeColumn->addWidget(m_upgradeTitle);
    upgradeColumn->addWidget(m_upgradeText);
    upgradeColumn->addWidget(m_upgradeButton, 0, Qt::AlignLeading);
    column->addWidget(m_upgrade);
    m_actions = new AccountActionsSection(*m_session);
    column->addWidget(m_actions);

    auto *unsavedRow = new QHBoxLayout;
    m_unsaved = new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::danger(); });
    m_unsaved->setObjectName(QStringLiteral("settings_profile_unsaved"));
    unsavedRow->addWidget(m_unsaved, 1);
    m_retrySave = new QPushButton;
    m_retrySave->setObjectName(QStringLiteral("settings_profile_retry_save"));
    connect(m_retrySave, &QPushButton::clicked, m_autosave, &ProfileAutosave::retry);
    unsavedRow->addWidget(m_retrySave);
    column->addLayout(unsavedRow);
    column->addStretch(1);
    return page;
}

// Fetches the profile and leaves the form either filled or read-only with the failure row. It can
// be started again while an earlier fetch is still out.
QCoro::Task<> AccountTab::load()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    // Each call takes a new number and only the latest may write. If call 1 is still waiting when
    // call 2 starts, the member is 2, so the answer to 1 fails the test below and leaves m_loading
    // for call 2 to clear.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_loadFailed = false;
    showState();
    auto loading = m_session->profiles().getMyProfile();
    const std::optional<User> profile = co_await std::move(loading);
    if (!guard || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (!profile) {
        // Nothing to edit on: the fields stay read-only so no save can blank the server's values.
        m_loadFailed = true;
        showState();
        co_return;
    }
    apply(*profile);
}

void AccountTab::apply(const User &profile)
{
    m_username = profile.username();
    m_tag = profile.tag();
    m_displayName = profile.displayName().value_or(QString());
    // An empty address is stored as none, so has_value() alone can decide whether the remove
    // button shows.
    m_avatarUrl = profile.avatarUrl() && !profile.avatarUrl()->isEmpty() ? profile.avatarUrl() : std::nullopt;
    // The autosave is given the name as stored, empty if there is none, and the field shows the
    // username in its place. With no display name and the username mira, the autosave starts from
    // an empty name and the field reads mira.
    m_autosave->loaded(m_displayName, profile.bio().value_or(QString()));
    m_name->setText(m_displayName.isEmpty() ? m_username : m_displayName);
    m_name->input()->setPlaceholderText(m_username);
    {
        // m_loading is already false here, so the handler's own test would let this through;
        // without the blocker the loaded bio would go to the autosave as if the user had typed it.
        const QSignalBlocker block(m_bio);
        m_bio->setPlainText(profile.bio().value_or(QString()));
    }
    m_email->setText(profile.email().value_or(QString()));
    m_actions->setEmail(profile.email().value_or(QString()));
    m_birthday->start(profile.birthday(), profile.birthdayPublic().value_or(false));
    if (m_clanPicker)
        m_clanPicker->setInputs(profile.clanServerId(), profile.clanBannerHidden());
    showState();
}

// Sets everything anew from the members and keeps no state of its own, so it can be called after
// any change, in any order. The form counts as editable only when a profile has loaded.
void AccountTab::showState()
{
    const bool editable = !m_loading && !m_loadFailed;
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_failure->setVisible(m_loadFailed);
    m_name->input()->setReadOnly(!editable);
    m_bio->setReadOnly(!editable);
    m_upload->setEnabled(editable && !m_avatarBusy);
    m_remove->setVisible(m_avatarUrl.has_value());
    m_remove->setEnabled(editable && !m_avatarBusy);
    m_generate->setEnabled(editable && !m_avatarBusy);
    m_dropZone->setEnabled(editable && !m_avatarBusy);
    m_heading->setText(user_settings::shownName(m_displayName, m_username));
    m_handle->setText(m_username.isEmpty() ? QString() : user_settings::handleLine(m_username, m_tag));
    const std::optional<QString> me = m_session ? m_session->app().tokens().currentUserId() : std::nullopt;
    m_avatar->setAccount(user_settings::shownName(m_displayName, m_username), me, m_avatarUrl, std::nullopt);
    m_avatarNote->setAvatarUrl(m_avatarUrl);
    const bool offgrid = m_session && m_session->app().offgridMode();
    const bool guest = m_session && m_session->app().tokens().isGuest();
    m_emailLabel->setVisible(!offgrid && !guest);
    m_email->setVisible(!offgrid && !guest);
    m_upgrade->setVisible(guest && !offgrid);
    // Only over a loaded profile: empty pickers must not stand for the stored birthday.
    m_birthday->setVisible(editable && !offgrid);
    if (m_clanPicker)
        m_clanPicker->setVisible(editable && !offgrid);
    m_editUsername->setVisible(editable && !offgrid && !guest);
    m_bioCount->setText(QStringLiteral("%1/%2").arg(m_bio->toPlainText().size()).arg(kBioLimit));
    // While a save is running the row is hidden, so retry is offered only when nothing is under
    // way.
    const bool unsaved = m_autosave->unsaved() && !m_autosave->saving();
    m_unsaved->setVisible(unsaved);
    m_retrySave->setVisible(unsaved);
}

QCoro::Task<> AccountTab::pickAndUploadAvatar()
{
    async::OwnerGuard guard(this);
    auto picking = m_pickFile(this);
    const std::optional<QString> path = co_await std::move(picking);
    if (!guard || !path)
        co_return;
    auto uploading = uploadAvatar(*path);
    co_await std::move(uploading);
}

// The picked file is placed in the editor (with the hat the user wears) and goes up as the editor
// baked it: a 512 px PNG, or a moving picture as a GIF.
QCoro::Task<> AccountTab::uploadAvatar(QString path)
{
    // m_avatarBusy is tested but not set: placeAndUpload() sets it, and would turn away its own
    // caller if it were set already.
    if (!m_session || m_avatarBusy)
        co_return;
    user_settings::PickedFile picked = user_settings::readPickedFile(path);
    if (!picked.errorKey.isEmpty()) {
        status(picked.errorKey, true);
        co_return;
    }
    auto placing = placeAndUpload(std::move(picked.bytes), picked.mimeType, picked.fileName);
    co_await std::move(placing);
}

// Only the first of several files is used. A drop does not pass through the buttons, so the states
// that disable them are tested here again.
QCoro::Task<> AccountTab::dropAvatar(DroppedFiles files)
{
    if (!m_session || m_avatarBusy || m_loading || m_loadFailed || files.isEmpty())
        co_return;
    DroppedFile first = files.takeFirst();
    std::optional<QString> mimeType = first.mimeType;
    // A drop can come with no type or a general one. A file cat.png announced as
    // application/octet-stream fails the image/ test, so its type is looked up from the name
    // instead.
    if (!mimeType || !mimeType->startsWith(QLatin1String("image/")))
        mimeType = user_settings::pictureMimeFor(first.name);
    auto placing = placeAndUpload(std::move(first.bytes), mimeType, first.name);
    co_await std::move(placing);
}

// Common path of picked and dropped pictures: the editor bakes the result, then uploadPicture()
// sends it. m_avatarBusy is set before the editor opens and stays set into the upload, so the exit
// for a picture that was not placed has to clear it itself.
QCoro::Task<> AccountTab::placeAndUpload(QByteArray bytes, std::optional<QString> mimeType, QString fileName)
{
    if (!m_session || m_avatarBusy)
        co_return;
    async::OwnerGuard guard(this);
    m_avatarBusy = true;
    showState();
    QPointer<SessionContext> session = m_session;
    cosmetics::AvatarEditRequest request;
    request.options.hatId = session->rewards().wornHat().read();
    if (const std::optional<QString> me = session->app().tokens().currentUserId())
        request.options.hatTint = session->cosmetics().storedHatTint(*me);
    auto placing = cosmetics::placeAvatar(this, std::move(bytes), std::move(mimeType), std::move(fileName), request);
    const cosmetics::AvatarEditOutcome placed = co_await std::move(placing);
    if (!guard || !m_session)
        co_return;
    // No picture came out of the editor. A notice key means there is something to tell; without
    // one the exit is silent.
    if (!placed.placed()) {
        m_avatarBusy = false;
        showState();
        if (const std::optional<QString> key = placed.noticeKey())
            status(*key, true);
        co_return;
    }
    auto uploading = uploadPicture(placed.result.bytes, placed.result.fileName,
                                   placed.result.mimeType.value_or(QStringLiteral("image/png")));
    const bool set = co_await std::move(uploading);
    // Only now is a notice on the accepted picture shown, as information rather than an error;
    // when the upload failed, uploadPicture() or setAvatar() has reported already.
    if (guard && set && placed.noticeKey())
        status(*placed.noticeKey(), false);
}

// Draws a picture from a seed of the username and the current time in milliseconds: mira at
// 1700000000000 gives mira_1700000000000. The flag is set before drawing, since the drawing is
// waited for as well.
QCoro::Task<> AccountTab::generatePixelAvatar()
{
    if (!m_session || m_avatarBusy || m_loading || m_loadFailed)
        co_return;
    async::OwnerGuard guard(this);
    m_avatarBusy = true;
    showState();
    // A new seed each press, so each press gives a new picture.
    const QString seed = m_username + QLatin1Char('_') + QString::number(m_session->app().clock().nowMs());
    auto drawing = PixelArtGenerator::generateIcon(seed);
    QByteArray png = co_await std::move(drawing);
    if (!guard || !m_session)
        co_return;
    // An empty result means nothing was drawn. uploadPicture() is not reached then, so the flag is
    // cleared here.
    if (png.isEmpty()) {
        m_avatarBusy = false;
        showState();
        status(QStringLiteral("upload_failed"), true);
        co_return;
    }
    auto uploading = uploadPicture(std::move(png), QStringLiteral("pixel_avatar.png"), QStringLiteral("image/png"));
    co_await std::move(uploading);
}

// Expects m_avatarBusy set; clears it whatever happens.
QCoro::Task<bool> AccountTab::uploadPicture(QByteArray bytes, QString fileName, QString mimeType)
{
    // Two steps that must both succeed for true: the upload yields an address, and setAvatar()
    // writes it into the profile.
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    auto uploading = StorageService::uploadCoreImage(session->api(), std::move(bytes), std::move(fileName),
                                                     std::move(mimeType), QStringLiteral("avatar"));
    const UploadResult uploaded = co_await std::move(uploading);
    if (!guard || !m_session)
        co_return false;
    // Without an address there is nothing to write, and the avatar stays as it was. The upload's
    // own error key is preferred to the general one.
    if (!uploaded.url) {
        m_avatarBusy = false;
        showState();
        status(uploaded.error.value_or(QStringLiteral("upload_failed")), true);
        co_return false;
    }
    auto setting = setAvatar(*uploaded.url);
    co_return co_await std::move(setting);
}

QCoro::Task<> AccountTab::removeAvatar()
{
    if (!m_session || m_avatarBusy || m_loading || m_loadFailed)
        co_return;
    m_avatarBusy = true;
    showState();
    auto setting = setAvatar(QString());
    co_await std::move(setting);
}

// Makes `url` (empty: none) the avatar on the server, then forgets every cached copy of the own
// profile so the new picture shows everywhere.
QCoro::Task<bool> AccountTab::setAvatar(std::optional<QString> url)
{
    // The session is used here without a test, so callers must have checked it since their last
    // wait.
    async::OwnerGuard guard(this);
    auto updating = m_session->profiles().updateMyProfile(std::nullopt, url, std::nullopt);
    const std::optional<User> profile = co_await std::move(updating);
    if (!guard || !m_session)
        co_return false;
    m_avatarBusy = false;
    if (!profile) {
        showState();
        status(QString::fromLatin1(user_settings::kServerSaveFailed), true);
        co_return false;
    }
    // The shown picture changes only once the server has accepted it; after a failure the old one
    // is still in place.
    m_avatarUrl = url && !url->isEmpty() ? url : std::nullopt;
    if (const std::optional<QString> me = m_session->app().tokens().currentUserId())
        m_session->profiles().invalidateCache(*me);
    showState();
    tellProfile();
    co_return true;
}

// The dialog is hosted outside the tab and open() returns at once, so it may outlive the tab; the
// callback therefore carries a QPointer. The dialog deletes itself on closing.
void AccountTab::openUsernameDialog()
{
    if (!m_session)
        return;
    QPointer<AccountTab> self(this);
    auto *dialog = new UsernameDialog(
        m_username, [self](QString username) { return changeUsername(self, std::move(username)); },
        overlay::hostFor(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Returns nothing on success and a translation key on failure, which goes back to the dialog. It
// takes the tab as a QPointer rather than being bound to it, so the request can finish after the
// tab is gone.
QCoro::Task<std::optional<QString>> AccountTab::changeUsername(QPointer<AccountTab> self, QString username)
{
    if (!self || !self->m_session)
        co_return QStringLiteral("username_change_failed");
    QPointer<SessionContext> session = self->m_session;
    // caught() keeps a thrown failure as a value, so the reason can be turned into a key instead
    // of ending the coroutine.
    auto changing = caught(session->profiles().changeUsername(std::move(username)));
    const Caught<User> changed = co_await std::move(changing);
    if (!changed.value)
        co_return user_settings::usernameFailureKey(user_settings::usernameErrorOf(changed.error));
    // The name has changed on the server whether or not the tab still exists; only the display
    // needs the tab.
    if (self) {
        self->m_username = changed.value->username();
        self->m_tag = changed.value->tag();
        self->showState();
        self->tellProfile();
        self->status(QStringLiteral("username_changed"), false);
    }
    co_return std::nullopt;
}

void AccountTab::tellProfile()
{
    if (m_onProfileUpdated)
        m_onProfileUpdated(user_settings::shownName(m_displayName, m_username), m_avatarUrl);
}

// Covers the name and bio only; an avatar on its way is tracked by m_avatarBusy.
bool AccountTab::savingProfile() const
{
    return m_autosave->saving();
}

// Takes a translation key, unlike the status() of the actions section, which takes finished text.
// Outside a settings window the message is dropped.
void AccountTab::status(const QString &key, bool isError)
{
    if (SettingsWindow *window = SettingsWindow::of(this))
        window->showStatus(i18n::tr(key), isError);
}

// Holds the fixed texts only; the name, handle and counter come from showState(), and the actions
// section translates itself on the same event.
void AccountTab::retranslate()
{
    m_failureText->setText(i18n::tr(QStringLiteral("settings_profile_load_failed")));
    m_retry->setText(i18n::tr(QStringLiteral("retry")));
    m_upload->setText(i18n::tr(QStringLiteral("settings_upload_avatar")));
    m_remove->setText(i18n::tr(QStringLiteral("settings_remove_avatar")));
    m_generate->setText(i18n::tr(QStringLiteral("settings_generate_pixel")));
    m_dropZone->setLabel(i18n::tr(QStringLiteral("drop_avatar")));
    m_emailLabel->setText(i18n::tr(QStringLiteral("email")));
    m_bioLabel->setText(i18n::tr(QStringLiteral("settings_bio")));
    m_bio->setPlaceholderText(i18n::tr(QStringLiteral("settings_bio_hint")));
    m_unsaved->setText(i18n::tr(QStringLiteral("settings_profile_unsaved")));
    m_editUsername->setText(i18n::tr(QStringLiteral("change_username")));
    m_upgradeTitle->setText(i18n::tr(QStringLiteral("upgrade_account_title")));
    m_upgradeText->setText(i18n::tr(QStringLiteral("upgrade_account_desc")));
    m_upgradeButton->setText(i18n::tr(QStringLiteral("upgrade_account_cta")));
    m_retrySave->setText(i18n::tr(QStringLiteral("retry")));
}

bool AccountTab::eventFilter(QObject *watched, QEvent *event)
{
    // A narrow card has the avatar buttons under the avatar row, a wide one beside the avatar;
    // they go under too where they would not fit beside it. The card is as wide as the page's
    // viewport leaves it (its own width only grows with the buttons beside the avatar).
    if (watched == m_pageViewport && event->type() == QEvent::Resize) {
        const int available = m_pageViewport->width() - kPageEndMargin;
        // Can be measured only while the buttons are beside the avatar. Once they are below, the
        // card's minimum is smaller, and measuring then would send them back up at a width where
        // they do not fit; so the last value is kept.
        if (m_who->indexOf(m_avatarButtons) >= 0) // the width the card needs with them beside
            m_besideWidth = m_dropZone->child()->minimumSizeHint().width();
        // If the card needs 520 with the buttons beside and kNarrowCard is less, 519 available
        // counts as narrow and 520 as wide.
        const bool narrow = available < qMax(kNarrowCard, m_besideWidth);
        QBoxLayout *into = narrow ? static_cast<QBoxLayout *>(m_cardColumn) : m_who;
        QBoxLayout *from = narrow ? m_who : static_cast<QBoxLayout *>(m_cardColumn);
        // Moves only on a real change; a resize that keeps the side leaves the layouts alone. Both
        // layouts belong to the same card, so the buttons keep their parent.
        if (into->indexOf(m_avatarButtons) < 0) {
            from->removeWidget(m_avatarButtons);
            into->addWidget(m_avatarButtons);
        }
    }
    // The event is only watched, so the viewport still gets its resize.
    return QWidget::eventFilter(watched, event);
}

void AccountTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
