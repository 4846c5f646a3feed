// The channel list's menus (channel, thread, category, server options) and the actions behind
// their entries. Every entry that changes the server's channels ends in a full reload when the
// server took it, or in "action_failed" when it did not; a result that arrives after the list
// went away, or after it moved on to another server, changes nothing.
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include "kit/controls/settings/notification_mode_selector.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/channel_list/channel_list_state.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/channel_service.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/utils/permissions/permissions.h"
#include "features/channel_list/channel_dialogs.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/channel_permissions_dialog.h"
#include "features/discord_bridge/discord_flows.h"

using channel_rows::Row;
using channel_rows::RowKind;

namespace {

// The translation key a refused change is reported with. It goes either straight to `say` or, as
// the second argument, to `runAction`.
const QString kFailed = QStringLiteral("action_failed");

// The translation key doubles as the entry's object name, so it stays the same when the interface
// language changes and only the shown text differs.
QAction *addEntry(QMenu *menu, const char *key)
{
    QAction *a = menu->addAction(i18n::tr(QLatin1String(key)));
    a->setObjectName(QLatin1String(key));
    return a;
}

// Muted is tested first, so a channel that carries both flags counts as muted. With neither flag
// it is `all`; there is no flag for `all` itself, so switching to that mode means switching the
// other two off.
NotificationMode modeOf(ReadStateService &readState, const QString &serverKey, const QString &channelId)
{
    if (readState.isChannelMutedForServer(serverKey, channelId))
        return NotificationMode::muted;
    if (readState.isChannelMentionsOnlyForServer(serverKey, channelId))
        return NotificationMode::mentionsOnly;
    return NotificationMode::all;
}

// The steps from one notification mode to another, each awaited before the next; muted and
// mentions-only are never both asked for. False as soon as one step is refused.
QCoro::Task<bool> switchMode(QPointer<SessionContext> session, QString serverKey, QString channelId,
                             NotificationMode from, NotificationMode to)
{
    if (!session)
        co_return false;
    enum class Flag { muted, mentionsOnly };
    // The list is planned in full before the first request, with switching off ahead of switching
    // on. From mentions-only to muted it holds {mentionsOnly, false}, then {muted, true}; from
    // muted to all just {muted, false}. Equal modes give an empty list, and the result is then
    // true without a request.
    std::vector<std::pair<Flag, bool>> steps;
    if (from == NotificationMode::mentionsOnly && to != NotificationMode::mentionsOnly)
        steps.push_back({Flag::mentionsOnly, false});
    if (from == NotificationMode::muted && to != NotificationMode::muted)
        steps.push_back({Flag::muted, false});
    if (to == NotificationMode::muted && from != NotificationMode::muted)
        steps.push_back({Flag::muted, true});
    if (to == NotificationMode::mentionsOnly && from != NotificationMode::mentionsOnly)
        steps.push_back({Flag::mentionsOnly, true});
    for (const auto &[flag, on] : steps) {
        // The session may have gone while the previous step was awaited, so the pointer is tested
        // again on each turn before `readState()` is reached through it. Steps that already
        // succeeded are not undone when a later one fails; the caller reads the flags again to see
        // where the channel ended up.
        if (!session)
            co_return false;
        ReadStateService &rs = session->readState();
        auto step = flag == Flag::muted ? (on ? rs.muteChannelForServer(serverKey, channelId)
                                              : rs.unmuteChannelForServer(serverKey, channelId))
                                        : (on ? rs.setChannelMentionsOnlyForServer(serverKey, channelId)
                                              : rs.unsetChannelMentionsOnlyForServer(serverKey, channelId));
        const bool ok = co_await std::move(step);
        if (!ok)
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> markUnreadTask(QPointer<SessionContext> session, QString serverKey, QString channelId)
{
    // Without a session this answers true, unlike `switchMode`, so a false comes only from the
    // service itself and stands for its own reply to the request.
    if (!session)
        co_return true;
    auto asking = session->readState().markUnreadForServer(serverKey, channelId);
    const bool ok = co_await std::move(asking);
    co_return ok;
}

// The name of the bridge partner of a channel: none when the bridge is not available, "" when
// the channel has no partner or the status could not be read.
QCoro::Task<std::optional<QString>> bridgePartnerOf(QPointer<SessionContext> session, QString serverId,
                                                    QString channelId)
{
    if (!session)
        co_return std::nullopt;
    // Two questions one after the other: whether the bridge is available, and only then which
    // channels of the server are paired. The session is tested again between them because it is
    // used once more after the first await.
    auto asking = session->discordBridge().available();
    const bool available = co_await std::move(asking);
    if (!available || !session)
        co_return std::nullopt;
    auto reading = session->discordBridge().status(serverId);
    const std::optional<discord::LinkStatus> status = co_await std::move(reading);
    QString partner;
    // An unreadable status skips the search and leaves `partner` empty, which callers take as
    // unpaired. The loop doesn't stop at a match, so if the channel were listed twice the later
    // name would be the one returned.
    if (status)
        for (const auto &[id, name] : status->pairs)
            if (id == channelId)
                partner = name;
    co_return partner;
}

} // namespace

void ChannelListView::reload()
{
    // The load is handed over and not awaited here, so code after a call to `reload()` must not
    // count on `m_state` already holding the new channels.
    async::detach(this, m_state.load(), "channel list reload");
}

std::optional<Category> ChannelListView::categoryById(const QString &id) const
{
    // A linear search that hands back a copy, so the result stays usable in menu entries and
    // dialogs after a reload has replaced the list it came from. An unknown id gives none.
    for (const Category &c : m_state.categories())
        if (c.id() == id)
            return c;
    return std::nullopt;
}

bool ChannelListView::isOwner() const
{
    if (!m_session)
        return false;
    // A missing or empty user id is never the owner. Without the empty test, an unknown user would
    // match a server whose owner id is empty too.
    const std::optional<QString> me = m_session->identity().userId;
    return me && !me->isEmpty() && *me == m_state.params().ownerId;
}

// ---- channel and thread menus ----------------------------------------------------------------------

void ChannelListView::addNotificationEntries(QMenu *menu, const QString &channelId)
{
    // The session is used here without a test, so callers must have made sure there is one, as
    // both menu builders do. The slots connected below run later and test it for themselves.
    ReadStateService &readState = m_session->readState();
    // The server the menu was opened on, whatever the list shows when a step ends.
    const QString key = m_state.serverKey();
    // `setDefaultWidget` below gives the selector to this action, and the action belongs to the
    // menu, so the selector goes when the menu does. That is why it is made without a parent, and
    // why the slot holds it through a `QPointer`: a mode switch can still be running after the
    // menu has gone.
    auto *selectorAction = new QWidgetAction(menu);
    selectorAction->setObjectName(QStringLiteral("notification_mode"));
    QPointer<ChannelListView> self(this);
    auto *selector = new NotificationModeSelector(modeOf(readState, key, channelId), {});
    selector->setObjectName(QStringLiteral("notification_mode"));
    selector->setContentsMargins(8, 4, 8, 4);
    QPointer<NotificationModeSelector> shown(selector);
    connect(selector, &NotificationModeSelector::modeChosen, this, [self, key, channelId, shown](NotificationMode to) {
        if (!self || !self->m_session)
            return;
        // The starting mode is read when the user chooses, not when the menu was built, so a
        // second choice in the same open menu starts from what the first one left. If the service
        // already has the chosen mode, nothing is sent.
        const NotificationMode from = modeOf(self->m_session->readState(), key, channelId);
        if (from == to)
            return;
        // The choice is shown at once, before the service has answered; the coroutine below sets
        // the selector again from the real flags when the steps have ended.
        if (shown)
            shown->setMode(to);
        QPointer<SessionContext> session = self->m_session;
        // The selector follows the service's flags once the steps ended (restored on a refusal).
        auto steps = [](QPointer<ChannelListView> view, QPointer<SessionContext> s, QString server, QString id,
                        NotificationMode a, NotificationMode b,
                        QPointer<NotificationModeSelector> sel) -> QCoro::Task<bool> {
            auto run = switchMode(s, server, id, a, b);
            const bool ok = co_await std::move(run);
            // Runs after success and after refusal alike. If the step that mutes is refused on the
            // way from mentions-only, the first step has already cleared the old flag, so the
            // selector goes to `all` and not back to the mode it started from.
            if (sel && s)
                sel->setMode(modeOf(s->readState(), server, id));
            if (view)
                view->refreshCounts();
            co_return ok;
        };
        self->runAction(steps(self, session, key, channelId, from, to, shown), kFailed);
    });
    selectorAction->setDefaultWidget(selector);
    menu->addAction(selectorAction);

    // A channel the service has no counts for is treated as a default `ChannelUnread`. The counts
    // are read once, while the menu is built, and decide which of the two entries it gets: no
    // unread messages but 2 mentions still gives "mark_as_read".
    const ChannelUnread counts = readState.channel(key, channelId).value_or(ChannelUnread{});
    if (counts.unreadCount > 0 || counts.mentionCount > 0) {
        connect(addEntry(menu, "mark_as_read"), &QAction::triggered, this, [self, key, channelId] {
            if (!self || !self->m_session)
                return;
            // Both calls are needed because the entry is offered for either count: one marks the
            // messages read, the other clears the mentions.
            self->m_session->readState().markReadForServer(key, channelId, std::nullopt, true);
            self->m_session->readState().clearMentionsForServer(key, channelId);
        });
    } else {
        connect(addEntry(menu, "mark_as_unread"), &QAction::triggered, this, [self, key, channelId] {
            if (self)
                self->runAction(markUnreadTask(self->m_session, key, channelId), QStringLiteral("mark_unread_nothing"));
        });
    }
}

// Adds the bridge entry once the lookup has answered, which may be after the menu was shown, so
// this returns with the menu perhaps still lacking it. The menu and the anchor are held through
// `QPointer` because either can be gone by then. `before` may be null.
void ChannelListView::addBridgeEntry(QMenu *menu, QAction *before, const Channel &channel)
{
    QPointer<ChannelListView> self(this);
    QPointer<QMenu> open(menu);
    QPointer<QAction> anchor(before);
    const QString serverId = m_state.params().serverId;
    auto place = [](QPointer<ChannelListView> view, QPointer<QMenu> shown, QPointer<QAction> at, Channel c,
                    QString server) -> QCoro::Task<> {
        if (!view)
            co_return;
        auto lookup = bridgePartnerOf(view->m_session, server, c.id());
        const std::optional<QString> partner = co_await std::move(lookup);
        // No partner value means the bridge is not available, and the menu then gets no entry at
        // all. An empty one means the channel is unpaired and gets "discord_bridge_title"; a name
        // gives "discord_unpair".
        if (!view || !shown || !partner)
            co_return;
        const bool paired = !partner->isEmpty();
        auto *action = new QAction(
            i18n::tr(paired ? QStringLiteral("discord_unpair") : QStringLiteral("discord_bridge_title")), shown);
        action->setObjectName(paired ? QStringLiteral("discord_unpair") : QStringLiteral("discord_bridge_title"));
        // With a null anchor Qt appends the action. So the entry stands above "edit_name" for
        // those who can manage channels, and at the end of the menu for others.
        shown->insertAction(at, action);
        // The slot copies the channel, the server id and `paired`, because the coroutine that made
        // them has ended by the time the entry is pressed. `paired` is the state at lookup,
        // matching the label the user sees.
        QObject::connect(action, &QAction::triggered, view, [view, c, server, paired] {
            if (!view || !view->m_session)
                return;
            if (!paired) {
                async::detach(view,
                              discord::startDiscordChannelBridge(view.data(),
                                                                 discord::FlowDeps::forSession(*view->m_session),
                                                                 view->m_server.apiUrl(), c.id(), c.name(), server),
                              "channel bridge");
                return;
            }
            // As with the mode steps, this coroutine takes parameters instead of captures, so that
            // they outlive the slot. The channel's name travels along for the message, which is
            // made only after the server has answered.
            auto unpair = [](QPointer<ChannelListView> v, QString serverId, Channel ch) -> QCoro::Task<> {
                if (!v || !v->m_session)
                    co_return;
                auto asking = v->m_session->discordBridge().unpair(serverId, ch.id());
                const bool removed = co_await std::move(asking);
                if (!v)
                    co_return;
                if (removed)
                    v->say(
                        QStringLiteral("discord_unpair_done"),
                        i18n::trArgs(QStringLiteral("discord_unpair_done"), {{QStringLiteral("channel"), ch.name()}}));
                else
                    v->say(kFailed);
            };
            async::detach(view, unpair(view, server, c), "channel unpair");
        });
    };
    async::detach(this, place(self, open, anchor, channel, serverId), "channel bridge lookup");
}

void ChannelListView::showChannelMenu(const Row &row, const QPoint &globalPos)
{
    if (!m_session)
        return;
    // The row only supplies an id; the channel itself is looked up now, and a row whose channel
    // has since gone opens no menu. The entries keep a copy of the channel, so they act on it as
    // it was when the menu opened.
    const std::optional<Channel> found = channelById(row.id);
    if (!found)
        return;
    const Channel channel = *found;
    QMenu *menu = newMenu(QStringLiteral("channel-menu"));
    menu->setTitle(channel.name());
    const QString type = channel.type();
    const bool isText = type == QLatin1String("text");
    const bool isVoice = type == QLatin1String("voice");
    const bool isThread = channel.parentChannelId().has_value();
    const qint64 bits = m_state.permissions();
    const bool manage = m_state.canManageChannels();
    // The bridge needs the administrator or manage-server bit, tested apart from `manage`. A user
    // may therefore get the bridge entry without the channel management entries, or the reverse.
    const bool bridge = isText && !isThread && (bits & (permissions::kAdministrator | permissions::kManageServer));
    QPointer<ChannelListView> self(this);

    if (isText || isVoice)
        addNotificationEntries(menu, channel.id());
    if (isVoice) {
        // Each hook is tested twice: here, so that no entry appears that could do nothing, and
        // again in the slot, because the hook is read from the view at the moment the entry is
        // pressed.
        if (m_hooks.openVoiceChat)
            connect(addEntry(menu, "voice_open_chat"), &QAction::triggered, this, [self, channel] {
                if (self && self->m_hooks.openVoiceChat)
                    self->m_hooks.openVoiceChat(channel);
            });
        if (m_hooks.inviteToVoice)
            connect(addEntry(menu, "people_invite_voice"), &QAction::triggered, this, [self, channel] {
                if (self && self->m_hooks.inviteToVoice)
                    self->m_hooks.inviteToVoice(channel);
            });
    }
    if (isText && !isThread)
        connect(addEntry(menu, "create_thread"), &QAction::triggered, this, [self, channel] {
            if (self)
                self->createThread(channel);
        });
    // Remembers the first management entry as the place for the bridge entry. It stays null when
    // the user can't manage channels.
    QAction *manageStart = nullptr;
    if (manage) {
        manageStart = addEntry(menu, "edit_name");
        connect(manageStart, &QAction::triggered, this, [self, channel] {
            if (self)
                self->editChannel(channel);
        });
        connect(addEntry(menu, "permissions"), &QAction::triggered, this, [self, channel] {
            if (self)
                self->openPermissions(channel);
        });
        // Siblings: the channels of the same category (none counts as one), in list order.
        QStringList siblings;
        for (const Channel &c : m_state.channels())
            if (c.categoryId().value_or(QString()) == channel.categoryId().value_or(QString()))
                siblings << c.id();
        // The position counts within the category, not within the whole list. With siblings a, b,
        // c the channel b is at 1, so "move_up" passes 0 and "move_down" passes 2; a gets no
        // "move_up" and c no "move_down". The position is fixed when the menu is built.
        const qint64 at = siblings.indexOf(channel.id());
        const std::optional<QString> category = channel.categoryId();
        const QString id = channel.id();
        if (at > 0)
            connect(addEntry(menu, "move_up"), &QAction::triggered, this, [self, id, category, at] {
                if (self)
                    self->runDropChannel(id, category, at - 1);
            });
        if (at >= 0 && at < siblings.size() - 1)
            connect(addEntry(menu, "move_down"), &QAction::triggered, this, [self, id, category, at] {
                if (self)
                    self->runDropChannel(id, category, at + 1);
            });
        connect(addEntry(menu, "move_to_category"), &QAction::triggered, this, [self, channel] {
            if (self)
                self->moveToCategory(channel);
        });
        QAction *remove = addEntry(menu, "delete_channel");
        remove->setProperty("danger", true);
        connect(remove, &QAction::triggered, this, [self, channel] {
            if (self)
                self->deleteChannel(channel);
        });
    }
    // Comes after the management entries because it needs `manageStart` as its anchor.
    if (bridge)
        addBridgeEntry(menu, manageStart, channel);
    menu->popup(globalPos);
}

void ChannelListView::showThreadMenu(const Row &row, const QPoint &globalPos)
{
    if (!m_session)
        return;
    const std::optional<Channel> found = channelById(row.id);
    if (!found)
        return;
    const Channel thread = *found;
    QMenu *menu = newMenu(QStringLiteral("thread-menu"));
    menu->setTitle(thread.name());
    addNotificationEntries(menu, thread.id());
    const std::optional<QString> me = m_session->identity().userId;
    // The creator of a thread may pin and close it without the right to manage channels. The test
    // for an empty user id keeps an unknown user from matching a thread with an empty creator id.
    const bool manage = m_state.canManageChannels() || (me && !me->isEmpty() && thread.threadCreatorId() == *me);
    if (manage) {
        QPointer<ChannelListView> self(this);
        const QString id = thread.id();
        // The state to ask for, not the present one: a pinned thread gives false, which labels the
        // entry "unpin_thread" and is also what is sent to `pinThread`.
        const bool pin = !thread.isPinned();
        // A full reload once the server took the change.
        const auto reloaded = [](QPointer<ChannelListView> v, QCoro::Task<bool> call) -> QCoro::Task<bool> {
            // Passes the server's answer through unchanged, so `runAction` still sees a refusal;
            // the reload is slipped in only on success and only while the list exists.
            const bool ok = co_await std::move(call);
            if (ok && v)
                v->reload();
            co_return ok;
        };
        const CommunityTarget target = m_state.params().target;
        connect(addEntry(menu, pin ? "pin_thread" : "unpin_thread"), &QAction::triggered, this,
                [self, target, id, pin, reloaded] {
                    if (self && self->m_session)
                        self->runAction(reloaded(self, self->m_session->channels().pinThread(target, id, pin)),
                                        kFailed);
                });
        connect(addEntry(menu, "close_thread"), &QAction::triggered, this, [self, target, id, reloaded] {
            if (self && self->m_session)
                self->runAction(reloaded(self, self->m_session->channels().closeThread(target, id)), kFailed);
        });
    }
    menu->popup(globalPos);
}

// ---- category menu and server options ---------------------------------------------------------------

void ChannelListView::showCategoryMenu(const Row &row, const QPoint &globalPos)
{
    if (!m_state.canManageChannels())
        return;
    const std::optional<Category> category = categoryById(row.id);
    if (!category)
        return;
    QMenu *menu = newMenu(QStringLiteral("category-menu"));
    menu->setTitle(category->name());
    qint64 at = -1;
    const QList<Category> &categories = m_state.categories();
    // The index is among all categories in list order, because the moves below work on that order.
    // With three categories the middle one is at 1 and moves to 0 or 2; the first gets no
    // "move_up" and the last no "move_down".
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (categories.at(i).id() == row.id)
            at = i;
    const QString id = row.id;
    const Category c = *category;
    QPointer<ChannelListView> self(this);
    connect(addEntry(menu, "edit_name"), &QAction::triggered, this, [self, c] {
        if (self)
            self->editCategory(c);
    });
    connect(addEntry(menu, "create_channel"), &QAction::triggered, this, [self] {
        if (self)
            self->createChannel();
    });
    if (at > 0)
        connect(addEntry(menu, "move_up"), &QAction::triggered, this, [self, id, at] {
            if (self)
                self->runDropCategory(id, at - 1);
        });
    if (at >= 0 && at < categories.size() - 1)
        connect(addEntry(menu, "move_down"), &QAction::triggered, this, [self, id, at] {
            if (self)
                self->runDropCategory(id, at + 1);
        });
    QAction *remove = addEntry(menu, "delete_category");
    remove->setProperty("danger", true);
    connect(remove, &QAction::triggered, this, [self, c] {
        if (self)
            self->deleteCategory(c);
    });
    menu->popup(globalPos);
}

void ChannelListView::openServerOptions()
{
    // An open menu is closed before its successor is made. `deleteLater` puts the deletion off
    // until control is back in the event loop, so code of the old menu that is still running keeps
    // a valid object, and clearing the pointer at once keeps it from being used again here.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    QMenu *menu = newMenu(QStringLiteral("server-options-menu"));
    QPointer<ChannelListView> self(this);
    const bool owner = isOwner();
    QAction *settings = addEntry(menu, "server_settings");
    // Without its hook this entry stays visible but greyed out, whereas the invite and report
    // entries below are left out entirely when theirs is missing.
    settings->setEnabled(bool(m_hooks.openServerSettings));
    connect(settings, &QAction::triggered, this, [self] {
        if (self && self->m_hooks.openServerSettings)
            self->m_hooks.openServerSettings();
    });
    if (m_state.canManageChannels())
        connect(addEntry(menu, "create_category"), &QAction::triggered, this, [self] {
            if (self)
                self->createCategory();
        });
    if (m_state.canCreateInvite() && m_hooks.invitePeople)
        connect(addEntry(menu, "invite_people"), &QAction::triggered, this, [self] {
            if (self && self->m_hooks.invitePeople)
                self->m_hooks.invitePeople();
        });
    if (!owner && !m_hooks.offgrid && m_hooks.reportServer)
        connect(addEntry(menu, "report_server"), &QAction::triggered, this, [self] {
            if (self && self->m_hooks.reportServer)
                self->m_hooks.reportServer();
        });
    // An owner gets neither this entry nor the separator above it, so the menu doesn't end in a
    // bare line.
    if (!owner) {
        menu->addSeparator();
        QAction *leave = addEntry(menu, "leave_server");
        leave->setProperty("danger", true);
        connect(leave, &QAction::triggered, this, [self] {
            if (self)
                self->confirmLeaveServer();
        });
    }
    // The point is the lower left corner of the options button in its own coordinates, so for a
    // button 32 px high it is (0, 32), and the menu opens directly beneath it.
    menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height())));
}

