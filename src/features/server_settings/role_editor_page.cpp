/*
 * Edits one role: name, colour, icon, permissions and, in offgrid mode, the hat of its holders.
 * Name, colour, hat and permission edits go into RoleEditorState, whose saved and saveFailed
 * signals come back here to update the scope's role list and show a status. The icon and the
 * deletion bypass that state and call the role service directly from coroutines. The sync methods
 * repaint the widgets from the state, or for the icon from m_iconUrl and m_uploading, and have to
 * run after those change. Leaving the page, by the back button or by destruction, flushes the
 * state first.
 */
#include "features/server_settings/role_editor_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/server_settings/role_editor_state.h"
#include "core/server_settings/roles_rules.h"
#include "core/server_settings/roles_state.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/role_service.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/storage_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/home/account_pane.h"
#include "features/cosmetics/hat_select_grid.h"
#include "features/server_settings/picture_flow.h"
#include "features/server_settings/role_icon_preview.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kSwatchSize = 32; // px
constexpr int kRoleHatCell = 94;        // px, the widest hat card
// Half of the avatar's side, which makes it round.
constexpr qreal kHatPreviewRadius = 14; // px, a 28 px avatar
} // namespace

// An empty id asks for the "no hat" card, which the grid keeps under nullopt. Outside offgrid mode
// there is no grid and the result is null.
cosmetics::HatSelectCard *RoleEditorPage::hatCard(const QString &hatId) const
{
    return m_hatGrid ? m_hatGrid->card(hatId.isEmpty() ? std::nullopt : std::optional<QString>(hatId)) : nullptr;
}

