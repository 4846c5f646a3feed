/*
 * Makes the page that belongs to a tab id and gives the pages shared helpers for status toasts and
 * translated texts. makeTabPage() passes the whole context to the dialog's own pages and picks out
 * single parts for those of other features. The dialog later speaks to the pet settings page
 * through notePetFocus() and holdsUnsavedEdits(), which accept any page and act on that one alone.
 * kept() stores a translation key on the widget itself, and retranslateKept() finds the keys again
 * by walking the widget tree, so no list of texts has to be maintained.
 */
#include "features/server_settings/tab_pages.h"
#include "features/emoji/emoji_picker_dialog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_tabs.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/emoji/emoji_screens.h"
#include "features/pets/pet_reports_tab.h"
#include "features/pets/screens/pet_settings_tab.h"
#include "features/server_settings/audit_log_page.h"
#include "features/server_settings/bans_page.h"
#include "features/server_settings/bots_page.h"
#include "features/server_settings/general_tab.h"
#include "features/server_settings/invites_page.h"
#include "features/server_settings/members_page.h"
#include "features/server_settings/moderation_page.h"
#include "features/server_settings/notifications_tab.h"
#include "features/server_settings/profile_page.h"
#include "features/server_settings/roles_page.h"
#include "features/server_settings/welcome_page.h"
#include "features/soundboard/soundboard_settings_tab.h"
#include "features/stickers/sticker_manager.h"
#include "features/wallet/server_wallet_tab.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace server_settings {

namespace {
constexpr std::chrono::milliseconds kStatusTime{2000};
// A failure stays up a second longer than a success.
constexpr std::chrono::milliseconds kFailureTime{3000};
} // namespace

QWidget *makeTabPage(int tabId, const TabPageContext &context, QWidget *parent)
{
    using namespace permissions;
    // Each call makes a new page; remembering it is up to the caller. A case that breaks instead
    // of returning ends at the empty page below, so the result is never null and the dialog can
    // put it into its stack unchecked.
    switch (tabId) {
    case kGeneralTab:
        return new GeneralTab(context, parent);
    case kNotificationsTab:
        return new NotificationsTab(context, parent);
    case kModerationTab:
        return new ModerationPage(context, parent);
    case kInvitesTab:
        return new InvitesPage(context, parent);
    case kRolesTab:
        return new RolesPage(context, parent);
    case kAuditLogTab:
        return new AuditLogPage(context, parent);
    case kMembersTab:
        return new MembersPage(context, parent);
    case kBansTab:
        return new BansPage(context, parent);
    case kBotsTab:
        return new BotsPage(context, parent);
    case kWelcomeTab:
        return new WelcomePage(context, parent);
    case kProfileTab:
        return new ProfilePage(context, parent);
    case kEmojisTab: {
        // One of the three bits is enough: a member with only kManageServer gets a non-zero result
        // and may manage, one with none of them gets 0 and may not.
        const bool manage = (context.scope.permissions() & (kAdministrator | kManageServer | kManageEmojiPolicy)) != 0;
        auto *page = new ServerEmojisScreen(context.session, context.scope.target(), manage, parent);
        page->setObjectName(QStringLiteral("server_settings_emojis"));
        return page;
    }
    case kSparksTab:
        // The Sparks page takes the record by reference, so a context without one cannot have it
        // and falls through to the empty page.
        if (context.server)
            return wallet::makeServerSparksPage(context.session, *context.server, parent);
        break;
    case kSoundboardTab: {
        soundboard::SoundboardService &board = context.session.soundboard();
        const CommunityTarget &target = context.scope.target();
        // The board is the session's and not tied to this server, so it is told which base URL
        // goes with this server id before the tab that works with it is made.
        board.rememberApiUrl(target.serverId, context.session.api().baseUrlOf(target));
        auto *tab = new soundboard_view::SoundboardSettingsTab(
            board, target.serverId, context.server ? context.server->name() : QString(), parent);
        // The picker opens on a later tap, when the session may have ended; the QPointer then
        // reads as null instead of dangling.
        tab->setEmojiPicker([session = QPointer<SessionContext>(&context.session)](QWidget *from) {
            return CustomEmojiPickerDialog::pickStandard(from, session, true);
        });
        return tab;
    }
    case kPetReportsTab: {
        constexpr int kCompactBelow = 600; // px of window width
        const bool compact = parent && parent->window() && parent->window()->width() < kCompactBelow;
        return new pets_ui::PetReportsTab(context.session, context.scope.target().serverId, compact, parent);
    }
    case kPetSettingsTab: {
        const qint64 bits = context.scope.permissions();
        // Stays empty, meaning no way to the roles, in three cases: the user has neither bit, the
        // context has no opener, or the opener itself returns an empty function because the roles
        // tab is not offered.
        std::function<void()> openRoles;
        if ((bits & (kAdministrator | kManageRoles)) != 0 && context.tabOpener)
            openRoles = context.tabOpener(kRolesTab);
        auto *page = new pets_ui::PetSettingsTab(context.session, context.scope, context.scope.target().serverId,
                                                 context.server ? context.server->name() : QString(),
                                                 std::move(openRoles), parent);
        // The narrow rule and the header slot are optional in the context. Each is handed on only
        // when set, so the page is never given an empty function to call.
        if (context.narrow)
            page->setNarrowRule(context.narrow);
        if (context.headerAction)
            page->setHeaderSlot(context.headerAction);
        return page;
    }
    case kStickersTab: {
        auto *page = new StickerManager(StickerManagerApi::forSession(context.session, context.scope.target()), parent);
        page->setObjectName(QStringLiteral("server_settings_stickers"));
        return page;
    }
    default:
        break;
    }
    // An id no tab has, or the Sparks tab without the server's record.
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("server_settings_empty"));
    return empty;
}

