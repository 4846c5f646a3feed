// Share intake of the home state: content shared into the app waits in the session's inbox until
// the window asks where it goes, opens that channel or conversation and hands the content to its
// composer as a draft. One share is routed at a time; one that arrives meanwhile goes next.
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"

void HomeController::startShare()
{
    if (!m_session)
        return;
    const QPointer<HomeController> self(this);
    m_pendingShareSub = m_session->pendingShare().current().listen(this, [self](const std::optional<PendingShare> &) {
        if (self)
            async::detach(self, self->maybeHandlePendingShare(), "routing a share");
    });
    // A share that came before the window existed.
    m_view.afterFirstFrame([self] {
        if (self)
            async::detach(self, self->maybeHandlePendingShare(), "routing a share");
    });
}

void HomeController::stopShare()
{
    m_pendingShareSub.cancel();
}

std::shared_ptr<home::ConversationsSource> HomeController::sharedConversations()
{
    if (!m_conversations && m_session)
        m_conversations = std::make_shared<home::CentralConversationsSource>(m_session->dms());
    return m_conversations;
}

void HomeController::setConversations(std::shared_ptr<home::ConversationsSource> source)
{
    m_conversations = std::move(source);
}

QCoro::Task<> HomeController::maybeHandlePendingShare()
{
    if (!m_session || m_state.handlingShare || m_stopped)
        co_return;
    const std::optional<PendingShare> share = m_session->pendingShare().current().value();
    if (!share || share->isEmpty())
        co_return;
    setState([](HomeState &s) { s.handlingShare = true; });
    async::OwnerGuard guard(this);
    auto routing = routeShare(*share);
    std::exception_ptr error;
    auto call = caught(std::move(routing));
    const auto called = co_await std::move(call);
    error = called.error;
    if (!guard)
        co_return;
    setState([](HomeState &s) { s.handlingShare = false; });
    if (error) {
        qCWarning(lcHome).noquote() << QStringLiteral("Error routing a share: ") + async::describe(error);
        m_view.showSnack({QStringLiteral("action_failed"), {}, home::Snack::kDuration});
    }
    // A share published while this one was being routed goes next (never the same one again).
    const std::optional<PendingShare> next = m_session ? m_session->pendingShare().current().value() : std::nullopt;
    if (next && !next->isEmpty() && next != share)
        async::detach(this, maybeHandlePendingShare(), "routing the next share");
}

QCoro::Task<> HomeController::routeShare(PendingShare share)
{
    async::OwnerGuard guard(this);
    auto picking = m_view.pickShareDestination(share);
    const std::optional<home::ShareDestination> picked = co_await std::move(picking);
    if (!guard)
        co_return;
    // A dismissed sheet drops the share too; a share that came while the sheet was open stays.
    if (m_session && m_session->pendingShare().current().value() == share)
        m_session->pendingShare().clear();
    if (!picked)
        co_return;

    home::ShareDestination destination = *picked;
    if (destination.kind == home::ShareDestination::Kind::toSelf) {
        const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
        std::optional<Conversation> own;
        if (source) {
            auto making = source->ownConversation();
            own = co_await std::move(making);
        }
        if (!guard)
            co_return;
        if (!own) {
            m_view.showSnack({QStringLiteral("share_self_failed"), {}, home::Snack::kDuration});
            co_return;
        }
        destination = home::ShareDestination::toConversation(*own);
    }

    // Taken without a change notice of its own: the navigation below repaints.
    m_state.shareDraftText = share.text.isEmpty() ? std::nullopt : std::optional<QString>(share.text);
    m_state.shareDraftFiles = share.files;
    m_state.shareDraftForwarded = share.forwarded;
    ++m_state.shareDraftNonce;

    if (destination.kind == home::ShareDestination::Kind::channel) {
        auto opening = openServerForShare(destination.server, destination.channel);
        co_await std::move(opening);
    } else {
        openDmForShare(destination.conversation);
    }
}

void HomeController::openDmForShare(const Conversation &conversation)
{
    setState([&](HomeState &s) { showConversation(s, conversation); });
    saveAppState();
    scheduleShareDraftClear();
}

void HomeController::showConversation(HomeState &state, const Conversation &conversation)
{
    state.showHome = true;
    state.showDiscover = false;
    state.showFriendsView = false;
    setSelectedServer(state, std::nullopt);
    state.selectedChannel.reset();
    state.selectedConversation = conversation;
    state.dmPartner.reset();
    state.conversationUnread = 0;
}

QCoro::Task<> HomeController::openServerForShare(Server server, Channel channel)
{
    async::OwnerGuard guard(this);
    auto opening = openServer(std::move(server), true, std::move(channel));
    co_await std::move(opening);
    if (guard)
        scheduleShareDraftClear();
}

void HomeController::scheduleShareDraftClear()
{
    const QPointer<HomeController> self(this);
    m_view.afterFirstFrame([self] {
        if (!self)
            return;
        self->setState([](HomeState &s) {
            s.shareDraftText.reset();
            s.shareDraftFiles.clear();
            s.shareDraftForwarded = false;
        });
    });
}