// The state is created before the widgets because the hat grid, the permission rows and the
// swatches take their first values from it. An empty icon URL is turned into nullopt, so elsewhere
// m_iconUrl having a value means that the role has an icon.
RoleEditorPage::RoleEditorPage(const TabPageContext &ctx, const Role &role, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope), m_toasts(ctx.toasts), m_role(role),
      m_state(
          std::make_unique<RoleEditorState>(ctx.session.roles(), ctx.scope.target(), role, ctx.session.app().timers())),
      m_iconUrl(role.iconUrl() && !role.iconUrl()->isEmpty() ? role.iconUrl() : std::nullopt)
{
    setObjectName(QStringLiteral("role_editor"));
    // Read once: the hat section is either built now or absent for the life of the page, so code
    // using its widgets must allow for null.
    const bool offgrid = m_session.app().offgridMode();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    // Widgets wrapped in kept or keptAs start with empty text and carry a translation key;
    // retranslateKept fills them in at the end of the constructor and again on a language change.
    m_back = keptAs(new GlyphButton(QString(), glyphs::chevronLeft, 20, ButtonVariant::text), QStringLiteral("back"),
                    "tooltip");
    m_back->setObjectName(QStringLiteral("role_editor_back"));
    connect(m_back, &QPushButton::clicked, this, &RoleEditorPage::close);
    top->addWidget(m_back);
    m_title = new QLabel(role.name().isEmpty() ? i18n::tr("role") : role.name(), this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    m_title->setFont(titleFont);
    top->addWidget(m_title, 1);
    outer->addLayout(top);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    column->addWidget(kept(new SettingsFieldLabel(QString()), QStringLiteral("role_name")));
    m_name = new QLineEdit(role.name(), content);
    m_name->setObjectName(QStringLiteral("role_name"));
    m_name->setMaxLength(kRoleNameMaxLength);
    // textEdited fires for the user's typing only, so setting the field from code would not count
    // as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setName(text); });
    column->addWidget(m_name);

    column->addWidget(kept(new SettingsFieldLabel(QString()), QStringLiteral("role_color")));
    auto *swatchGrid = new QGridLayout;
    swatchGrid->setSpacing(8);
    int i = 0;
    for (const QString &color : roleColorSwatches()) {
        auto *b = new QPushButton(content);
        b->setObjectName(QStringLiteral("swatch_") + color.mid(1));
        b->setFixedSize(kSwatchSize, kSwatchSize);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, color] {
            m_state->setColor(color);
            syncSwatches();
        });
        // Keys are upper case because syncSwatches compares them with the upper-cased chosen
        // colour; "#1abc9c" and "#1ABC9C" must match.
        m_swatches.insert(color.toUpper(), b);
        // Ten swatches to a row: the one with index 12 lands in row 1, column 2.
        swatchGrid->addWidget(b, i / 10, i % 10);
        ++i;
    }
    column->addLayout(swatchGrid);

    // The icon: a small picture beside the names of the role's members. The whole section takes
    // a picture dropped or pasted on it.
    auto *iconSection = new QWidget;
    auto *iconColumn = new QVBoxLayout(iconSection);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->addWidget(kept(new SettingsFieldLabel(QString()), QStringLiteral("role_icon")));
    auto *iconRow = new QHBoxLayout;
    m_iconPreview = new RoleIconPreview(m_session.app().ui().imagesPtr(), m_scope.target().baseUrl, iconSection);
    m_iconPreview->setObjectName(QStringLiteral("role_icon_preview"));
    iconRow->addWidget(m_iconPreview);
    auto *hint = new QLabel(i18n::tr("role_icon_hint"), iconSection);
    hint->setWordWrap(true);
    iconRow->addWidget(hint, 1);
    iconColumn->addLayout(iconRow);
    auto *iconButtons = new QHBoxLayout;
    // This button is not among the kept ones, since its text depends on whether there is an icon;
    // syncIcon sets it.
    m_iconChoose = new QPushButton(iconSection);
    m_iconChoose->setObjectName(QStringLiteral("role_icon_choose"));
    setButtonVariant(m_iconChoose, ButtonVariant::outlined);
    connect(m_iconChoose, &QPushButton::clicked, this,
            [this] { async::detach(this, pickIcon(std::nullopt), "role icon"); });
    m_iconRemove = keptAs(new QPushButton, QStringLiteral("role_icon_remove"));
    m_iconRemove->setObjectName(QStringLiteral("role_icon_remove"));
    setButtonVariant(m_iconRemove, ButtonVariant::text);
    connect(m_iconRemove, &QPushButton::clicked, this, [this] {
        // The flag is raised before the request starts, so the icon controls are locked at once.
        // setIcon lowers it when the answer arrives; the empty URL passed to it stands for "no
        // icon".
        m_uploading = true;
        syncIcon();
        async::detach(this, setIcon(QString()), "role icon");
    });
    m_iconBusy = new CustomLoader(16, std::nullopt, iconSection);
    iconButtons->addWidget(m_iconChoose);
    iconButtons->addWidget(m_iconRemove);
    iconButtons->addWidget(m_iconBusy);
    iconButtons->addStretch(1);
    iconColumn->addLayout(iconButtons);
    m_iconZone = new UploadDropZone(iconSection, content);
    m_iconZone->setObjectName(QStringLiteral("role_icon_drop"));
    m_iconZone->setLabel(i18n::tr("drop_to_upload"));
    m_iconZone->setImagesOnly(true);
    m_iconZone->setMultiple(false);
    m_iconZone->setMaxBytes(kPictureReadLimit);
    // The zone takes a single file, hence first(). From here a dropped picture follows the same
    // path as a chosen one, only without the file picker.
    m_iconZone->setOnFiles(
        [this](const DroppedFiles &files) { async::detach(this, pickIcon(files.first()), "dropped role icon"); });
    column->addWidget(m_iconZone);

    // The hat every holder wears, in offgrid mode.
    if (offgrid) {
        column->addWidget(kept(new SettingsSectionTitle(QString()), QStringLiteral("reward_hat_label")));
        cosmetics::HatSelectGrid::Options options;
        options.noHatCard = true;
        options.maxCellWidth = kRoleHatCell;
        // What holders will wear: the role's name on an avatar with the hat, and what it means.
        auto *preview = new QWidget(content);
        preview->setObjectName(QStringLiteral("role_hat_preview"));
        auto *previewRow = new QHBoxLayout(preview);
        previewRow->setContentsMargins(0, 0, 0, 0);
        m_hatAvatar = new UserAvatar(m_session.app().ui().imagesPtr(), UserAvatarSpec{}, preview);
        m_hatAvatar->setObjectName(QStringLiteral("role_hat_avatar"));
        previewRow->addWidget(m_hatAvatar, 0, Qt::AlignTop);
        auto *previewText = new QVBoxLayout;
        m_hatName = new QLabel(preview);
        m_hatName->setObjectName(QStringLiteral("role_hat_name"));
        m_hatName->setTextFormat(Qt::PlainText);
        m_hatDesc = new QLabel(preview);
        m_hatDesc->setObjectName(QStringLiteral("role_hat_desc"));
        m_hatDesc->setTextFormat(Qt::PlainText);
        m_hatDesc->setWordWrap(true);
        previewText->addWidget(m_hatName);
        previewText->addWidget(m_hatDesc);
        previewRow->addLayout(previewText, 1);
        column->addWidget(preview);
        // The callback writes the choice to the state and then reads it back for the grid, so the
        // marked card and the preview both show what the state holds rather than what was clicked.
        m_hatGrid = new cosmetics::HatSelectGrid(
            roleHatIds(), m_state->hatId(),
            [this](std::optional<QString> id) {
                m_state->setHat(id);
                m_hatGrid->setSelected(m_state->hatId());
                syncHatPreview();
            },
            options, content);
        column->addWidget(m_hatGrid);
        // textChanged, unlike textEdited above, also fires when the text is set from code, so the
        // preview follows the field in either case.
        connect(m_name, &QLineEdit::textChanged, this, &RoleEditorPage::syncHatPreview);
        syncHatPreview();
    }

    // The permissions, grouped as the catalogue lists them.
    column->addWidget(kept(new SettingsSectionTitle(QString()), QStringLiteral("permissions")));
    QString group;
    QList<QWidget *> rows;
    // Puts the collected rows into the page under one heading and empties the list. It reads group
    // by reference, so it must run before group takes its next value, or the rows would get the
    // wrong heading.
    const auto flush = [&] {
        if (rows.isEmpty())
            return;
        column->addWidget(
            new SettingsFieldLabel(group == QLatin1String("Pets") ? i18n::tr("pet_perm_section") : group));
        column->addWidget(new SettingsGroup(rows));
        if (group == QLatin1String("Pets"))
            column->addWidget(new QLabel(i18n::tr("pet_perm_free"), content));
        rows.clear();
    };
    // A heading is made wherever the group name changes, so the entries of a group have to be
    // adjacent in the catalogue. With groups A, A, B the first B flushes two rows under A, and the
    // flush after the loop adds B. The very first flush finds no rows and does nothing.
    for (const permissions::PermissionInfo &info : permissions::permissionCatalogue()) {
        // Skipped before the group is compared, so a group with no offered permission leaves no
        // empty heading.
        if (!permissions::permissionOffered(info, m_session.app().mode().value()))
            continue;
        if (info.group != group) {
            flush();
            group = info.group;
        }
        const bool pets = info.group == QLatin1String("Pets");
        // The pet permissions take their names and, for the three bits below, their descriptions
        // from the translations; the others show the catalogue's own text.
        const QString title = pets ? permissions::permissionName(info.bit) : info.label;
        const qint64 bit = info.bit;
        QString description = info.description;
        if (bit == permissions::kPetManage)
            description = i18n::tr(QStringLiteral("pet_perm_manage_desc"));
        else if (bit == permissions::kPetFeed)
            description = i18n::tr(QStringLiteral("pet_perm_feed_desc"));
        else if (bit == permissions::kPetSummon)
            description = i18n::tr(QStringLiteral("pet_perm_summon_desc"));
        auto *toggle =
            new SettingsToggleRow(title, description, (m_state->permissions() & bit) != 0, [this, bit](bool on) {
                m_state->setPermission(bit, on);
                syncToggles();
            });
        toggle->setObjectName(QStringLiteral("permission_%1").arg(bit));
        m_toggles.insert(bit, toggle);
        rows << toggle;
    }
    flush();

    // The default role gets no delete button, so m_delete is only assigned for other roles.
    if (!role.isDefault()) {
        m_delete = keptAs(new QPushButton, QStringLiteral("delete_role"));
        m_delete->setObjectName(QStringLiteral("delete_role"));
        setButtonVariant(m_delete, ButtonVariant::outlined);
        m_delete->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::danger().name()));
        connect(m_delete, &QPushButton::clicked, this,
                [this] { async::detach(this, confirmDelete(), "deleting a role"); });
        column->addWidget(m_delete, 0, Qt::AlignLeft);
    }
    column->addStretch(1);

    connect(m_state.get(), &RoleEditorState::changed, this, &RoleEditorPage::syncToggles);
    // The saved role replaces its old copy in the shared list right away. Roles and members are
    // fetched again only when the state reports that the list is affected, and the fetches are
    // given the scope, not this page, as their context.
    connect(m_state.get(), &RoleEditorState::saved, this, [this](const Role &updated, bool listChanged) {
        m_scope.rolesState().replace(updated);
        if (listChanged) {
            async::detach(&m_scope, m_scope.loadRoles(), "roles after an edit");
            async::detach(&m_scope, m_scope.loadMembers(), "members after an edit");
        }
        status(QStringLiteral("saved"), false);
    });
    connect(m_state.get(), &RoleEditorState::saveFailed, this,
            [this] { status(QStringLiteral("error_prefix"), true); });
    // Last, because the kept widgets, the swatches and the icon controls must all exist before
    // their texts and looks are set.
    retranslateKept(this);
    syncSwatches();
    syncIcon();
}

