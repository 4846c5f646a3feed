// The left panel of the home state: the rail's order and tiles, moving servers on the rail, the
// add-server and status buttons, and what the conversation list and the channel list hand back.
#include <algorithm>
#include <limits>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/home/open_community.h"
#include "core/home/server_rail_rules.h"
#include "core/home/voice_session.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/community/server_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/presence_service.h"
#include "core/services/profile_service.h"
#include "core/utils/profiles/channel_profile_merge.h"

namespace {

using namespace std::chrono_literals;

// The order of the ids follows the list, which is what the reorder request in dropServer sends.
QStringList idsOf(const QList<Server> &servers)
{
    QStringList ids;
    for (const Server &server : servers)
        ids << server.id();
    return ids;
}

} // namespace

// dropServer takes its index against this order, not against m_state.servers, so whatever draws
// the rail has to use it as well.
QList<Server> HomeController::railOrder() const
{
    return home::railOrder(m_state.servers);
}

// Gathers the state, read state and voice session into one plain input and leaves the decisions to
// home::railTile. The controller is not changed, so it can be called for every tile on each
// redraw.
home::RailTileState HomeController::railTile(const Server &server) const
{
    home::RailTileInput in;
    in.server = server;
    if (m_state.selectedServer)
        in.selectedServerId = m_state.selectedServer->id();
    in.selectedChannel = m_state.selectedChannel;
    in.showHome = m_state.showHome;
    in.openVoiceChats = m_state.openVoiceChats;
    // The entry is written by onMemberRemoved. While it exists the tile knows the reason;
    // onAddServerPressed removes it once the server has been joined again.
    if (const auto it = m_state.kickedBanned.constFind(server.id()); it != m_state.kickedBanned.cend())
        in.removedReason = it->reason;
    if (m_session) {
        const QPointer<SessionContext> session = m_session;
        const QString key = server.apiUrl();
        in.mentions = session->readState().getTotalMentionsForServer(key);
        // Given as a function because the answer depends on the channel being read, which is
        // passed in by the caller. It holds the session by QPointer and the key by value, and
        // answers false once the session has ended.
        in.hasUnmutedUnread = [session, key](const std::optional<QString> &beingRead) {
            return session && session->readState().hasUnmutedUnreadForServer(key, beingRead);
        };
        in.ownUserId = session->identity().userId.value_or(QString());
    }
    // A server without an entry leaves in.presence at its default, since empty presence is stored
    // by removing the entry.
    if (const auto it = m_state.voicePresenceByServer.constFind(server.id());
        it != m_state.voicePresenceByServer.cend())
        in.presence = *it;
    in.voice.connected = m_voice.isConnected();
    in.voice.serverId = m_state.voiceServerId;
    in.voice.pttMode = m_pushToTalk && m_pushToTalk->pttMode();
    // The badge draws the same microphone and headset as the voice panel and the room.
    const voice::VoiceSessionState &live = m_voice.voiceState().state();
    in.voice.micEnabled = live.micEnabled;
    in.voice.deafened = live.deafened;
    in.voice.serverMuted = live.serverMuted;
    in.voice.serverDeafened = live.serverDeafened;
    in.voice.pttActive = live.pttActive;
    in.voice.pttMute = live.pttMuted;
    return home::railTile(in);
}

QCoro::Task<> HomeController::dropServer(Server server, int index)
{
    // The order is worked out from the rail as drawn. Dropping a tile back in its old place, say
    // the second of [A, B, C] on the second place again, gives the same order and ends here
    // without a request.
    const QList<Server> current = railOrder();
    const QList<Server> order = home::moveServer(current, server.id(), index);
    if (home::sameServerOrder(order, current))
        co_return;
    // The new order is shown at once, before it is saved, so the tile does not jump back while the
    // request runs. Without a session the move stays in the state only.
    setState([&order](HomeState &s) { s.servers = order; });
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto saving = m_session->servers().reorderServers(idsOf(order));
    const std::optional<QList<Server>> answered = co_await std::move(saving);
    if (!guard)
        co_return;
    // On failure the list is loaded again instead of the old order being put back, because the
    // servers may have changed during the wait.
    if (!answered) {
        m_view.showSnack({QStringLiteral("server_reorder_failed"), {}, home::Snack::kDuration});
        auto reloading = loadServers();
        co_await std::move(reloading);
        co_return;
    }
    // The answered list replaces the whole local one, so the state ends with what was stored,
    // including changes that came from elsewhere.
    setState([&answered](HomeState &s) { s.servers = *answered; });
}

