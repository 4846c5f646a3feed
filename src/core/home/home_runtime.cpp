// Reactions at run time: opening a server in its fixed order, fetching it, a server that is gone,
// the first server, the socket pool, voice join and leave, self-hosted sign-ins, and removing a
// server from the rail.
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "core/home/voice_session.h"
#include "core/services/app_mode.h"
#include "core/services/community/server_service.h"
#include "core/services/offgrid_server_store.h"
#include "core/services/presence_service.h"

using namespace std::chrono_literals;

namespace {

// A text without a scheme, such as a bare host name, is parsed by QUrl as a path and has an empty
// host. It is then returned whole, so the message still names something.
QString hostOf(const QString &url)
{
    const QString host = QUrl(url).host();
    return host.isEmpty() ? url : host;
}
} // namespace

// The steps build on each other: clear the old view, switch the sign-in for a self-hosted server,
// fetch the server, subscribe, then choose the channel. The server is taken by value because the
// caller's copy may be gone after a wait.
QCoro::Task<> HomeController::openServer(Server server, bool joinLinkedVoice, std::optional<Channel> selectChannel)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Makes the waiting steps of earlier openings out of date. If opening A got 7 and opening B
    // gets 8, A finds 8 after its fetch and stops, leaving the state to B.
    const quint64 generation = ++m_openGeneration;
    // Done before the first wait, so nothing of the previous server stays selected while the new
    // one loads. pendingChannelId is kept on purpose of the callers that set it just before.
    setState([&](HomeState &s) {
        s.showHome = false;
        s.showDiscover = false;
        s.showFriendsView = false;
        setSelectedServer(s, server);
        s.selectedChannel.reset();
        s.selectedConversation.reset();
        s.serverReachable.reset();
        s.channelsLoading = true;
        s.channelsLoadFailed = false;
        s.searchOpen = false;
    });
    saveAppState();
    co_await prepareOffgridServer(server);
    if (!guard)
        co_return;
    // Has to come after prepareOffgridServer, which switches the tokens to this server. The login
    // prompt carries out the rest of the opening itself, so this one ends here.
    if (offgridNeedsLogin()) {
        co_await promptOffgridLogin(server);
        co_return;
    }
    // The session is tested again because the wait above may have cost it.
    if (m_session)
        async::detach(ApiConfig::setCurrentCommunityBaseUrl(*m_session, server.apiUrl()), "home community url");
    // Removed from this server: the window shows why, and nothing of it is fetched.
    if (m_state.kickedBanned.contains(server.id()))
        co_return;
    co_await fetchServerAndSetCommunityUrl();
    if (!guard || generation != m_openGeneration)
        co_return;
    subscribeCommunity();
    // Without a given channel the choice is made from the server's channels. A given one is
    // selected directly, and the pending channel is cleared so that it cannot replace it later.
    if (!selectChannel) {
        co_await applyChannelForCurrentServer(joinLinkedVoice);
    } else {
        setState([&](HomeState &s) {
            s.selectedChannel = selectChannel;
            s.pendingChannelId.reset();
            s.channelsLoading = false;
        });
        saveAppState();
    }
    if (guard)
        pollAllVoicePresence();
}