// Sends on edits the state has not saved yet. m_state is a member, so it still exists while this
// body runs.
RoleEditorPage::~RoleEditorPage()
{
    m_state->flush();
}

// The flush comes before the signal, since a receiver of closed may get rid of the page.
void RoleEditorPage::close()
{
    m_state->flush();
    Q_EMIT closed();
}

void RoleEditorPage::changeEvent(QEvent *event)
{
    // The drop zone's label and the choose button are not kept widgets, so they are translated
    // again by hand.
    if (event->type() == QEvent::LanguageChange && m_name) {
        retranslateKept(this);
        m_iconZone->setLabel(i18n::tr("drop_to_upload"));
        syncIcon();
    }
    QWidget::changeEvent(event);
}

void RoleEditorPage::syncToggles()
{
    // Each key is a permission bit tested against the mask: with permissions 5, the row for bit 4
    // is on and the row for bit 2 is off.
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it)
        it.value()->setValue((m_state->permissions() & it.key()) != 0);
}

// Runs on each name change and each hat choice. Without the offgrid section there is no avatar and
// it returns at once.
void RoleEditorPage::syncHatPreview()
{
    if (!m_hatAvatar)
        return;
    // The name is previewed trimmed: "  Scout " shows as "Scout", and a field of blanks falls back
    // to the "this role" text.
    const QString trimmed = m_name->text().trimmed();
    const QString role = trimmed.isEmpty() ? i18n::tr(QStringLiteral("role_hat_this_role")) : trimmed;
    // A null hat, when the state's id matches none, selects the bare avatar and the "no hat" texts
    // below.
    const cosmetics::Hat *hat = cosmetics::hatById(m_state->hatId());
    UserAvatarSpec spec;
    spec.name = role;
    spec.radius = kHatPreviewRadius;
    spec.hatId = hat ? std::optional<QString>(hat->id) : std::nullopt;
    m_hatAvatar->setSpec(spec);
    m_hatName->setText(hat ? cosmetics::hatDisplayName(*hat) : i18n::tr(QStringLiteral("reward_no_hat")));
    m_hatDesc->setText(i18n::trArgs(hat ? QStringLiteral("role_hat_desc") : QStringLiteral("role_hat_none_desc"),
                                    {{QStringLiteral("role"), role}}));
}

