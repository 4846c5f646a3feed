// Loading and holding data: the server list with its cached first draw, the one restore of the
// last selection, the channel decision of the open server, saving the selection, the own name.
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "core/home/open_community.h"
#include "core/home/voice_session.h"
#include "core/pets/pet_states.h"
#include "core/services/app_mode.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/server_list_cache.h"
#include "core/services/offgrid_server_store.h"
#include "core/services/profile_service.h"
#include "core/utils/format/retry_delay.h"
#include "core/utils/profiles/channel_profile_merge.h"

namespace {

// The pets learn the address and name of each listed server (a pet watched before the list came
// loads now, from its server's own address).
void tellPets(SessionContext &session, const QList<Server> &servers)
{
    // A server without an API URL is left out of the addresses but still gets its name through, so
    // the two lists can differ in length.
    QList<QPair<QString, QString>> addresses;
    QList<QPair<QString, QString>> names;
    for (const Server &server : servers) {
        if (!server.apiUrl().isEmpty())
            addresses.append({server.id(), server.apiUrl()});
        names.append({server.id(), server.name()});
    }
    session.pets().noteServerList(addresses);
    session.pets().noteServerNames(names);
}
const QString kShowHome = QStringLiteral("showHome");
const QString kShowFriendsView = QStringLiteral("showFriendsView");
const QString kSelectedServerId = QStringLiteral("selectedServerId");
const QString kSelectedChannelId = QStringLiteral("selectedChannelId");
const QString kSelectedDmId = QStringLiteral("selectedDMId");

// Each server has its own key, so switching servers keeps every server's last channel: id "42" is
// stored under "lastChannel_42".
QString lastChannelKey(const QString &serverId)
{
    return QStringLiteral("lastChannel_") + serverId;
}

// An absent id matches nothing, so callers can pass an unset preference straight in. The result is
// a copy and stays usable after the list it came from is replaced.
std::optional<Server> serverWithId(const QList<Server> &servers, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const Server &s : servers)
        if (s.id() == *id)
            return s;
    return std::nullopt;
}

// Same contract as serverWithId: an absent id or an id no longer in the list gives nullopt, which
// lets callers chain one fallback after another.
std::optional<Channel> channelWithId(const QList<Channel> &channels, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const Channel &c : channels)
        if (c.id() == *id)
            return c;
    return std::nullopt;
}

// The first text channel, else the first channel, else none.
std::optional<Channel> defaultChannel(const QList<Channel> &channels)
{
    for (const Channel &c : channels)
        if (c.type() == QLatin1String("text"))
            return c;
    // first() needs a non-empty list, so the empty case has to leave before it.
    if (channels.isEmpty())
        return std::nullopt;
    return channels.first();
}

// The open server's copy in a new list when its API URL changed there.
std::optional<Server> movedOpenServer(const std::optional<Server> &open, const QList<Server> &list)
{
    // Gives nullopt when nothing is open, when the open server is no longer listed and when the
    // address is unchanged. Only a changed address makes loadServers open the server again.
    if (!open)
        return std::nullopt;
    const auto fresh = serverWithId(list, open->id());
    if (!fresh || fresh->apiUrl() == open->apiUrl())
        return std::nullopt;
    return fresh;
}
} // namespace

// Hands out the channel a link or push asked for, once. The pending id is used up even when the
// channel is not in this list, so a later load cannot jump to it unexpectedly.
std::optional<Channel> HomeController::takePendingChannel(const QList<Channel> &channels)
{
    if (!m_state.pendingChannelId)
        return std::nullopt;
    // Copied before the reset, since the lookup below still needs the id.
    const QString id = *m_state.pendingChannelId;
    m_state.pendingChannelId.reset();
    return channelWithId(channels, id);
}

// Joins only when a voice channel was given and no call is running or being joined, so a running
// call is not replaced.
void HomeController::joinIfVoice(const std::optional<Channel> &channel, const CommunityTarget &server)
{
    if (!channel || channel->type() != QLatin1String("voice") || m_voice.isConnected() || m_voice.isJoining())
        return;
    // The callback runs later, when the controller may be gone, hence the QPointer. Channel and
    // server are captured by value because the selection can change before then.
    m_view.afterFirstFrame([guard = QPointer<HomeController>(this), json = channel->toJson(), server] {
        if (guard)
            async::detach(guard, guard->connectVoice(json, server), "home voice join");
    });
}