// Works on the selected server, so that has to be set before the call. The answer has three
// outcomes: a server that is gone leaves the list, a failed fetch marks it unreachable but keeps
// it, and a fetched one replaces the stored copy.
QCoro::Task<> HomeController::fetchServerAndSetCommunityUrl()
{
    async::OwnerGuard guard(this);
    if (!m_session || !m_state.selectedServer)
        co_return;
    QPointer<SessionContext> session = m_session;
    const QString id = m_state.selectedServer->id();
    // Read but not raised: the fetch belongs to the opening that is under way.
    const quint64 generation = m_openGeneration;
    // Without an id there is nothing to ask for, so the server is marked unreachable without a
    // request.
    if (id.isEmpty()) {
        setState([](HomeState &s) { s.serverReachable = false; });
        co_return;
    }
    // Empty means not known yet, as opposed to true or false, until the answer is in.
    setState([](HomeState &s) { s.serverReachable.reset(); });
    auto fetching = session->servers().getServerResult(id);
    const ServerFetch fetch = co_await std::move(fetching);
    // The user moved on: this answer belongs to a server that is no longer open.
    if (!guard || !session || generation != m_openGeneration || !m_state.selectedServer ||
        m_state.selectedServer->id() != id)
        co_return;
    if (fetch.gone) {
        co_await handleServerGone(id);
        co_return;
    }
    if (!fetch.server) {
        setState([](HomeState &s) { s.serverReachable = false; });
        co_return;
    }
    Server fresh = *fetch.server;
    setState([&](HomeState &s) {
        for (qsizetype i = 0; i < s.servers.size(); ++i)
            if (s.servers[i].id() == id) {
                // The fetched server takes over the membership of the listed one before it is
                // stored. The same merged value then goes into both the list and the selection, so
                // the two agree.
                fresh = fresh.withMembershipOf(s.servers[i]);
                QList<Server> list = s.servers;
                list[i] = fresh;
                s.servers = list;
                break;
            }
        setSelectedServer(s, fresh);
        s.serverReachable = fresh.online();
        // An offline answer leaves the hosting status and its gate in place.
        if (fresh.online()) {
            s.hostingStatus.reset();
            m_hostingGate.reset();
        }
    });
    if (m_session)
        co_await ApiConfig::setCurrentCommunityBaseUrl(*m_session, fresh.apiUrl(), fresh.online());
    if (!guard)
        co_return;
    if (isOffgrid())
        async::detach(this, loadUsername(true), "home name load");
    // Comes last because the pool is built from the online flags and addresses that were just
    // updated.
    syncCommunityWsPool();
}

// Takes the server out of the list and, if it was the open one, clears the selection. Another
// server that is open stays selected.
QCoro::Task<> HomeController::handleServerGone(QString serverId)
{
    async::OwnerGuard guard(this);
    m_state.kickedBanned.remove(serverId);
    setState([&](HomeState &s) {
        QList<Server> list;
        for (const Server &server : s.servers)
            if (server.id() != serverId)
                list << server;
        s.servers = list;
        if (s.selectedServer && s.selectedServer->id() == serverId) {
            setSelectedServer(s, std::nullopt);
            s.selectedChannel.reset();
            // Off-grid mode does not fall back to home, so neither a server nor home is shown and
            // the check below opens another server. With A and B listed and A gone, B is opened.
            s.showHome = !isOffgrid();
        }
        s.serverReachable.reset();
    });
    m_view.showSnack({QStringLiteral("server_no_longer_exists"), {}, home::Snack::kDuration});
    if (!m_state.selectedServer && !m_state.showHome && !m_state.servers.isEmpty()) {
        co_await selectFirstServer();
        if (!guard)
            co_return;
    }
    // Saved after the new selection is made, so the stored state does not name the removed server.
    saveAppState();
}

// Does nothing if a server is already selected. In off-grid mode it prefers the address
// prepareOffgridServer stored last; if that is no longer listed, or in the other modes, the first
// server in the list is opened.
QCoro::Task<> HomeController::selectFirstServer()
{
    async::OwnerGuard guard(this);
    if (m_state.servers.isEmpty() || m_state.selectedServer)
        co_return;
    std::optional<Server> first;
    if (isOffgrid()) {
        const std::optional<QString> url = m_app.offgridServers().lastSelectedUrlNow();
        if (!guard)
            co_return;
        if (url && !url->isEmpty())
            for (const Server &s : m_state.servers)
                if (s.apiUrl() == *url) {
                    first = s;
                    break;
                }
    }
    if (m_state.servers.isEmpty() || m_state.selectedServer)
        co_return;
    // first() is evaluated even when a server was found, so the list must not be empty here; the
    // check above makes sure of that.
    co_await openServer(first.value_or(m_state.servers.first()));
}

// Hands the pool the addresses of the online servers in rail order, plus the address of the
// selected one. With A online and B selected but offline, the list holds A while the current
// address is B's.
void HomeController::syncCommunityWsPool()
{
    if (!m_session)
        return;
    QStringList urls;
    const QList<Server> rail = railOrder();
    for (const Server &s : rail)
        if (s.online() && !s.apiUrl().isEmpty())
            urls << s.apiUrl();
    const std::optional<QString> current =
        m_state.selectedServer ? std::optional(m_state.selectedServer->apiUrl()) : std::nullopt;
    async::detach(this, m_session->communityPool().sync(urls, current), "home socket pool");
}