void RoleEditorPage::syncSwatches()
{
    const QString chosen = m_state->color().toUpper();
    // The ring must stand out from the page: white on a background with lightness under 0.5, a
    // near-black otherwise.
    const QColor ring = AppColors::background().lightnessF() < 0.5 ? QColor(Qt::white) : QColor(0xFF1E1F22);
    // Every swatch is restyled, which also takes the ring off the one chosen before. A colour
    // outside the palette matches no key and leaves all of them without a ring.
    for (auto it = m_swatches.cbegin(); it != m_swatches.cend(); ++it)
        it.value()->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border-radius: %2px; border: %3; }")
                .arg(it.key())
                .arg(kSwatchSize / 2)
                .arg(it.key() == chosen ? QStringLiteral("3px solid ") + ring.name() : QStringLiteral("none")));
}

// Derives the whole icon section from m_iconUrl and m_uploading; call it after changing either.
// During an upload the buttons and the drop zone are disabled, which keeps a second one from being
// started there.
void RoleEditorPage::syncIcon()
{
    m_iconPreview->setIcon(m_iconUrl);
    m_iconChoose->setText(i18n::tr(m_iconUrl ? "role_icon_change" : "role_icon_choose"));
    m_iconRemove->setVisible(m_iconUrl.has_value());
    m_iconChoose->setEnabled(!m_uploading);
    m_iconRemove->setEnabled(!m_uploading);
    m_iconBusy->setVisible(m_uploading);
    m_iconZone->setEnabled(!m_uploading);
}