// Loads the list, possibly drawing a cached copy first, then picks one follow-up: open the
// requested server, reopen the open one at its new address, or restore the saved selection. Unread
// counts, voice polling and sockets start after that.
QCoro::Task<> HomeController::loadServers(std::optional<QString> selectServerId)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    QPointer<SessionContext> session = m_session;
    try {
        // Taken before any wait: drawCachedServers clears loadingServers while this call is still
        // running, and the steps below must still know that this was the first load.
        const bool firstLoad = m_state.loadingServers;
        if (firstLoad)
            session->pets().setServerListPending(true);
        const std::optional<QString> uid = isOffgrid() ? std::nullopt : session->identity().userId;
        // Stays empty unless this is the first load and no server is shown, so a cached list
        // cannot replace servers already on screen.
        std::function<QCoro::Task<>(QList<Server>)> onCached;
        if (firstLoad && m_state.servers.isEmpty())
            onCached = [this, selectServerId, guard](QList<Server> cached) -> QCoro::Task<> {
                if (!guard)
                    co_return;
                co_await drawCachedServers(std::move(cached), selectServerId);
            };
        auto loading = loadServerList(session->servers(), session->app().serverListCache(), session->app(), onCached,
                                      m_state.servers, uid);
        const ServerListLoad load = co_await std::move(loading);
        // The controller or the session may have gone away during the wait, so neither is touched
        // before this check.
        if (!guard || !session)
            co_return;
        const QList<Server> list = load.servers;
        tellPets(*session, list);
        const std::optional<Server> toOpen = serverWithId(list, selectServerId);
        setState([&](HomeState &s) {
            // Only a guest whose very first list is empty is sent to discovery; a list that
            // becomes empty on a later load leaves the view alone.
            if (firstLoad && list.isEmpty() && session->app().tokens().isGuest())
                s.showDiscover = true;
            s.servers = list;
            s.loadingServers = false;
            // The cached draw may be waiting on a server that the new list no longer has. Its
            // restore cannot happen, so the waiting state ends here.
            if (s.restoringServerId && !serverWithId(list, s.restoringServerId)) {
                s.restoringFromCache = false;
                s.restoringServerId.reset();
            }
            // The open server takes the fresh record (a rename, a new icon) of the same server.
            if (!load.failed() && s.selectedServer) {
                // A record with a different address is skipped here: taking it quietly would leave
                // the connection on the old address. That case goes through movedOpenServer and a
                // full openServer below.
                for (const Server &fresh : list)
                    if (fresh.id() == s.selectedServer->id() && fresh.apiUrl() == s.selectedServer->apiUrl()) {
                        setSelectedServer(s, fresh);
                        break;
                    }
            }
        });
        m_view.afterFirstFrame([guard = QPointer<HomeController>(this)] {
            if (guard)
                guard->updateTaskbarBadge();
        });
        if (firstLoad && list.isEmpty() && isOffgrid())
            m_view.afterFirstFrame([guard = QPointer<HomeController>(this)] {
                if (guard)
                    async::detach(guard, guard->openConnectServerDialog(), "home offgrid connect");
            });
        // A requested server wins over a moved one. If the requested id is not in the list, toOpen
        // is empty and the open server is still checked for a new address.
        if (toOpen) {
            co_await openServer(*toOpen);
        } else if (const auto moved = movedOpenServer(m_state.selectedServer, list)) {
            co_await openServer(*moved);
        }
        if (!guard)
            co_return;
        // Evaluated after the opens above, so a server opened there prevents the restore. The flag
        // is set even when nothing is restored, so a later reload does not pull the user back to
        // the saved selection.
        const bool restore = !m_restoreAttempted && !selectServerId && !m_state.selectedServer;
        m_restoreAttempted = true;
        if (restore) {
            // Detached so that the steps after this block do not wait for the restore. The lambda
            // takes the controller as a parameter rather than a capture: the closure dies at the
            // end of this statement, while parameters live on in the coroutine frame.
            async::detach(
                this,
                [](HomeController *self) -> QCoro::Task<> {
                    async::OwnerGuard guard(self);
                    co_await self->restoreAppState();
                    if (!guard)
                        co_return;
                    // Also covers the restores that return early, such as one that ends in a login
                    // prompt. The push payload follows, so the restore has finished choosing
                    // before it is applied.
                    self->endCachedRestoreSkeleton();
                    self->applyPendingPushPayload();
                }(this),
                "home restore");
        } else {
            endCachedRestoreSkeleton();
            applyPendingPushPayload();
        }
        prefetchAllServerUnread();
        startVoicePresencePoll();
        syncCommunityWsPool();
        maybeShowGuestUpgradeBanner();
    } catch (...) {
        qCWarning(lcHome).noquote() << "Error loading servers: " + async::describe(std::current_exception());
        // Without this a failed first load would leave the list in its loading state. The guard is
        // checked because the exception may arrive after the controller has gone.
        if (guard)
            setState([](HomeState &s) { s.loadingServers = false; });
    }
}