QCoro::Task<> HomeController::connectVoice(Json channel, CommunityTarget server)
{
    async::OwnerGuard guard(this);
    // Read before the target is moved into the connect call below. An empty id becomes no value.
    const std::optional<QString> serverId = server.serverId.isEmpty() ? std::nullopt : std::optional(server.serverId);
    // A channel whose id is missing or not a string gives an empty id instead of an exception.
    const Json *id = json::member(channel, "id");
    const QString channelId = id && id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString();
    setState([&](HomeState &s) { s.connectingVoiceChannelId = channelId; });
    const std::optional<QString> avatar =
        m_state.communityAvatarUrl ? m_state.communityAvatarUrl : m_state.profileAvatarUrl;
    std::exception_ptr failure;
    // The exception is held back so that the connecting mark is also cleared after a failure; it
    // is thrown on at the end.
    auto call = caught([&] { return m_voice.connectToVoice(std::move(channel), std::move(server), avatar); });
    const auto called = co_await std::move(call);
    failure = called.error;
    if (guard)
        setState([&](HomeState &s) {
            s.connectingVoiceChannelId.reset();
            // Asks the voice session itself instead of relying on the absence of an error: a call
            // that returned without connecting must not set a voice server.
            if (m_voice.isConnected()) {
                s.voiceServerId = serverId;
                m_voice.setServerId(serverId);
            }
        });
    if (failure)
        std::rethrow_exception(failure);
}

// The voice server is cleared after leaving has finished. If leaving throws, the state keeps it.
QCoro::Task<> HomeController::leaveVoice()
{
    async::OwnerGuard guard(this);
    co_await m_voice.leaveVoice();
    if (guard)
        setState([](HomeState &s) { s.voiceServerId.reset(); });
}

// Unlike leaveVoice it waits for nothing, so the voice server is cleared before the caller gets
// the task back.
QCoro::Task<> HomeController::disconnectVoice()
{
    m_voice.disconnectVoice();
    setState([](HomeState &s) { s.voiceServerId.reset(); });
    co_return;
}

void HomeController::removeServerFromList(const QString &serverId, bool isOwner)
{
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine while captures would go with the temporary lambda at the first
    // suspension.
    async::detach(
        this,
        [](HomeController *self, QString serverId, bool isOwner) -> QCoro::Task<> {
            async::OwnerGuard guard(self);
            // A server whose removal is still running is skipped, so a second click sends no
            // second request.
            if (!self->m_session || self->m_state.removingServers.contains(serverId))
                co_return;
            QPointer<SessionContext> session = self->m_session;
            self->setState([&](HomeState &s) { s.removingServers.insert(serverId); });
            auto leaving = caught([&] {
                // An owner deletes the server and others leave it; in off-grid mode an owner
                // leaves as well.
                return isOwner && !self->isOffgrid() ? session->servers().deleteServer(serverId)
                                                     : session->servers().leaveServer(serverId);
            });
            const Caught<bool> left = co_await std::move(leaving);
            const std::exception_ptr failure = left.error;
            const bool ok = left.value.value_or(false);
            if (!guard)
                co_return;
            // The mark is taken back before the error is thrown on, otherwise the check above
            // would block every later attempt. The selection is not touched.
            if (failure) {
                self->setState([&](HomeState &s) { s.removingServers.remove(serverId); });
                std::rethrow_exception(failure);
            }
            // An answer of false shows the message but does not end the removal; the steps below
            // still run and the list is loaded again.
            if (!ok)
                self->m_view.showSnack({QStringLiteral("action_failed"), {}, home::Snack::kDuration});
            self->m_state.kickedBanned.remove(serverId);
            self->setState([&](HomeState &s) {
                if (s.selectedServer && s.selectedServer->id() == serverId) {
                    self->setSelectedServer(s, std::nullopt);
                    s.selectedChannel.reset();
                    s.showHome = !self->isOffgrid();
                }
            });
            co_await self->loadServers();
            if (!guard)
                co_return;
            // Cleared after the reload, so the server stays marked while the old list is still in
            // place.
            self->setState([&](HomeState &s) { s.removingServers.remove(serverId); });
            if (!self->m_state.selectedServer && !self->m_state.showHome) {
                co_await self->selectFirstServer();
                if (!guard)
                    co_return;
            }
            self->saveAppState();
        }(this, serverId, isOwner),
        "home server removal");
}