// ---- actions -------------------------------------------------------------------------------------

// One change of the server's channels asked for from a menu. `asking` is the user's answer (a
// confirmation, or a form or name that is none when dismissed); once it came, `send` makes the
// request from it to the server the list showed when the change was asked for, and the server's
// answer ends the change: "action_failed" when refused, else `taken` (by default a full reload).
// The list's generation is read when the change is asked for too, so an answer that comes after
// the list went away or moved on to another server changes nothing.
template <typename Answer, typename Result> struct ChannelListView::Change
{
    using Send = std::function<QCoro::Task<Result>(ChannelListView &, const CommunityTarget &, const Answer &)>;
    using Taken = std::function<void(ChannelListView &, const Result &)>;

    static void start(ChannelListView *view, const char *what, QCoro::Task<Answer> asking, Send send, Taken taken = {})
    {
        // The target and the generation are copied into the arguments of `run` here, before an
        // answer is awaited. Reading them after the await would aim the request at whatever server
        // the list shows by then.
        async::detach(view,
                      run(view, view->m_state.params().target, view->m_state.generation(), std::move(asking),
                          std::move(send), std::move(taken)),
                      what);
    }

private:
    // Everything is taken by value because the coroutine outlives the call that started it: `send`
    // and `taken` carry ids in their captures, and the view is a `QPointer` since it may be
    // destroyed while a dialog is open.
    static QCoro::Task<> run(QPointer<ChannelListView> view, CommunityTarget target, quint64 generation,
                             QCoro::Task<Answer> asking, Send send, Taken taken)
    {
        const Answer answer = co_await std::move(asking);
        // A dismissed dialog ends the change silently, with no message. The session test also lets
        // `send` use `view.m_session` without a test of its own, as the callbacks below do.
        if (!given(answer) || !view || !view->m_session)
            co_return;
        auto call = send(*view, target, answer);
        const Result result = co_await std::move(call);
        // The request has gone out by now; what is dropped is the reaction on screen. If the
        // change began at generation 7 and the list is at 8, neither a reload nor a failure
        // message appears, as both would concern a server no longer shown.
        if (!view || view->m_state.generation() != generation)
            co_return;
        if (!given(result)) {
            view->say(kFailed);
            co_return;
        }
        if (taken)
            taken(*view, result);
        else
            view->reload();
    }

    // Two overloads let `run` judge answers and results alike: a bool by its value, an optional by
    // whether it holds something. An optional holding "" counts as given, which is how the choice
    // of no category gets through in `moveToCategory`.
    static bool given(bool yes) { return yes; }
    template <typename T> static bool given(const std::optional<T> &value) { return value.has_value(); }
};