// Shows the cached list while the real one is still loading, and marks the saved server as being
// restored if loadServers is going to restore it.
QCoro::Task<> HomeController::drawCachedServers(QList<Server> cached, std::optional<QString> openId)
{
    if (!m_session)
        co_return;
    const std::optional<QString> savedId = m_session->app().preferences().string(kSelectedServerId);
    // Either the real answer has already been applied or servers are already shown; the older
    // cached list must not overwrite them.
    if (!m_state.loadingServers || !m_state.servers.isEmpty())
        co_return;
    std::optional<QString> restoreId;
    // The first three conditions mirror the restore test in loadServers, so the restoring state is
    // not shown for a restore that will not run. The saved server must also be in the cached list.
    if (!openId && !m_restoreAttempted && !m_state.selectedServer && savedId && serverWithId(cached, savedId))
        restoreId = savedId;
    setState([&](HomeState &s) {
        s.servers = cached;
        s.loadingServers = false;
        if (restoreId) {
            s.showHome = true;
            s.showFriendsView = false;
            s.selectedConversation.reset();
            s.restoringFromCache = true;
            s.restoringServerId = restoreId;
        }
    });
}

// Callable at any time: setState runs only if the restoring flag is still set, so a repeated call
// causes no further state update.
void HomeController::endCachedRestoreSkeleton()
{
    m_state.restoringServerId.reset();
    if (m_state.restoringFromCache)
        setState([](HomeState &s) { s.restoringFromCache = false; });
}