// Picks a picture unless one was dropped, has it framed in the square editor, uploads it and hands
// the URL to setIcon. Each wait may outlive the page, so self is tested after every one before
// members are used.
QCoro::Task<> RoleEditorPage::pickIcon(std::optional<DroppedFile> dropped)
{
    QPointer<RoleEditorPage> self(this);
    std::optional<DroppedFile> file = std::move(dropped);
    if (!file) {
        auto picking = pickPicture(m_session.app(), this);
        file = co_await std::move(picking);
    }
    // m_uploading is tested after the picker closes, as another upload or a removal may have begun
    // while it was open. A cancelled pick and an empty file end here silently.
    if (!self || !file || file->bytes.isEmpty() || m_uploading)
        co_return;
    cosmetics::AvatarEditRequest request;
    request.shape = cosmetics::AvatarShape::square;
    request.options.title = i18n::tr("role_icon");
    request.options.animationNeedsPass = false;
    auto placing = cosmetics::placeAvatar(this, file->bytes, pictureMime(*file), file->name, request);
    const cosmetics::AvatarEditOutcome placed = co_await std::move(placing);
    // An editor closed without a result may carry a notice, which is shown; without one nothing is
    // said.
    if (!self || !placed.placed()) {
        if (self && placed.noticeKey())
            showStatus(m_toasts, i18n::tr(*placed.noticeKey()), true);
        co_return;
    }
    // From here the section stays locked through both requests. A failed upload unlocks it below;
    // otherwise setIcon does.
    m_uploading = true;
    syncIcon();
    auto uploading = StorageService::uploadCommunityImage(
        m_session.api(), m_scope.target(), placed.result.bytes, placed.result.fileName,
        placed.result.mimeType.value_or(QStringLiteral("image/png")), QStringLiteral("role_icon"));
    const CommunityUploadResult result = co_await std::move(uploading);
    if (!self)
        co_return;
    // Without a URL the role has not been touched, so the old icon stays in the preview. The
    // server's own message is preferred to the general one.
    if (!result.url) {
        m_uploading = false;
        syncIcon();
        Q_EMIT statusShown(result.error.value_or(i18n::tr("error_prefix")), true);
        showStatus(m_toasts, result.error.value_or(i18n::tr("error_prefix")), true);
        co_return;
    }
    auto setting = setIcon(*result.url);
    co_await std::move(setting);
}

// Stores the URL as the role's icon, or removes the icon when the URL is empty. Both callers raise
// m_uploading first and rely on this method to lower it, whatever the answer.
QCoro::Task<> RoleEditorPage::setIcon(QString url)
{
    QPointer<RoleEditorPage> self(this);
    auto setting = m_session.roles().setRoleIcon(m_scope.target(), m_role.id(), url);
    const RoleIconResult result = co_await std::move(setting);
    if (!self)
        co_return;
    m_uploading = false;
    if (result.role) {
        // The icon is taken from the role the server returns, not from the URL sent, and an empty
        // one again becomes nullopt. On failure m_iconUrl is left alone, so syncIcon shows the
        // previous icon.
        const std::optional<QString> icon = result.role->iconUrl();
        m_iconUrl = icon && !icon->isEmpty() ? icon : std::nullopt;
        async::detach(&m_scope, m_scope.loadRoles(), "roles after an icon");
        status(QStringLiteral("saved"), false);
    } else {
        const QString text = result.error.value_or(i18n::tr("error_prefix"));
        Q_EMIT statusShown(text, true);
        showStatus(m_toasts, text, true);
    }
    syncIcon();
}

// Nothing is sent until the user confirms. After a refusal the page stays open with an error;
// deleted is emitted only on success.
QCoro::Task<> RoleEditorPage::confirmDelete()
{
    QPointer<RoleEditorPage> self(this);
    auto asking =
        DangerConfirmDialog::ask(this, i18n::tr("delete_role"), i18n::tr("delete_role_confirm"), i18n::tr("delete"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    auto deleting = m_session.roles().deleteRole(m_scope.target(), m_role.id());
    const bool ok = co_await std::move(deleting);
    if (!self)
        co_return;
    if (!ok) {
        status(QStringLiteral("error_prefix"), true);
        co_return;
    }
    // Members are loaded again too, since they may have held the role. Both loads are handed to
    // the scope because a receiver of deleted may close this page.
    async::detach(&m_scope, m_scope.loadRoles(), "roles after a delete");
    async::detach(&m_scope, m_scope.loadMembers(), "members after a delete");
    Q_EMIT deleted();
}

// Reports a translated key in two ways, by the signal for whoever hosts the page and by a toast.
// Messages from the server are not keys, so the icon methods do both steps themselves.
void RoleEditorPage::status(const QString &key, bool error)
{
    Q_EMIT statusShown(i18n::tr(key), error);
    showStatus(m_toasts, i18n::tr(key), error);
}

} // namespace server_settings