namespace {

// A typed name, trimmed; none when the prompt was dismissed, or the name is blank or `unchanged`.
QCoro::Task<std::optional<QString>> typedName(QCoro::Task<std::optional<QString>> asking, QString unchanged = {})
{
    const std::optional<QString> typed = co_await std::move(asking);
    if (!typed)
        co_return std::nullopt;
    const std::optional<QString> name = channel_list::categoryNameToSave(*typed);
    // Renaming "News" and confirming the same text gives none, which `Change` treats like a
    // dismissed prompt, so no request is sent for a name that didn't change.
    if (!name || *name == unchanged)
        co_return std::nullopt;
    co_return name;
}

// Asks before deleting the channel or category of that name.
QCoro::Task<bool> confirmDeletion(QWidget *parent, const QString &dialog, const QString &titleKey,
                                  const QString &textKey, const QString &name)
{
    // Not a coroutine: it builds the texts and passes on the task of `confirm`, which takes its
    // arguments by value. The reference parameters are therefore not needed once this returns,
    // although the dialog is still open.
    return channel_dialogs::confirm(parent, dialog, i18n::tr(titleKey),
                                    i18n::trArgs(textKey, {{QStringLiteral("name"), name}}), QStringLiteral("delete"));
}

} // namespace

void ChannelListView::createChannel()
{
    using channel_dialogs::NewChannel;
    // The form gets the title and the categories as they are now. In the callback `form` can be
    // dereferenced without a test, because `run` calls it only for an answer that holds a value.
    Change<std::optional<NewChannel>, std::optional<Channel>>::start(
        this, "channel creation", channel_dialogs::askNewChannel(this, m_title->text(), m_state.categories()),
        [](ChannelListView &view, const CommunityTarget &target, const std::optional<NewChannel> &form) {
            return view.m_session->channels().createChannel(target, form->categoryId, form->name, form->type,
                                                            form->visibility);
        });
}