// Reopens what saveAppState stored. A saved server that is still listed comes first, then a saved
// conversation, then the saved view flags.
QCoro::Task<> HomeController::restoreAppState()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    QPointer<SessionContext> session = m_session;
    try {
        Preferences &prefs = session->app().preferences();
        // A missing value counts as true, so a first start lands on home. In offgrid mode the
        // stored value is ignored and the result is false.
        const bool showHome = isOffgrid() ? false : prefs.value(kShowHome).value_or(Json(true)) == Json(true);
        const bool showFriends = prefs.flag(kShowFriendsView);
        const std::optional<QString> serverId = prefs.string(kSelectedServerId);
        const std::optional<QString> channelId = prefs.string(kSelectedChannelId);
        const std::optional<QString> dmId = prefs.string(kSelectedDmId);
        const std::optional<Server> server = serverWithId(m_state.servers, serverId);
        if (!server) {
            if (dmId) {
                co_await openDmById(*dmId);
            } else if (m_state.servers.isEmpty()) {
                // With no servers to show, the stored flags are ignored and plain home is drawn.
                setState([](HomeState &s) {
                    s.showHome = true;
                    s.showFriendsView = false;
                    s.selectedConversation.reset();
                });
            } else {
                setState([&](HomeState &s) {
                    s.showHome = showHome;
                    s.showFriendsView = showFriends;
                });
            }
            co_return;
        }
        // Marks this as the newest open. If the counter has moved on by the time a load returns,
        // for example from 5 to 6, the result belongs to an outdated open and is dropped.
        const quint64 generation = ++m_openGeneration;
        // Home stays up with the restoring flag while the channels load; the switch to the server
        // view comes later, together with the channel, in a single state change.
        setState([&](HomeState &s) {
            s.showHome = true;
            s.showFriendsView = false;
            s.restoringFromCache = true;
            s.selectedChannel.reset();
            s.selectedConversation.reset();
            setSelectedServer(s, server);
        });
        co_await prepareOffgridServer(*server);
        if (!guard)
            co_return;
        // The restore stops here, before any channel request, with the saved preferences left
        // untouched.
        if (offgridNeedsLogin()) {
            co_await promptOffgridLogin(*server);
            co_return;
        }
        if (m_session)
            async::detach(ApiConfig::setCurrentCommunityBaseUrl(*m_session, server->apiUrl()), "home community url");
        co_await fetchServerAndSetCommunityUrl();
        if (!guard || generation != m_openGeneration)
            co_return;
        subscribeCommunity();
        // The server as fetched just now (its address may have changed since it was listed).
        const Server open = m_state.selectedServer ? *m_state.selectedServer : *server;
        auto loading = session->channels().loadChannels(CommunityTarget::of(open));
        const ListLoad<Channel> loaded = co_await std::move(loading);
        // Another server opened meanwhile: this list is not its list.
        if (!guard || !session || generation != m_openGeneration)
            co_return;
        const QList<Channel> &channels = loaded.items;
        // Choice order: the linked channel, the channel saved last, this server's own last
        // channel, then the default. If saved "c7" was deleted and this server's last channel is
        // "c3", "c3" opens.
        const std::optional<Channel> linked = takePendingChannel(channels);
        std::optional<Channel> choice = linked;
        if (!choice)
            choice = channelWithId(channels, channelId);
        if (!choice && !channels.isEmpty())
            choice = channelWithId(channels, prefs.string(lastChannelKey(server->id())));
        if (!choice)
            choice = defaultChannel(channels);
        setState([&](HomeState &s) {
            s.showHome = false;
            s.restoringFromCache = false;
            // Keeps the record fetched during this restore when it is the same server, and falls
            // back to the listed one otherwise.
            setSelectedServer(s,
                              s.selectedServer && s.selectedServer->id() == server->id() ? s.selectedServer : server);
            s.selectedChannel = choice;
            // The message to highlight belongs to the linked channel, so it is used only when that
            // channel opens. It is copied before the reset below, which drops it in either case.
            if (choice && linked && linked->id() == choice->id())
                s.highlightMessageId = s.pendingMessageId;
            s.pendingMessageId.reset();
            s.channelsLoading = false;
            s.channelsLoadFailed = loaded.failed();
            s.searchOpen = false;
        });
        // Must follow the state change, because saveAppState reads the selection from m_state.
        saveAppState();
        // Only a linked voice channel is joined. One that is merely restored from the preferences
        // is selected without starting a call.
        joinIfVoice(linked, CommunityTarget::of(open));
    } catch (...) {
        qCWarning(lcHome).noquote() << "Error restoring app state: " + async::describe(std::current_exception());
    }
}

// Picks the channel for a server that is already selected, using the linked channel, then the
// server's last one, then the default.
QCoro::Task<> HomeController::applyChannelForCurrentServer(bool joinLinkedVoice)
{
    async::OwnerGuard guard(this);
    if (!m_session || !m_state.selectedServer)
        co_return;
    QPointer<SessionContext> session = m_session;
    const QString serverId = m_state.selectedServer->id();
    const CommunityTarget target = CommunityTarget::of(*m_state.selectedServer);
    // Read, not incremented: this belongs to the open already under way and only needs to notice a
    // newer one.
    const quint64 generation = m_openGeneration;
    const std::optional<QString> lastChannel = session->app().preferences().string(lastChannelKey(serverId));
    auto loading = session->channels().loadChannelsResult(CommunityTarget::of(*m_state.selectedServer), true);
    const ChannelLoadResult result = co_await std::move(loading);
    if (!guard || !session)
        co_return;
    // The user opened another server meanwhile: this list must not take the pending channel or
    // write the last channel of the server now open.
    if (generation != m_openGeneration || !m_state.selectedServer || m_state.selectedServer->id() != serverId)
        co_return;
    // Returns before takePendingChannel, so a linked channel stays pending for a later load, and
    // the saved last channel is not overwritten.
    if (result.channels.isEmpty()) {
        setState([&](HomeState &s) {
            s.channelsLoading = false;
            s.channelsLoadFailed = result.failed();
        });
        co_return;
    }
    const std::optional<Channel> linked = takePendingChannel(result.channels);
    std::optional<Channel> choice = linked;
    if (!choice)
        choice = channelWithId(result.channels, lastChannel);
    if (!choice)
        choice = defaultChannel(result.channels);
    setState([&](HomeState &s) {
        s.selectedChannel = choice;
        // Without a linked channel the pending message is discarded, so it cannot be highlighted
        // in an unrelated channel.
        if (linked)
            s.highlightMessageId = s.pendingMessageId;
        s.pendingMessageId.reset();
        s.channelsLoading = false;
        s.channelsLoadFailed = false;
    });
    saveAppState();
    if (joinLinkedVoice)
        joinIfVoice(linked, target);
}

