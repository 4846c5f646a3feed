// Notification payloads and the round results of the global game: what a notification that
// opened the app names becomes a selection, and unseen round results are presented one at a time.
#include "core/api/api_clients.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/home/push_payload.h"
#include "core/home/round_results.h"
#include "core/home/voice_session.h"
#include "core/push/push_service.h"
#include "core/services/app_mode.h"
#include "core/services/friend_service.h"

// Turns the stored string map into a JSON object and hands it to applyPushPayload, so a
// notification that opened the app takes the same path as any other payload.
void HomeController::applyPendingPushPayload()
{
    if (!m_session)
        return;
    const std::optional<::PushPayload> pending = m_session->app().push().getPendingOpenPayload();
    if (!pending)
        return;
    // Starts as an object, so a payload without entries is read as an empty object and not as
    // null.
    Json payload = Json::object();
    for (auto it = pending->cbegin(); it != pending->cend(); ++it)
        payload[it.key().toStdString()] = it.value().toStdString();
    applyPushPayload(payload);
}

// Changes the state at once and leaves everything that has to wait to detached tasks, so the
// caller never waits for a network answer.
void HomeController::applyPushPayload(const Json &json)
{
    using Kind = home::PushPayload::Kind;
    const home::PushPayload payload = home::PushPayload::read(json);
    // Returns a copy, which stays valid if the server list is replaced later. A server the user is
    // not a member of gives no value, and the cases that use this then do nothing.
    const auto listed = [this](const QString &serverId) -> std::optional<Server> {
        for (const Server &server : m_state.servers)
            if (server.id() == serverId)
                return server;
        return std::nullopt;
    };
    switch (payload.kind) {
    case Kind::none:
        return;
    case Kind::dmCall:
    case Kind::dmCallAccept:
        if (m_callOpener)
            m_callOpener(payload.raw, payload.kind == Kind::dmCallAccept);
        return;
    case Kind::dm:
        async::detach(this, openDmById(payload.conversationId), "opening a notified conversation");
        saveAppState();
        return;
    case Kind::friendRequest:
        setState([this](HomeState &s) {
            s.showHome = true;
            s.showDiscover = false;
            s.showFriendsView = true;
            // Called inside the same state change, so the tab and the flags that show the friends
            // view arrive together.
            openFriendsOn(s);
            setSelectedServer(s, std::nullopt);
            s.selectedChannel.reset();
            s.selectedConversation.reset();
        });
        if (m_session)
            async::detach(this, m_session->friends().refresh(true), "reloading friends for a request");
        return;
    case Kind::sparksGift:
        if (const auto server = listed(payload.serverId))
            m_view.showServerSparks(*server);
        return;
    case Kind::quorinWorldResult:
        // Called for its effect alone: the presenter exists from here on, even if the load finds
        // no results.
        roundResults();
        async::detach(this, presentPayloadResults(payload.gameId), "loading round results");
        return;
    case Kind::channel:
    case Kind::voiceWaiting: {
        const auto server = listed(payload.serverId);
        if (!server)
            return;
        // Both kinds lead to the channel, but a channel notification also opens the chat of that
        // channel, while a waiting call leaves the open chats as they are.
        const bool openChat = payload.kind == Kind::channel;
        const QString channelId = payload.channelId;
        // The pending channel has to be in the state before openServer runs, because that is how
        // the choice survives the clearing of the selected channel.
        setState([&](HomeState &s) {
            s.pendingChannelId = channelId;
            if (openChat)
                s.openVoiceChats.insert(channelId);
        });
        // The linked channel is selected once the server's channels are in; never joined from here.
        async::detach(this, openServer(*server, false), "opening a notified channel");
        return;
    }
    }
}

// Fills in a conversation that is already selected by its id. If the load brings nothing, the
// selection stays as it was.
QCoro::Task<> HomeController::loadConversationById(QString conversationId)
{
    async::OwnerGuard guard(this);
    // The shared pointer keeps the source alive across the wait, even if the controller lets go of
    // it meanwhile.
    const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
    if (!source)
        co_return;
    auto loading = source->conversationById(conversationId);
    const std::optional<Conversation> loaded = co_await std::move(loading);
    if (!guard || !loaded)
        co_return;
    // Dropped when another conversation was opened meanwhile.
    if (!m_state.selectedConversation || m_state.selectedConversation->id() != conversationId)
        co_return;
    setState([&loaded](HomeState &s) { s.selectedConversation = *loaded; });
}

void HomeController::openFriendsOn(HomeState &state)
{
    state.friendsTab = home::FriendsTab::pending;
    // Goes up even when the pending tab was already chosen, for example from 3 to 4, so a repeated
    // request still differs from the previous state.
    ++state.friendsTabNonce;
}