void ChannelListView::createCategory()
{
    // The prompt is filled by position, in the order name, title key, hint key, confirm key,
    // initial text, focus. The first five are strings, so swapping two of them would still
    // compile. The width is left at its default of 400.
    Change<std::optional<QString>, std::optional<Category>>::start(
        this, "category creation",
        typedName(channel_dialogs::askText(this, {QStringLiteral("new-category-dialog"), QStringLiteral("new_category"),
                                                  QStringLiteral("category_name_hint"), QStringLiteral("create"),
                                                  QString(), false})),
        [](ChannelListView &view, const CommunityTarget &target, const std::optional<QString> &name) {
            return view.m_session->channels().createCategory(target, *name);
        });
}

void ChannelListView::editCategory(const Category &category)
{
    // The current name is passed twice: to the prompt as its starting text, and to `typedName` as
    // the name that needs no saving. The id is copied into the callback because `category` is a
    // reference that may be gone when the answer comes.
    Change<std::optional<QString>, std::optional<Category>>::start(
        this, "category rename",
        typedName(channel_dialogs::askText(this, {QStringLiteral("edit-category-dialog"),
                                                  QStringLiteral("edit_category"), QStringLiteral("category_name_hint"),
                                                  QStringLiteral("save"), category.name(), true}),
                  category.name()),
        [id = category.id()](ChannelListView &view, const CommunityTarget &target, const std::optional<QString> &name) {
            return view.m_session->channels().updateCategory(target, id, *name, std::nullopt);
        });
}