// Writes the current selection from m_state. Call it after the state change, or the previous
// selection is stored.
void HomeController::saveAppState()
{
    if (!m_session)
        return;
    Preferences &prefs = m_session->app().preferences();
    // An absent value removes its key; otherwise the next restore would reopen a selection the
    // user has already left.
    const auto put = [&prefs](const QString &key, const std::optional<QString> &value) {
        const bool ok = value ? prefs.setValue(key, Json(*value)) : prefs.remove(key);
        if (!ok)
            qCWarning(lcHome).noquote() << "Error saving app state: " + key + " was not stored";
    };
    if (!prefs.setValue(kShowHome, m_state.showHome) || !prefs.setValue(kShowFriendsView, m_state.showFriendsView))
        qCWarning(lcHome) << "Error saving app state: the view flags were not stored";
    put(kSelectedServerId, m_state.selectedServer ? std::optional(m_state.selectedServer->id()) : std::nullopt);
    put(kSelectedChannelId, m_state.selectedChannel ? std::optional(m_state.selectedChannel->id()) : std::nullopt);
    // Written only when a channel is selected and not removed otherwise, so the server's earlier
    // last channel survives a moment without a selection.
    if (m_state.selectedServer && m_state.selectedChannel)
        put(lastChannelKey(m_state.selectedServer->id()), m_state.selectedChannel->id());
    put(kSelectedDmId, m_state.selectedConversation ? std::optional(m_state.selectedConversation->id()) : std::nullopt);
}

// Shows the conversation at once with nothing but its id, and loads the rest detached. Awaiting
// this call therefore does not mean the conversation is loaded.
QCoro::Task<> HomeController::openDmById(QString conversationId)
{
    setState([&](HomeState &s) { showConversation(s, Conversation::fromJson(Json{{"id", conversationId}})); });
    async::detach(this, loadConversationById(conversationId), "loading a conversation");
    co_return;
}

QCoro::Task<> HomeController::refreshServers()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    QPointer<SessionContext> session = m_session;
    const std::optional<QString> uid = isOffgrid() ? std::nullopt : session->identity().userId;
    // The empty callback means no cached draw: a list is already being shown and only a fresh
    // answer should replace it.
    auto loading =
        loadServerList(session->servers(), session->app().serverListCache(), session->app(), {}, m_state.servers, uid);
    const ServerListLoad load = co_await std::move(loading);
    // A failed reload answers with the cached list, which may be older than the one shown: keep
    // what is on screen and its selection.
    if (!guard || !session || load.failed())
        co_return;
    tellPets(*session, load.servers);
    // Looked up after the wait, so it follows the selection as it is now. It stays empty when the
    // open server has left the list.
    std::optional<Server> kept;
    if (m_state.selectedServer)
        kept = serverWithId(load.servers, m_state.selectedServer->id());
    setState([&](HomeState &s) {
        s.servers = load.servers;
        // A channel must not stay selected without its server, so both go in the same state
        // change.
        if (s.selectedServer && !kept)
            s.selectedChannel.reset();
        setSelectedServer(s, kept);
    });
    if (kept && m_session)
        async::detach(ApiConfig::setCurrentCommunityBaseUrl(*m_session, kept->apiUrl(), kept->online()),
                      "home community url");
    syncCommunityWsPool();
}