QCoro::Task<> HomeController::onAddServerPressed()
{
    // Off the grid there is no menu to choose from; the connect dialog takes its place and nothing
    // below runs.
    if (isOffgrid()) {
        auto connecting = openConnectServerDialog();
        co_await std::move(connecting);
        co_return;
    }
    async::OwnerGuard guard(this);
    auto menu = m_view.showServerAddMenu();
    const std::optional<QString> added = co_await std::move(menu);
    // None means the menu was closed without a result. An empty text does count as a result: the
    // list is then loaded without naming a server.
    if (!guard || !added)
        co_return;
    // A server joined again after a kick or an unban: the removal no longer stands.
    if (!added->isEmpty() && m_state.kickedBanned.contains(*added))
        setState([&](HomeState &s) { s.kickedBanned.remove(*added); });
    // The removal is cleared before this load, so the named server is not treated as still kicked
    // or banned when the list comes back.
    auto reloading = loadServers(added->isEmpty() ? std::nullopt : added);
    co_await std::move(reloading);
}

QCoro::Task<> HomeController::onStatusPressed()
{
    async::OwnerGuard guard(this);
    // The menu gets the current status and may stay open for long; the controller can be gone when
    // it closes, so guard is tested before the pick is applied.
    auto menu = m_view.pickStatus(m_state.status);
    const std::optional<QString> picked = co_await std::move(menu);
    if (guard && picked)
        pickStatus(*picked);
}

void HomeController::pickStatus(const QString &status)
{
    // Picking is activity: a picked "online" does not turn "away" at the next check.
    const std::optional<qint64> now = m_session ? std::optional<qint64>(m_session->app().nowMs()) : std::nullopt;
    // status is what is shown now, pickedStatus what the user chose; clearing autoAway marks the
    // present status as chosen and not set by inactivity. Without a session there is no clock, and
    // the activity time stays as it was.
    setState([&status, now](HomeState &s) {
        s.status = status;
        s.pickedStatus = status;
        s.autoAway = false;
        if (now)
            s.lastActivityAtMs = *now;
    });
    if (!m_session)
        return;
    // A failed write to the preferences is only logged. The status is already in the state and is
    // still sent to the server below.
    if (!m_session->app().preferences().setValue(QStringLiteral("manual_status"), status))
        qCInfo(lcPrefs).noquote() << QStringLiteral("[prefs] the picked status was kept for this run only");
    async::detach(this, m_session->presence().savePickedStatus(status), "saving the picked status");
}

void HomeController::onOpenFriends(const std::function<void()> &onSelectionChanged)
{
    setState([](HomeState &s) {
        s.showFriendsView = true;
        s.showDiscover = false;
        s.selectedConversation.reset();
    });
    // Saved after the state change, so the stored view is the friends view and not the
    // conversation just left. The callback comes last and finds the selection finished.
    saveAppState();
    if (onSelectionChanged)
        onSelectionChanged();
}

void HomeController::onDiscoverTabPicked(int index)
{
    if (index == state().discoverTabIndex)
        return;
    setState([index](HomeState &s) { s.discoverTabIndex = index; });
}

void HomeController::onReviewFriendRequests()
{
    setState([](HomeState &s) {
        s.showFriendsView = true;
        s.showDiscover = false;
        s.selectedConversation.reset();
        s.friendsTab = home::FriendsTab::pending;
        ++s.friendsTabNonce; // a fresh friends view on its pending tab
    });
    saveAppState();
}

void HomeController::onOpenConversation(const dm::OpenedConversation &opened,
                                        const std::function<void()> &onSelectionChanged)
{
    // The partner's worn cosmetics are stored before the state change, so views redrawn by it
    // already find them.
    if (opened.partner && m_session)
        m_session->cosmetics().remember(opened.partner->worn());
    // The sidebar hands over its badge's count when the row opened: messages counted since the
    // last load and a conversation read since then are in it, where the record's count is that
    // load's. Other openers have only the record.
    const qint64 unread = opened.unread ? qint64(*opened.unread) : opened.conversation.unreadCount();
    setState([&](HomeState &s) {
        s.selectedConversation = opened.conversation;
        // The count is held to the range of int before the cast: -1 becomes 0, 7 stays 7, and a
        // value above the largest int becomes that largest int instead of wrapping.
        s.conversationUnread = int(std::clamp<qint64>(unread, 0, std::numeric_limits<int>::max()));
        s.showFriendsView = false;
        s.showDiscover = false;
        s.dmPartner = opened.partner;
    });
    saveAppState();
    if (onSelectionChanged)
        onSelectionChanged();
}