void ChannelListView::deleteCategory(const Category &category)
{
    // The callback ignores its bool because it runs only after a confirmation; a false answer has
    // already ended the change.
    Change<bool, bool>::start(this, "category deletion",
                              confirmDeletion(this, QStringLiteral("delete-category-dialog"),
                                              QStringLiteral("delete_category"),
                                              QStringLiteral("delete_category_confirm"), category.name()),
                              [id = category.id()](ChannelListView &view, const CommunityTarget &target, bool) {
                                  return view.m_session->channels().deleteCategory(target, id);
                              });
}

void ChannelListView::editChannel(const Channel &channel)
{
    using Changes = channel_dialogs::EditChannelDialog::Changes;
    Change<std::optional<Changes>, std::optional<Channel>>::start(
        this, "channel edit", channel_dialogs::askChannelChanges(this, channel),
        [id = channel.id()](ChannelListView &view, const CommunityTarget &target,
                            const std::optional<Changes> &changes) {
            // The optionals are copied as they are, so an untouched field stays unset. An edit of
            // the topic alone sets just `topic`, and a cleared topic arrives as a set but empty
            // string, distinct from one that was not changed.
            ChannelUpdate update;
            update.name = changes->name;
            update.topic = changes->topic;
            update.visibility = changes->visibility;
            return view.m_session->channels().updateChannel(target, id, update);
        });
}