void notePetFocus(QWidget *page, const QString &focus, int serial)
{
    // Also covers a null page, for which the cast gives null.
    auto *tab = qobject_cast<pets_ui::PetSettingsTab *>(page);
    if (!tab)
        return;
    // Remains without a value when the focus is empty or matches none of the five names, so an
    // unknown section asks for none instead of a wrong one.
    std::optional<PetSettingsFocus> section;
    for (PetSettingsFocus f : {PetSettingsFocus::personality, PetSettingsFocus::sleep, PetSettingsFocus::diary,
                               PetSettingsFocus::visits, PetSettingsFocus::coat})
        if (!focus.isEmpty() && petSettingsFocusName(f) == focus)
            section = f;
    // Called even without a section, and again with the same serial whenever the tab is shown; the
    // serial is what tells the page whether the request is new.
    tab->setFocusRequest(section, serial);
}

// False for every other kind of page and for null, so those never hold up the closing of the
// dialog. The dialog asks it of each page built so far, not just of the one showing.
bool holdsUnsavedEdits(QWidget *page)
{
    auto *tab = qobject_cast<pets_ui::PetSettingsTab *>(page);
    return tab && tab->hasUnsavedEdits();
}

void showStatus(DialogToastHost &host, const QString &text, bool error)
{
    ToastMessenger *messenger = ToastMessenger::of(&host);
    if (!messenger)
        return;
    // Removes what is showing first, so the new status appears at once and does not wait behind an
    // older one.
    messenger->clear();
    Toast toast{text, error ? kFailureTime : kStatusTime};
    toast.tone = error ? ToastTone::failure : ToastTone::success;
    messenger->show(std::move(toast));
}

namespace {
// Puts a text where the role belongs on this kind of widget. A pair that does not fit, such as a
// subtitle on a button or an unknown role, is passed over silently, so a mistyped role shows up
// only as a missing text.
void applyKept(QWidget *widget, const QByteArray &role, const QString &text)
{
    if (role == "text") {
        if (auto *kit = qobject_cast<KitText *>(widget))
            kit->setText(text);
        else if (auto *row = qobject_cast<SettingsRow *>(widget))
            row->setTitle(text);
        else if (auto *title = qobject_cast<SettingsSectionTitle *>(widget))
            title->setTitle(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->setText(text);
    } else if (role == "subtitle") {
        if (auto *row = qobject_cast<SettingsRow *>(widget))
            row->setSubtitle(text);
    } else if (role == "placeholder") {
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            line->setPlaceholderText(text);
        else if (auto *area = qobject_cast<QPlainTextEdit *>(widget))
            area->setPlaceholderText(text);
    } else if (role == "tooltip") {
        // Tooltip and accessible name exist on every QWidget, so these two roles need no cast.
        widget->setToolTip(text);
    } else if (role == "accessible") {
        widget->setAccessibleName(text);
    }
}
// Marks the dynamic properties that hold translation keys. The role follows directly after it, and
// retranslateKept() cuts the prefix off to get the role back, so both sides must use this
// constant.
constexpr char kKeptPrefix[] = "vebrinKept_";
} // namespace

// The key is stored per role, so one widget can keep, say, a text and a tooltip side by side,
// while a second call for the same role replaces the first key. It disappears with the widget and
// needs no clean-up. The widget must not be null.
QWidget *kept(QWidget *widget, const QString &key, const char *role)
{
    widget->setProperty((QByteArray(kKeptPrefix) + role).constData(), key);
    applyKept(widget, role, i18n::tr(key));
    return widget;
}

// Sets the text from the stored key, so anything written over a kept text by other means is lost
// here. To change such a text for good, call kept() again with another key.
void retranslateKept(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() returns descendants at every depth but not the root, which may have kept
    // texts of its own.
    widgets.prepend(root);
    // The role is what remains of a property name after the prefix. sizeof counts the closing null
    // character, hence the minus one: the prefix has 11 characters, sizeof gives 12, and the role
    // starts at index 11.
    for (QWidget *widget : std::as_const(widgets))
        for (const QByteArray &name : widget->dynamicPropertyNames())
            if (name.startsWith(kKeptPrefix))
                applyKept(widget, name.mid(int(sizeof(kKeptPrefix)) - 1), i18n::tr(widget->property(name).toString()));
}

} // namespace server_settings