// Builds the presenter on first use and returns the same one afterwards. The presenter reaches the
// controller through the hooks, which test the QPointer before they use it.
home::RoundResultsPresenter &HomeController::roundResults()
{
    if (m_roundResults)
        return *m_roundResults;
    const QPointer<HomeController> self(this);
    home::RoundResultsPresenter::Hooks hooks;
    // The session's client is fetched at each call, so a load after a change of session uses the
    // new one; without a session a null client is passed on. The mode is captured by reference and
    // has to outlive the presenter.
    hooks.load = [self, &mode = m_app.mode()]() -> QCoro::Task<QList<home::RoundResult>> {
        std::shared_ptr<ApiClient> core;
        if (self && self->m_session)
            core = self->m_session->api().coreApi;
        return home::unseenRoundResults(mode, std::move(core));
    };
    hooks.announce = [self](const home::RoundResult &result) {
        if (!self)
            return;
        // The callback may come much later, so it checks both the controller and the presenter
        // again before the card is shown.
        self->m_view.announceRoundResult(result, [self, result] {
            if (self && self->m_roundResults)
                self->m_roundResults->showNow(result);
        });
    };
    hooks.show = [self](const home::RoundResult &result) {
        if (self)
            async::detach(self, self->showRoundResult(result), "showing a round result");
    };
    // Quiet: not in a call (typing is not known to the window yet).
    hooks.isQuiet = [self] { return self && !self->m_voice.isConnected(); };
    m_roundResults = new home::RoundResultsPresenter(std::move(hooks), this);
    return *m_roundResults;
}

// Shows the card, marks the result as seen, and only then reports a failure or goes to the game. A
// card that throws therefore cannot keep the result from being marked.
QCoro::Task<> HomeController::showRoundResult(home::RoundResult result)
{
    async::OwnerGuard guard(this);
    // Copied first because the result is moved into the card below, while marking still needs its
    // id.
    const QString gameId = result.gameId;
    // Taken before the card opens, so the result is marked with the client of the session it was
    // shown in.
    std::shared_ptr<ApiClient> core = m_session ? m_session->api().coreApi : nullptr;
    // caught turns an exception into a value, which lets the code below run before the failure is
    // thrown on.
    auto card = caught([this, &result] { return m_view.showRoundResultCard(std::move(result)); });
    const Caught<bool> shown = co_await std::move(card);
    const std::exception_ptr failure = shown.error;
    // A failed card has no value and counts as not wanting to go to the game.
    const bool goToGame = shown.value.value_or(false);
    // Seen once its card was shown, also when the card failed.
    auto marking = home::markRoundResultSeen(m_app.mode(), std::move(core), gameId);
    co_await std::move(marking);
    if (failure)
        std::rethrow_exception(failure);
    if (!guard || !goToGame)
        co_return;
    auto opening = openQuorinKingdom();
    co_await std::move(opening);
}

QCoro::Task<> HomeController::presentPayloadResults(QString gameId)
{
    async::OwnerGuard guard(this);
    std::shared_ptr<ApiClient> core = m_session ? m_session->api().coreApi : nullptr;
    auto loading = home::unseenRoundResults(m_app.mode(), std::move(core));
    const QList<home::RoundResult> results = co_await std::move(loading);
    if (!guard)
        co_return;
    // Nothing is unseen, for instance because the result was already shown; the notification then
    // leads to the game itself.
    if (results.isEmpty()) {
        auto opening = openQuorinKingdom();
        co_await std::move(opening);
        co_return;
    }
    home::RoundResultsPresenter &presenter = roundResults();
    // With results g1, g2 and g3 and a notification for g2, g2 is shown now while g1 and g3 are
    // added to the presenter. If the named game is not among them, all are just added.
    for (const home::RoundResult &result : results) {
        if (result.gameId == gameId)
            presenter.showNow(result);
        else
            presenter.add(result);
    }
}

// Runs after the first frame, when the controller may already be stopped; it then leaves before a
// presenter is built. Off-grid mode skips the check as well.
QCoro::Task<> HomeController::checkRoundResults()
{
    if (m_stopped || isOffgrid())
        co_return;
    auto refreshing = roundResults().refresh();
    co_await std::move(refreshing);
}

QCoro::Task<> HomeController::openQuorinKingdom()
{
    async::OwnerGuard guard(this);
    auto switching = m_view.requestVoiceViewMode(voice_view::VoiceViewMode::quorinWorld);
    co_await std::move(switching);
    if (!guard)
        co_return;
    // Read after the view mode has switched, since the call may have ended or moved during that
    // wait.
    const std::optional<QString> channelId = m_voice.isConnected() ? m_voice.channelId() : std::nullopt;
    std::optional<Server> server;
    if (m_state.voiceServerId)
        for (const Server &s : m_state.servers)
            if (s.id() == *m_state.voiceServerId)
                server = s;
    // Both are needed: a stored voice server without a running call is not enough, and neither is
    // a call whose server is no longer listed.
    if (!channelId || !server) {
        m_view.showSnack({QStringLiteral("qk_results_join_voice"), {}, home::Snack::kDuration});
        co_return;
    }
    if (m_state.selectedServer && m_state.selectedServer->id() == server->id() && m_state.selectedChannel &&
        m_state.selectedChannel->id() == *channelId)
        co_return; // the call view is already there
    const QString pending = *channelId;
    setState([&pending](HomeState &s) { s.pendingChannelId = pending; });
    auto opening = openServer(*server, false);
    co_await std::move(opening);
}