void ChannelListView::deleteChannel(const Channel &channel)
{
    // The channel picked next, from the list as it stands when the request goes out.
    auto next = std::make_shared<std::optional<Channel>>();
    Change<bool, bool>::start(
        this, "channel deletion",
        confirmDeletion(this, QStringLiteral("delete-channel-dialog"), QStringLiteral("delete_channel"),
                        QStringLiteral("delete_channel_confirm"), channel.name()),
        [id = channel.id(), next](ChannelListView &view, const CommunityTarget &target, bool) {
            // Takes the first channel in the list that isn't the one to be deleted, not its
            // neighbour: with a, b, c, deleting a picks b, while deleting c picks a. If there is
            // no other channel, `*next` stays empty.
            for (const Channel &other : view.m_state.channels())
                if (other.id() != id) {
                    *next = other;
                    break;
                }
            return view.m_session->channels().deleteChannel(target, id);
        },
        [id = channel.id(), next](ChannelListView &view, bool) {
            // The selection moves only if the deleted channel is the selected one at this moment,
            // so a user who went to another channel meanwhile stays there. The outer pointer is
            // always set; it is the optional inside that may be empty.
            if (view.m_state.params().selectedChannelId == id && *next && view.m_onSelected)
                view.m_onSelected(**next);
            view.reload();
        });
}