void HomeController::onDmUnreadSeen()
{
    // With nothing counted there is no state change and no badge update, so repeated calls cost
    // nothing.
    if (m_state.dmUnreadCount <= 0)
        return;
    setState([](HomeState &s) { s.dmUnreadCount = 0; });
    m_view.afterFirstFrame([self = QPointer<HomeController>(this)] {
        if (self)
            self->updateTaskbarBadge();
    });
}

void HomeController::onPartnerProfileChanged(const QString &userId, const User &profile)
{
    if (!m_state.selectedConversation || !m_session)
        return;
    const QString own = m_session->identity().userId.value_or(QString());
    // Looks for the partner, the first participant who is not the own user. With [me, a, b] a
    // change of a updates dmPartner, while one of b returns at a without effect.
    for (const Participant &p : m_state.selectedConversation->participants()) {
        if (p.userId() == own)
            continue;
        if (p.userId() == userId)
            setState([&profile](HomeState &s) { s.dmPartner = profile; });
        return; // only the first other participant counts
    }
}

void HomeController::onVoicePresenceChanged(const QList<Channel> &channels, const home::VoicePresenceMap &presence)
{
    const std::optional<QString> serverId =
        m_state.selectedServer ? std::optional<QString>(m_state.selectedServer->id()) : std::nullopt;
    setState([&](HomeState &s) {
        s.selectedVoicePresence = presence;
        if (serverId) {
            // An empty map removes both entries, presence and names, the same rule the poll over
            // all servers follows. Otherwise the names are rebuilt from the voice channels given,
            // so renamed or deleted channels do not stay.
            if (presence.isEmpty()) {
                s.voicePresenceByServer.remove(*serverId);
                s.voiceChannelNamesByServer.remove(*serverId);
            } else {
                s.voicePresenceByServer.insert(*serverId, presence);
                QHash<QString, QString> names;
                for (const Channel &channel : channels)
                    if (channel.isVoice())
                        names.insert(channel.id(), channel.name());
                s.voiceChannelNamesByServer.insert(*serverId, names);
            }
        }
        // An empty channel list is not taken as proof that loading has finished, so the loading
        // mark stays and the avatar is not refreshed either.
        if (!channels.isEmpty())
            s.channelsLoading = false;
    });
    if (!channels.isEmpty())
        async::detach(this, refreshVoiceSidebarAvatar(), "refreshing the voice avatar");
}

void HomeController::onPermissionsChanged(qint64 bits)
{
    // The channel list may report the same bits again; the comparison spares the views a redraw.
    // reloadMemberState reads these bits to decide on the bans list.
    if (bits != m_state.myPermissions)
        setState([bits](HomeState &s) { s.myPermissions = bits; });
}

void HomeController::onVoiceAvatars(const QHash<QString, QString> &avatars)
{
    // Merged entry by entry: avatars of people not in this report stay, and those in it replace
    // older ones.
    setState([&avatars](HomeState &s) {
        for (auto it = avatars.cbegin(); it != avatars.cend(); ++it)
            s.voiceAvatars.insert(it.key(), it.value());
    });
}

void HomeController::onServerLeft()
{
    if (m_state.selectedServer)
        removeServerFromList(m_state.selectedServer->id());
}

QCoro::Task<> HomeController::refreshVoiceSidebarAvatar()
{
    if (!m_session || !m_session->identity().userId)
        co_return;
    // Copied before the wait, since the session and its identity can be gone afterwards.
    const QString userId = *m_session->identity().userId;
    async::OwnerGuard guard(this);
    auto loading = m_session->profiles().getMyProfile();
    const std::optional<User> profile = co_await std::move(loading);
    if (!guard || !profile || !m_session)
        co_return;
    // The avatar of the server the window shows now.
    const CommunityTarget server = home::openCommunity(m_session->api());
    // Lays the user's profile on the open server over the general one, so an avatar set for that
    // server wins. The open server is read after the wait on purpose: it may have changed
    // meanwhile.
    const Json merged = profiles::buildChannelProfileMap(
        *profile, profiles::overlayOn(m_session->caches(), server, userId), server, m_session->cosmetics());
    const std::optional<QString> avatar = rules::lenientText(merged, "avatar_url");
    // A merged profile without an avatar gives none, which clears the former one, so the avatar of
    // a server left behind does not linger.
    setState([&avatar](HomeState &s) { s.communityAvatarUrl = avatar; });
}
