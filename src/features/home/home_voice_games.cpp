/*
 * Builds the bundle of callbacks and session objects through which a voice activity reaches the
 * rest of the app. Game requests go to the call's server, which is looked up anew for each
 * request, while the shared world's requests and events go through the session's core client and
 * socket. The callbacks may outlive the controller and the session, so they hold guards and check
 * them on each run. The invite and the egg follow the selected server instead, which can differ
 * from the call's.
 */
#include "features/home/home_voice_games.h"

#include <QPointer>

#include <algorithm>

#include "core/activities/quorin_kingdom_adapter.h"
#include "core/activities/quorin_world_clans.h"
#include "core/api/api_client.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/api/api_clients.h"
#include "core/base/async.h"
#include "core/bubbles/mpv_player.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/pets/pet_hooks.h"
#include "core/rewards/rewards_state.h"
#include "core/services/app_mode.h"
#include "features/channel_list/voice_invite_dialog.h"
#include "features/home/invite_dialog.h"
#include "features/shell/shell_hooks.h"
#include "features/voice/activities/quorin_world/quorin_world_clans.h"
#include "features/voice/activities/voice_activity_view.h"

namespace home_voice_games {

namespace {

// Looks the client up at the moment of a request, so a running game follows the call to another
// server. Null when the controller, its session or a server for the call is gone; the request
// functions turn that into an exception.
std::shared_ptr<ApiClient> clientOf(const QPointer<HomeController> &guard)
{
    const std::optional<CommunityTarget> server = guard ? callServer(*guard) : std::nullopt;
    return guard && guard->session() && server ? guard->session()->api().clientFor(*server) : nullptr;
}

// Holds the client for as long as its request runs.
QCoro::Task<Json> requestOn(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                            activities::GameServer::Query query, std::optional<Json> body)
{
    // Thrown inside a coroutine, so the error reaches whoever awaits the task and does not leave
    // the call itself.
    if (!client)
        throw std::runtime_error("no server for the call");
    // The verb decides what is sent on: GET takes the path and query, DELETE the path alone, and
    // the remaining case posts the path and body without the query.
    if (verb == "GET")
        co_return co_await client->get(std::move(path), std::move(query));
    if (verb == "DELETE")
        co_return co_await client->del(std::move(path));
    co_return co_await client->post(std::move(path), std::move(body));
}

QCoro::Task<Json> uploadOn(std::shared_ptr<ApiClient> client, QString path, QByteArray bytes, QString name,
                           std::optional<QString> mime)
{
    if (!client)
        throw std::runtime_error("no server for the call");
    co_return co_await client->uploadFile(std::move(path), std::move(bytes), std::move(name), std::move(mime));
}

// A finished task with no code, so that the invite callback can return the same type when the
// session is gone.
QCoro::Task<std::optional<QString>> noInviteCode()
{
    co_return std::nullopt;
}

} // namespace

// Prefers the server of the voice call over the one on screen: in a call on A while B is open, the
// answer is A. If A is no longer in the server list, or there is no call, it is B; with none
// selected it is nothing.
std::optional<CommunityTarget> callServer(const HomeController &controller)
{
    const HomeState &s = controller.state();
    if (s.voiceServerId) {
        const auto found = std::find_if(s.servers.cbegin(), s.servers.cend(),
                                        [&s](const Server &server) { return server.id() == *s.voiceServerId; });
        if (found != s.servers.cend())
            return CommunityTarget::of(*found);
    }
    if (s.selectedServer)
        return CommunityTarget::of(*s.selectedServer);
    return std::nullopt;
}

std::shared_ptr<VoiceActivityServices> services(HomeController &controller, const Channel &channel)
{
    SessionContext *session = controller.session();
    // Callers must expect null: without a session there is nothing to build the services from.
    if (!session)
        return nullptr;
    QPointer<HomeController> guard(&controller);
    auto games = std::make_shared<VoiceActivityServices>();
    games->channelId = channel.id();
    games->channelName = channel.name();
    // Plain pointers to the session's objects, without the guards the callbacks have, so they are
    // good only while the session lives.
    games->chessAttested = &session->chessAttested();
    games->kingdomSaves = &session->kingdomSaves();
    games->cosmetics = &session->cosmetics();
    games->windowHost = shellHooks(controller.app()).activityWindow;
    // Read once, here; a later change of mode does not reach a bundle already made.
    games->offgrid = controller.app().mode().offgrid();
    // The target carries only the id, so the name comes from the server list. It is fixed here,
    // while the requests below look the server up each time.
    if (const std::optional<CommunityTarget> server = callServer(controller))
        for (const Server &s : controller.state().servers)
            if (s.id() == server->serverId)
                games->serverName = s.name();
    // A plain lambda that passes everything by value into the coroutine, so the request does not
    // depend on the lambda's captures once it has started.
    games->post = [guard](QString path, Json body) {
        return requestOn(clientOf(guard), "POST", std::move(path), {}, std::move(body));
    };
    games->server.request = [guard](QByteArray verb, QString path, activities::GameServer::Query query,
                                    std::optional<Json> body) {
        return requestOn(clientOf(guard), std::move(verb), std::move(path), std::move(query), std::move(body));
    };
    games->server.upload = [guard](QString path, QByteArray bytes, QString name, std::optional<QString> mime) {
        return uploadOn(clientOf(guard), std::move(path), std::move(bytes), std::move(name), std::move(mime));
    };
    games->server.baseUrl = [guard]() -> QString {
        const std::shared_ptr<ApiClient> client = clientOf(guard);
        return client ? client->baseUrl() : QString();
    };
    // The invite and the egg are those of the selected server.
    games->invite = [guard, channel](QWidget *anchor) {
        if (!guard || !guard->session() || !guard->state().selectedServer)
            return;
        SessionContext &s = *guard->session();
        QPointer<SessionContext> sessionGuard(&s);
        // A copy, since the selection in the state may change while the invite is open. The target
        // for the code is taken from the same copy, so dialog and code name one server.
        const Server server = *guard->state().selectedServer;
        VoiceInviteDialog::Deps deps;
        deps.code = [sessionGuard, target = CommunityTarget::of(server)]() -> QCoro::Task<std::optional<QString>> {
            return sessionGuard ? InviteDialog::inviteCodeFor(*sessionGuard, target) : noInviteCode();
        };
        async::detach(anchor, openVoiceInvite(anchor, s, server, channel, std::move(deps)), "game voice invite");
    };
    // Set only when a server is selected and the app is not offgrid. The callback checks the
    // selection again, as it may be gone by the time it runs.
    if (!games->offgrid && controller.state().selectedServer)
        games->showDrop = [guard](QWidget *anchor) {
            if (!guard || !guard->state().selectedServer)
                return;
            PetHooks &hooks = petHooks(guard->app());
            if (hooks.egg)
                hooks.egg(anchor, guard->state().selectedServer->id());
        };
    // The shared world game talks to the central service and hears its socket.
    QPointer<SessionContext> sessionGuard(session);
    games->core.request = [sessionGuard](QByteArray verb, QString path, activities::GameServer::Query query,
                                         std::optional<Json> body) {
        // With the session gone the client is null, and requestOn reports that through the task.
        return requestOn(sessionGuard ? sessionGuard->api().coreApi : nullptr, std::move(verb), std::move(path),
                         std::move(query), std::move(body));
    };
    // Without a core socket neither coreListen nor coreReconnected is set.
    if (std::shared_ptr<WsClient> ws = session->api().coreWs) {
        // Held weakly, so the bundle does not keep the socket alive after the session lets go of
        // it.
        std::weak_ptr<WsClient> socket = ws;
        QPointer<HomeController> owner(&controller);
        games->coreListen = [socket, owner](QString type, std::function<void(const Json &)> handler) {
            const std::shared_ptr<WsClient> live = socket.lock();
            // The function returned to end the listening is empty in this case, so the caller must
            // test it before calling it.
            if (!live || !owner)
                return std::function<void()>();
            // Shared because std::function needs a copyable callable; all copies then cancel the
            // same subscription.
            auto sub = std::make_shared<reactive::Subscription>(live->on(type).listen(owner, std::move(handler)));
            return std::function<void()>([sub] { sub->cancel(); });
        };
        games->coreReconnected = [socket, owner](std::function<void()> handler) {
            const std::shared_ptr<WsClient> live = socket.lock();
            if (!live || !owner)
                return std::function<void()>();
            // A "connected" counts only after some other state since the last one (or the start).
            auto lost = std::make_shared<bool>(false);
            auto sub = std::make_shared<reactive::Subscription>(live->connectionStateStream().listen(
                owner, [lost, handler](WsConnectionState state) {
                    // For the states connected, other, connected, the handler runs once, at the
                    // last one. A first connected, or a second in a row, finds the flag unset and
                    // is ignored. The flag is shared, so copies of this callback see the same
                    // value.
                    if (state != WsConnectionState::connected) {
                        *lost = true;
                    } else if (*lost) {
                        *lost = false;
                        // Runs after the flag is cleared, so a further connected that arrives
                        // during the handler does not count as another reconnect.
                        handler();
                    }
                }));
            return std::function<void()>([sub] { sub->cancel(); });
        };
    }
    games->wearClan = [sessionGuard](QWidget *anchor) { return quorin_world_view::wearClan(anchor, sessionGuard); };
    games->giveClanTag = [guard](QWidget *anchor) { return quorin_world_view::giveClanTag(anchor, guard); };
    // Worked out from the current server list on each call, and false once the controller is gone.
    games->canGiveTag = [guard] {
        return guard && !activities::untaggedServersOfMine(guard->state().servers, guard->app().tokens().currentUserId())
                             .isEmpty();
    };
    games->serversChanged = [guard](std::function<void()> changed) {
        if (!guard)
            return std::function<void()>();
        // The controller is also the connection's context, so the connection ends with it. The
        // signal is the controller's general one and does not say what changed, so the handler
        // must not take a run as proof that the servers did.
        const QMetaObject::Connection c = QObject::connect(guard.data(), &HomeController::changed, guard.data(), changed);
        return std::function<void()>([c] { QObject::disconnect(c); });
    };
    games->mediaPlayers = bubbles::programPlayerFactory(controller.app().mediaVolume());
    QPointer<rewards::RewardsState> rewardsGuard(&session->rewards());
    // The guard is read only before the wait, so nothing captured is needed once the report is
    // under way; with the rewards gone the task just ends.
    games->reportKingdom = [rewardsGuard]() -> QCoro::Task<> {
        if (rewardsGuard)
            co_await rewardsGuard->reportQuorinKingdom();
    };
    return games;
}

} // namespace home_voice_games