void ChannelListView::moveToCategory(const Channel &channel)
{
    // Picking the category the channel is in still sends the move.
    Change<std::optional<QString>, std::optional<Channel>>::start(
        this, "channel category move", channel_dialogs::askCategory(this, m_state.categories()),
        [id = channel.id()](ChannelListView &view, const CommunityTarget &target,
                            const std::optional<QString> &category) {
            // Only the category is set, so the other fields of the update stay as a fresh
            // `ChannelUpdate` has them.
            ChannelUpdate update;
            update.categoryId = *category; // "" takes the channel out of its category
            return view.m_session->channels().updateChannel(target, id, update);
        });
}

void ChannelListView::createThread(const Channel &channel)
{
    // The id in the callback is the parent channel's. Passing a `taken` callback replaces the
    // default reload, so success here selects the new thread and doesn't call `reload()` itself.
    Change<std::optional<QString>, std::optional<Channel>>::start(
        this, "thread creation",
        typedName(channel_dialogs::askText(this, {QStringLiteral("create-thread-dialog"),
                                                  QStringLiteral("create_thread"), QStringLiteral("thread_name_hint"),
                                                  QStringLiteral("create"), QString(), true})),
        [id = channel.id()](ChannelListView &view, const CommunityTarget &target, const std::optional<QString> &name) {
            return view.m_session->channels().createThread(target, *name, id);
        },
        [](ChannelListView &view, const std::optional<Channel> &created) {
            // `created` holds a channel here, since `run` reports an empty result as a failure
            // before it gets this far.
            if (view.m_onSelected)
                view.m_onSelected(*created);
        });
}