// Loads the own name and avatars, and retries with a delay until a profile arrives. With reset the
// old values are cleared first instead of staying visible during the load.
QCoro::Task<> HomeController::loadUsername(bool reset)
{
    async::OwnerGuard guard(this);
    // Drops a waiting retry, so that a direct call and an earlier timer do not both start a load.
    if (m_nameRetryTimer)
        m_nameRetryTimer->cancel();
    m_nameRetryTimer.reset();
    if (!m_session)
        co_return;
    QPointer<SessionContext> session = m_session;
    if (reset)
        setState([](HomeState &s) {
            s.displayName.reset();
            s.profileAvatarUrl.reset();
            s.communityAvatarUrl.reset();
        });
    const std::optional<QString> userId = session->identity().userId;
    if (!userId)
        co_return;
    if (isOffgrid()) {
        const std::optional<OffgridBookmark> bookmark =
            m_app.offgridServers().byUrlNow(home::openCommunity(session->api()).baseUrl);
        if (!guard || !session)
            co_return;
        // The bookmark's name fills the gap until the profile answers, and only when no name is
        // shown. The profile result below replaces it.
        if (bookmark && bookmark->username && !bookmark->username->isEmpty() && !m_state.displayName)
            setState([&](HomeState &s) { s.displayName = bookmark->username; });
    }
    // An exception is turned into a value here, so a failed request takes the same retry path as
    // an answer without a profile.
    auto loading = caught([&session] { return session->profiles().getMyProfile(); });
    const Caught<std::optional<User>> loaded = co_await std::move(loading);
    if (loaded.error)
        qCWarning(lcHome).noquote() << "Error loading the own profile: " + async::describe(loaded.error);
    // Flattens the nested optional: no result at all and a result without a user both become
    // nullopt.
    const std::optional<User> me = loaded.value.value_or(std::nullopt);
    if (!guard || !session)
        co_return;
    if (me) {
        const CommunityTarget server = home::openCommunity(session->api());
        const Json map = profiles::buildChannelProfileMap(*me, profiles::overlayOn(session->caches(), server, *userId),
                                                          server, session->cosmetics());
        // A missing or non-string avatar_url, such as null, gives no community avatar; the string
        // is read only after the type check.
        const Json *avatar = json::member(map, "avatar_url");
        const std::optional<QString> communityAvatar =
            avatar && avatar->is_string() ? std::optional(QString::fromStdString(avatar->get<std::string>()))
                                          : std::nullopt;
        setState([&](HomeState &s) {
            // Success restarts the count, so a later failure begins again with the delay for
            // attempt 0.
            s.nameLoadAttempts = 0;
            s.displayName = me->displayName().value_or(me->username());
            s.profileAvatarUrl = me->avatarUrl();
            s.communityAvatarUrl = communityAvatar;
        });
        co_return;
    }
    // The delay uses the count before it is raised: the first failure asks for retryDelay(0), the
    // next for retryDelay(1).
    const int attempt = m_state.nameLoadAttempts;
    m_state.nameLoadAttempts = attempt + 1;
    m_nameRetryTimer = m_app.timers().start(this, display::retryDelay(attempt), [this, userId] {
        m_nameRetryTimer.reset();
        // The session may have ended or changed user while the timer ran; the retry goes ahead
        // only for the user it was started for.
        if (m_session && m_session->identity().userId == userId)
            async::detach(this, loadUsername(), "home name load");
    });
}

// Needs a guest with at least one server, so a guest with an empty list is not prompted and does
// not use up the single showing.
void HomeController::maybeShowGuestUpgradeBanner()
{
    if (!m_session || !m_session->app().tokens().isGuest() || m_state.servers.isEmpty())
        return;
    Preferences &prefs = m_session->app().preferences();
    const QString key = QStringLiteral("guest_upgrade_prompted_post_join");
    // The stored flag limits the banner to one showing across restarts. It is set before the
    // banner is shown, so a second call finds it already set.
    if (prefs.flag(key))
        return;
    (void)prefs.setValue(key, true);
    m_view.showGuestUpgradeBanner();
}
