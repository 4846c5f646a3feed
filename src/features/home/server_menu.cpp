/*
 * Builds a server's menu, runs the entry the user picks and opens the members and invite dialogs.
 * The menu is drawn at once with no permission bits, then redrawn when the server's bits arrive
 * and after each notification mode switch. A click copies what the action needs, closes the menu
 * and starts the action as a detached coroutine tied to the controller, so the action must not
 * reach back into the menu. Since the window, session or controller can go away during an await,
 * the coroutines hold QPointers and test them again before further use.
 */
#include "features/home/server_menu.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/notification_mode_selector.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/server_menu_rules.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/community/server_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/text/text_cut.h"
#include "features/home/invite_dialog.h"
#include "features/server_settings/open_settings.h"
#include "features/servers/server_profile_dialog.h"
#include "kit/controls/dialogs/overlay_host.h"

namespace home_menu {
namespace {

constexpr int kMenuWidth = 420;        // px
constexpr int kMembersWidth = 420;     // px
constexpr int kMembersMaxHeight = 480; // px
constexpr int kAvatar = 32;            // px
constexpr int kEntryIcon = 20;         // px
const QColor kOwnerGold{0xC9, 0xA6, 0x6B};

constexpr Glyph kWarningGlyph{0xe002};
constexpr Glyph kInfoGlyph{0xe88e};
constexpr Glyph kLinkGlyph{0xe157};
constexpr Glyph kReadGlyph{0xf18b};
constexpr Glyph kDeleteGlyph{0xe872};
constexpr Glyph kLeaveGlyph{0xe879};

QColor destructiveColor()
{
    return AppColors::pick(QColor(0xF4, 0x43, 0x36), QColor(0xB4, 0x23, 0x18));
}

QColor ownerChipText()
{
    return AppColors::pick(QColor(0xE8, 0xC9, 0x8A), QColor(0x6B, 0x4F, 0x14));
}

// Gives an empty string both when there is no session and when the session has no user id, so the
// owner check in the menu runs without a special case.
QString sessionUserId(HomeController &controller)
{
    SessionContext *session = controller.session();
    return session ? session->identity().userId.value_or(QString()) : QString();
}

// The confirmation asked before the last entry runs, naming the server.
home::Confirmation removalQuestion(home::ServerMenuEntry entry, const Server &server)
{
    using E = home::ServerMenuEntry;
    // The stem gives the question its id and two of its text keys: deleteServer yields
    // "delete_server", "delete_server_confirm_title" and "delete_server_confirm_body". The
    // button's key is chosen separately below, because for delete and forget it does not follow
    // the stem. Entries other than those two are worded as leaving.
    const QString stem = entry == E::deleteServer ? QStringLiteral("delete_server")
                         : entry == E::forget     ? QStringLiteral("forget_server")
                                                  : QStringLiteral("leave_server");
    home::Confirmation question;
    question.id = stem;
    question.titleKey = stem + QStringLiteral("_confirm_title");
    question.bodyKey = stem + QStringLiteral("_confirm_body");
    question.args = {{QStringLiteral("name"), server.name()}};
    question.confirmKey = entry == E::deleteServer ? QStringLiteral("delete_server_menu")
                          : entry == E::forget     ? QStringLiteral("offgrid_forget_server")
                                                   : QStringLiteral("leave_server");
    question.destructive = true;
    return question;
}

// The server is taken by value so that it lives in the coroutine while the question is open; a
// reference to the click handler's copy would dangle by then.
QCoro::Task<> confirmAndRemove(QPointer<HomeController> controller, home::ServerMenuEntry entry, Server server)
{
    if (!controller)
        co_return;
    auto asking = controller->view().confirm(removalQuestion(entry, server));
    const bool confirmed = co_await std::move(asking);
    // The controller is tested again because it may have been destroyed while the user was
    // deciding. Declining ends here with nothing changed.
    if (!confirmed || !controller)
        co_return;
    // The second argument is true for a delete alone; forget and leave both pass false.
    controller->removeServerFromList(server.id(), entry == home::ServerMenuEntry::deleteServer);
}

// One step of a mode switch; false when the read state refused it.
QCoro::Task<bool> modeStep(QPointer<SessionContext> session, QString apiUrl, bool muted, bool on)
{
    // A session that has gone counts as a refusal. The test belongs in each step, since the
    // session may disappear while an earlier step is awaited.
    if (!session)
        co_return false;
    ReadStateService &reads = session->readState();
    // Two flags select one of four calls: `muted` names the setting and `on` its new value, so
    // muted = true with on = false calls unmuteServer, and muted = false with on = true calls
    // setServerMentionsOnly.
    auto call = muted ? (on ? reads.muteServer(apiUrl) : reads.unmuteServer(apiUrl))
                      : (on ? reads.setServerMentionsOnly(apiUrl) : reads.unsetServerMentionsOnly(apiUrl));
    const bool done = co_await std::move(call);
    co_return done;
}

// Switches the notification mode of `apiUrl` from the flags as shown, one step after another;
// false when a step was refused.
QCoro::Task<bool> switchMode(QPointer<SessionContext> session, QString apiUrl, NotificationMode to, bool muted,
                             bool mentionsOnly)
{
    struct Step
    {
        bool muted; // the mute flag, else mentions-only
        bool on;
    };
    QList<Step> steps;
    // The flag that conflicts with the target is cleared before the target's own flag is set.
    // Going from muted to mentionsOnly gives {true, false} then {false, true}, which is unmute,
    // then set mentions-only. The target's flag is sent even if it was already on, while `all`
    // with neither flag set gives no steps and so succeeds without a call.
    switch (to) {
    case NotificationMode::muted:
        if (mentionsOnly)
            steps << Step{false, false};
        steps << Step{true, true};
        break;
    case NotificationMode::mentionsOnly:
        if (muted)
            steps << Step{true, false};
        steps << Step{false, true};
        break;
    case NotificationMode::all:
        if (muted)
            steps << Step{true, false};
        if (mentionsOnly)
            steps << Step{false, false};
        break;
    }
    bool ok = true;
    // Steps run strictly in turn, each awaited before the next starts. A refused step does not
    // stop the later ones; it only makes the final result false, so a switch can end up half done
    // and the caller has to read the state again.
    for (const Step &step : steps) {
        auto call = modeStep(session, apiUrl, step.muted, step.on);
        const bool done = co_await std::move(call);
        ok = ok && done;
    }
    co_return ok;
}

// The menu itself, which deletes itself on close. It keeps its own copy of the server and a weak
// pointer to the controller, and rebuild() derives the whole column from these, the permission
// bits and the read state. Code that changes one of those inputs calls rebuild() instead of
// editing single entries.
class ServerMenuDialog : public QDialog
{
public:
    ServerMenuDialog(HomeController &controller, const Server &server, QWidget *parent)
        : QDialog(parent), m_controller(&controller), m_server(server), m_column(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("server_menu"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedWidth(kMenuWidth);
        setWindowTitle(server.name());
        m_column->setContentsMargins(16, 16, 16, 16);
        m_column->setSpacing(4);
        // This first pass runs with permission bits of 0, so the menu has its content before the
        // request for the bits is answered.
        rebuild();
        // The entries follow this server's own bits, never those of the open server.
        QPointer<ServerMenuDialog> self(this);
        // The coroutine lambda captures nothing and gets its values as parameters on purpose:
        // parameters are copied into the coroutine frame, while captures would die with the
        // temporary lambda at the first suspension. The weak `self` covers a menu closed while the
        // bits are loading.
        async::detach(
            this,
            [](QPointer<ServerMenuDialog> self, QPointer<HomeController> controller, Server server) -> QCoro::Task<> {
                if (!controller)
                    co_return;
                auto loading = controller->loadPermissionsOn(server);
                const std::optional<qint64> bits = co_await std::move(loading);
                // If the bits could not be had, the menu stays as first drawn, with permissions at
                // 0.
                if (!self || !bits)
                    co_return;
                self->m_permissions = *bits;
                self->rebuild();
            }(self, m_controller, server),
            "server menu bits");
    }

    qint64 permissions() const { return m_permissions; }

private:
    void rebuild()
    {
        if (!m_controller)
            return;
        HomeController &controller = *m_controller;
        // Empties the column before refilling it. Deleting a layout item does not delete its
        // widget, so the widget is handled apart: hidden now so that old and new entries do not
        // show together, and removed through deleteLater() because a rebuild can run while the
        // mode selector is still emitting its signal. Spacing items have no widget and are just
        // deleted.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const QString apiUrl = m_server.apiUrl();
        const bool owner = home::isServerOwner(m_server, sessionUserId(controller));
        const home::ServerMenuInput input{owner, m_permissions, ServerService::isPendingUrl(apiUrl),
                                          controller.isOffgrid()};
        SessionContext *session = controller.session();
        // Without a session both flags are false, which the selector shows as mode `all`. They are
        // read afresh on each rebuild and serve as the starting point of the next switch.
        m_muted = session && session->readState().isServerMuted(apiUrl);
        m_mentionsOnly = session && session->readState().isServerMentionsOnly(apiUrl);

        auto *title = new KitText(m_server.name(), TextStyleSpec{18, 800}, [] { return AppColors::onSurface(); });
        title->setObjectName(QStringLiteral("server_menu_title"));
        m_column->addWidget(title);
        m_column->addSpacing(8);
        using E = home::ServerMenuEntry;
        // Which entries appear, and in what order, is decided by home::serverMenuEntries; the
        // switch only turns each one into widgets. A new entry kind therefore needs a case here as
        // well as a rule there.
        for (const E entry : home::serverMenuEntries(input)) {
            switch (entry) {
            case E::pendingWarning:
                addWarning();
                break;
            case E::sparks:
                addEntry(QStringLiteral("server_menu_sparks"), i18n::tr(QStringLiteral("sparks_tab")),
                         glyphs::autoAwesome, [](HomeController &c, const Server &s) {
                             return c.onServer(s, [&c, s] { c.view().showServerSparks(s); });
                         });
                break;
            case E::profile:
                // The action captures the menu's parent and not the menu, which is already closing
                // when the action runs. This lambda is a coroutine with a capture, which works
                // because it has no co_await and finishes within the call; if one were added,
                // `parent` and `s` would have to be copied into the frame first. The settings
                // entry follows the same pattern.
                addEntry(QStringLiteral("server_menu_profile"), i18n::tr(QStringLiteral("server_profile")), kInfoGlyph,
                         [parent = QPointer<QWidget>(parentWidget())](HomeController &c, const Server &s) -> QCoro::Task<> {
                             if (parent) {
                                 auto *dialog =
                                     new servers_ui::ServerProfileDialog(c.app(), s, overlay::hostFor(parent));
                                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                                 dialog->setModal(true);
                                 dialog->show();
                             }
                             co_return;
                         });
                break;
            case E::members:
                addEntry(QStringLiteral("server_menu_members"), i18n::tr(QStringLiteral("members")), glyphs::person,
                         [parent = QPointer<QWidget>(parentWidget())](HomeController &c, const Server &s) {
                             // The callback handed to onServer holds a weak pointer and its own
                             // copy of the server, so it depends on neither the controller nor the
                             // click handler still being there when it runs.
                             QPointer<HomeController> weak(&c);
                             return c.onServer(s, [weak, s, parent] {
                                 if (weak)
                                     async::detach(weak.data(), showMembersDialog(weak, s, parent), "members dialog");
                             });
                         });
                break;
            case E::invite:
                // The bits are copied when the entry is built, since the action cannot read them
                // from the closed menu. The rebuild that follows the loading of the bits creates a
                // new entry with the new value.
                addEntry(QStringLiteral("server_menu_invite"), i18n::tr(QStringLiteral("invite_people")), kLinkGlyph,
                         [parent = QPointer<QWidget>(parentWidget()), bits = m_permissions](HomeController &c,
                                                                                            const Server &s) {
                             QPointer<HomeController> weak(&c);
                             return c.onServer(s, [weak, s, parent, bits] {
                                 if (weak)
                                     async::detach(weak.data(), showInviteDialog(weak, s, bits, parent),
                                                   "invite dialog");
                             });
                         });
                break;
            case E::settings:
                // The settings of this server, whichever server the window has open.
                addEntry(QStringLiteral("server_menu_settings"), i18n::tr(QStringLiteral("server_settings")),
                         glyphs::settings,
                         [parent = QPointer<QWidget>(parentWidget())](HomeController &c,
                                                                      const Server &s) -> QCoro::Task<> {
                             if (parent)
                                 server_settings::openFromHome(parent, c, s);
                             co_return;
                         });
                break;
            case E::markRead:
                addEntry(QStringLiteral("server_menu_mark_read"), i18n::tr(QStringLiteral("mark_as_read")), kReadGlyph,
                         [](HomeController &c, const Server &s) -> QCoro::Task<> {
                             // The request is detached on the controller, so the action ends at
                             // once and the request is not tied to the menu.
                             if (SessionContext *session = c.session())
                                 async::detach(&c, session->readState().markServerRead(s.apiUrl()), "mark server read");
                             co_return;
                         });
                break;
            case E::notificationMode:
                addModeSelector();
                break;
            case E::forget:
            case E::deleteServer:
            case E::leave:
                addRemoval(entry);
                break;
            }
        }
        // The width is fixed, so this fits the height to the entries, whose number can change
        // between rebuilds.
        adjustSize();
    }

    using Action = std::function<QCoro::Task<>(HomeController &, const Server &)>;

    // An entry closes the menu, then runs its action.
    void addEntry(const QString &name, const QString &label, Glyph icon, Action action,
                  std::function<QColor()> color = {})
    {
        auto *button = new GlyphButton(label, icon, kEntryIcon, ButtonVariant::text);
        button->setObjectName(name);
        if (color)
            button->setForegroundRole(color);
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        connect(button, &QPushButton::clicked, this, [this, action] {
            // The controller and server are copied to locals before close(), because closing sets
            // off the menu's deletion and the action must not depend on its fields. The task is
            // detached on the controller for the same reason: tied to the menu, it would share the
            // menu's short life.
            QPointer<HomeController> controller = m_controller;
            const Server server = m_server;
            close();
            if (controller)
                async::detach(controller.data(), action(*controller, server), "server menu action");
        });
        m_column->addWidget(button);
    }

    void addWarning()
    {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("server_menu_pending_warning"));
        box->setStyleSheet(QStringLiteral("#server_menu_pending_warning { background: rgba(245, 158, 11, 0.12); "
                                          "border-radius: 8px; }"));
        auto *row = new QHBoxLayout(box);
        row->addWidget(new GlyphView(kWarningGlyph, kEntryIcon, [] { return QColor(0xF5, 0x9E, 0x0B); }), 0,
                       Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(new KitText(i18n::tr(QStringLiteral("pending_server_warning_title")), TextStyleSpec{14, 700},
                                     [] { return AppColors::onSurface(); }));
        texts->addWidget(new KitText(i18n::tr(QStringLiteral("pending_server_warning_body")), TextStyleSpec{13, 400},
                                     [] { return AppColors::textSecondary(); }));
        row->addLayout(texts, 1);
        m_column->addWidget(box);
    }

    void addModeSelector()
    {
        // Mute takes precedence: with both flags set the selector shows muted. Choosing `all` from
        // there clears both flags, as switchMode is given the two flags and not just the mode
        // shown.
        const NotificationMode mode = m_muted          ? NotificationMode::muted
                                      : m_mentionsOnly ? NotificationMode::mentionsOnly
                                                       : NotificationMode::all;
        auto *selector = new NotificationModeSelector(mode);
        selector->setObjectName(QStringLiteral("server_menu_mode"));
        QPointer<ServerMenuDialog> self(this);
        connect(selector, &NotificationModeSelector::modeChosen, this, [self](NotificationMode to) {
            if (!self || !self->m_controller)
                return;
            async::detach(
                self.data(),
                [](QPointer<ServerMenuDialog> self, NotificationMode to) -> QCoro::Task<> {
                    // `self` and the controller are used here without a test because the click
                    // handler has just made it and a QCoro task runs straight away up to its first
                    // suspension. After the co_await below both may be gone, so each is tested
                    // again. A missing session is let through, since the steps then report false
                    // and the failure message appears.
                    QPointer<HomeController> controller = self->m_controller;
                    QPointer<SessionContext> session = controller->session();
                    auto switching =
                        switchMode(session, self->m_server.apiUrl(), to, self->m_muted, self->m_mentionsOnly);
                    const bool ok = co_await std::move(switching);
                    if (!ok && controller)
                        controller->view().showSnack({QStringLiteral("action_failed"), {}});
                    // Redrawn from what the read state holds now (an undone switch shows undone).
                    if (self)
                        self->rebuild();
                }(self, to),
                "server notification mode");
        });
        m_column->addSpacing(8);
        m_column->addWidget(selector, 0, Qt::AlignHCenter);
        m_column->addSpacing(8);
    }

    void addRemoval(home::ServerMenuEntry entry)
    {
        using E = home::ServerMenuEntry;
        // The three removals share one object name, "server_menu_remove", and differ in label;
        // leaving has its own icon, while forget and delete share the other.
        const QString key = entry == E::forget         ? QStringLiteral("offgrid_forget_server")
                            : entry == E::deleteServer ? QStringLiteral("delete_server_menu")
                                                       : QStringLiteral("leave_server");
        addEntry(
            QStringLiteral("server_menu_remove"), i18n::tr(key), entry == E::leave ? kLeaveGlyph : kDeleteGlyph,
            [entry](HomeController &c, const Server &s) {
                // Both arguments are turned into values the coroutine owns, because `c` and `s`
                // are references that need not outlast the click, while the question waits for the
                // user.
                return confirmAndRemove(QPointer<HomeController>(&c), entry, s);
            },
            destructiveColor);
    }

    QPointer<HomeController> m_controller;
    Server m_server;
    QVBoxLayout *m_column;
    // Stays 0 until the server's bits arrive, and for good if they cannot be had.
    qint64 m_permissions = 0;
    // These two flags hold what the read state said at the last rebuild, not a live value.
    bool m_muted = false;
    bool m_mentionsOnly = false;
};

QDialog *makeDialog(QWidget *parent, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    return dialog;
}

// Plain text format makes markup characters in the message appear as typed instead of being
// rendered, and mouse selection lets the user copy it.
QLabel *selectableLine(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// A round letter avatar: gold for the owner, else the primary colour.
class LetterAvatar : public QWidget
{
public:
    // The fill depends on the user id alone, so a changed display name may change the letter but
    // not the colour.
    LetterAvatar(QString letter, const QString &userId, bool owner)
        : m_letter(std::move(letter)), m_fill(avatar::colorForUser(userId)), m_owner(owner)
    {
        setFixedSize(kAvatar, kAvatar);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The person's colour, as everywhere; the owner's circle has a gold ring.
        p.setPen(m_owner ? QPen(kOwnerGold, 2) : Qt::NoPen);
        p.setBrush(m_fill);
        // The inset of 1 px makes room for the owner's ring: a 2 px pen is centred on the outline,
        // so half of it falls outside. In the 32 px widget the circle is 30 px across and the ring
        // reaches exactly to the edge instead of being clipped.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QFont font = p.font();
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(avatar::initialColor());
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    QColor m_fill;
    bool m_owner;
};

// The member's name as the list shows it: display name, else username, else "User".
QString memberName(const Member &member)
{
    if (const std::optional<User> &user = member.profile()) {
        if (user->displayName() && !user->displayName()->isEmpty())
            return *user->displayName();
        if (!user->username().isEmpty())
            return user->username();
    }
    return i18n::tr(QStringLiteral("user"));
}

} // namespace

QDialog *openServerMenu(HomeController &controller, const Server &server, QWidget *parent, bool animate)
{
    auto *menu = new ServerMenuDialog(controller, server, parent);
    Q_UNUSED(animate); // dialogs here open without a transition either way
    // open() makes the menu window-modal and returns at once, so the caller gets the pointer while
    // the menu is still up.
    menu->open();
    return menu;
}

QCoro::Task<> showInviteDialog(QPointer<HomeController> controller, Server server, qint64 permissions,
                               QPointer<QWidget> parent)
{
    // Ends silently when the controller, its session or the parent is missing; the session is
    // dereferenced below, so this test has to come first.
    if (!controller || !controller->session() || !parent)
        co_return;
    InviteDialog::Hooks hooks;
    hooks.launch = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The hook can be called long after this point, so it holds the parent weakly; with the parent
    // or its messenger gone, the text is dropped.
    hooks.toast = [parent](const QString &text) {
        if (ToastMessenger *toasts = parent ? ToastMessenger::of(parent) : nullptr)
            toasts->show({text});
    };
    hooks.offgrid = controller->isOffgrid();
    auto opening =
        InviteDialog::openFor(*controller->session(), std::move(server), permissions, std::move(hooks), parent);
    co_await std::move(opening);
}

QCoro::Task<> showMembersDialog(QPointer<HomeController> controller, Server server, QPointer<QWidget> parent)
{
    if (!controller || !controller->session())
        co_return;
    QPointer<SessionContext> session = controller->session();
    auto loading = session->members().loadMembers(CommunityTarget::of(server));
    const ListLoad<Member> members = co_await std::move(loading);
    // The dialog is created only after the load has ended, so the parent is not needed until here.
    // If it or the controller went away meanwhile, the result is discarded.
    if (!controller || !parent)
        co_return;
    QDialog *dialog = makeDialog(parent, QStringLiteral("members_dialog"),
                                 i18n::tr(QStringLiteral("members")) + QStringLiteral(": ") + server.name());
    dialog->setFixedWidth(kMembersWidth);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("members")) + QStringLiteral(": ") + server.name(),
                                  TextStyleSpec{18, 800}, [] { return AppColors::onSurface(); }));
    // A failure does not end the method: its text goes above the list, and whatever members came
    // with it are still listed. With no items the list is just empty.
    if (members.failure) {
        auto *failure = selectableLine(members.failure->text(), QStringLiteral("members_failure"));
        column->addWidget(failure);
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("members_list"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const Member &member : members.items) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("member_row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        const QString name = memberName(member);
        // The letter comes from the name as shown, so a member without a usable profile gets the
        // initial of the translated "user" text.
        line->addWidget(new LetterAvatar(text::initialOf(name), member.userId(), member.isOwner()));
        auto *label = new KitText(
            name, TextStyleSpec{14, 600}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
        label->setObjectName(QStringLiteral("member_name"));
        line->addWidget(label, 1);
        if (member.isOwner()) {
            auto *chip = new KitText(i18n::tr(QStringLiteral("owner")), TextStyleSpec{12, 700}, ownerChipText);
            chip->setObjectName(QStringLiteral("member_owner_chip"));
            line->addWidget(chip);
        }
        rows->addWidget(row);
    }
    // Takes up the spare height so that a short list keeps its rows together at the top.
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    // Lets the list follow the width of the scroll area, which the eliding names rely on. The
    // height is capped at 480 px below, and a longer list scrolls while the title and the close
    // button stay in place.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setMaximumHeight(kMembersMaxHeight);
    column->addWidget(scroll, 1);
    auto *close = new QPushButton(i18n::tr(QStringLiteral("close")));
    close->setObjectName(QStringLiteral("members_close"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}

} // namespace home_menu