QCoro::Task<> HomeController::prepareOffgridServer(Server server)
{
    async::OwnerGuard guard(this);
    if (!isOffgrid() || server.apiUrl().isEmpty() || !m_session)
        co_return;
    QPointer<SessionContext> session = m_session;
    TokenManager &tokens = session->app().tokens();
    // The tokens are switched only when they belong to another address, so opening the same server
    // again keeps the current sign-in.
    if (tokens.baseUrl() != server.apiUrl()) {
        co_await tokens.switchServer(server.apiUrl());
        if (!guard)
            co_return;
        // The session may have been replaced by the switch; the current one forgets the status.
        m_app.session().presence().clearLastOffgridStatus();
    }
    // selectFirstServer reads this address back to choose the server to open.
    m_app.offgridServers().setLastSelectedNow(server.apiUrl());
}

// Looks at the tokens of whichever server is current, so the answer fits a given server only after
// prepareOffgridServer has run for it.
bool HomeController::offgridNeedsLogin() const
{
    return isOffgrid() && m_session && !m_session->app().tokens().accessToken();
}

// Finishes an opening that openServer handed over: it asks for the login and then repeats the
// fetch, the subscription and the channel choice.
QCoro::Task<> HomeController::promptOffgridLogin(Server server)
{
    async::OwnerGuard guard(this);
    const std::optional<OffgridBookmark> bookmark = m_app.offgridServers().byUrlNow(server.apiUrl());
    if (!guard)
        co_return;
    setState([&](HomeState &s) {
        s.showHome = false;
        s.restoringFromCache = false;
        setSelectedServer(s, server);
        s.selectedChannel.reset();
        s.selectedConversation.reset();
        s.channelsLoading = false;
        s.serverReachable.reset();
    });
    // The prompt needs a bookmark; without one the server is shown as unreachable.
    if (!bookmark) {
        setState([](HomeState &s) { s.serverReachable = false; });
        co_return;
    }
    m_view.showSnack({QStringLiteral("offgrid_session_expired"),
                      {{QStringLiteral("host"), bookmark->displayHost()}},
                      home::Snack::kDuration});
    auto asking = m_view.promptOffgridLogin(*bookmark);
    const auto result = co_await std::move(asking);
    if (!guard)
        co_return;
    // A prompt closed without a login leaves the server selected but marked unreachable.
    if (!result) {
        setState([](HomeState &s) { s.serverReachable = false; });
        co_return;
    }
    announceDisplacedAccount(*result);
    // Switched off while the prompt was open, and on again now that the channels will really be
    // loaded.
    setState([](HomeState &s) { s.channelsLoading = true; });
    if (m_session)
        async::detach(ApiConfig::setCurrentCommunityBaseUrl(*m_session, server.apiUrl()), "home community url");
    co_await fetchServerAndSetCommunityUrl();
    if (!guard)
        co_return;
    subscribeCommunity();
    co_await applyChannelForCurrentServer();
}

// Speaks up only when the login pushed out another account with a known name; a missing or empty
// name shows nothing.
void HomeController::announceDisplacedAccount(const offgrid_session::OffgridSessionResult &result)
{
    if (!result.displacedUsername || result.displacedUsername->isEmpty())
        return;
    m_view.showSnack(
        {QStringLiteral("offgrid_account_replaced"),
         {{QStringLiteral("name"), *result.displacedUsername}, {QStringLiteral("host"), hostOf(result.url)}},
         home::Snack::kDuration});
}

QCoro::Task<> HomeController::openConnectServerDialog()
{
    async::OwnerGuard guard(this);
    auto asking = m_view.promptOffgridConnect();
    const auto result = co_await std::move(asking);
    if (!guard || !result)
        co_return;
    announceDisplacedAccount(*result);
    co_await loadServers(result->serverId);
    // Asked after the servers are loaded with the new one passed along, so the password dialog
    // opens over the updated list.
    if (guard && result->mustChangePassword)
        co_await m_view.openForcedPasswordChange();
}