void ChannelListView::openPermissions(const Channel &channel)
{
    if (!m_session)
        return;
    // Doesn't go through `Change`, as no answer comes back from the dialog to act on. The list is
    // reloaded each time the dialog ends, whether or not something was altered in it.
    auto flow = [](QPointer<ChannelListView> view, Channel c) -> QCoro::Task<> {
        if (!view || !view->m_session)
            co_return;
        auto showing =
            ChannelPermissionsDialog::showFor(view.data(), *view->m_session, c, CommunityTarget::of(view->m_server));
        co_await std::move(showing);
        if (view)
            view->reload();
    };
    async::detach(this, flow(this, channel), "channel permissions");
}

void ChannelListView::confirmLeaveServer()
{
    auto flow = [](QPointer<ChannelListView> view) -> QCoro::Task<> {
        auto asking = channel_dialogs::confirm(
            view.data(), QStringLiteral("leave-server-dialog"), i18n::tr(QStringLiteral("leave_server")),
            i18n::tr(QStringLiteral("leave_server_confirm")), QStringLiteral("leave_server"));
        const bool sure = co_await std::move(asking);
        // The hook is looked up after the answer, when the view may have gone or the hook been
        // cleared. Leaving itself is entirely the hook's work; nothing is sent or reloaded here.
        if (sure && view && view->m_hooks.leaveServer)
            view->m_hooks.leaveServer();
    };
    async::detach(this, flow(this), "server leave");
}
