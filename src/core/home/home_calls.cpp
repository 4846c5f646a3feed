// Calls between users in the home window: the session's call service runs while the window does,
// and the call that rings for the user is the card's call. Answering selects the call's
// conversation; the call itself starts in that conversation's view. Ring tones and the voice room
// come with the voice engine.
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/home/conversations_source.h"
#include "core/home/home_controller.h"

void HomeController::startCalls()
{
    if (!m_session || isOffgrid())
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    m_callsChanged = connect(&calls, &dm::DmCallService::changed, this, &HomeController::onDmCallsChanged);
    async::detach(this, calls.start(), "starting the call service");
}

void HomeController::stopCalls()
{
    if (!m_callsChanged)
        return;
    disconnect(m_callsChanged);
    if (m_session)
        m_session->dmCalls().stop();
}

void HomeController::onDmCallsChanged()
{
    if (!m_session || m_stopped)
        return;
    const std::optional<dm::DmCall> incoming = m_session->dmCalls().incoming();
    const bool newCall = incoming && m_state.incomingCallId != incoming->id;
    setState([&incoming, newCall](HomeState &s) {
        if (!incoming || newCall) {
            s.incomingCallId = incoming ? std::optional(incoming->id) : std::nullopt;
            s.incomingCallConversation.reset();
        }
    });
    if (newCall)
        async::detach(this, loadIncomingCallConversation(incoming->id, incoming->conversationId),
                      "loading a call's conversation");
}

QCoro::Task<> HomeController::loadIncomingCallConversation(QString callId, QString conversationId)
{
    async::OwnerGuard guard(this);
    const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
    if (!source)
        co_return;
    auto loading = source->conversationById(conversationId);
    const std::optional<Conversation> loaded = co_await std::move(loading);
    // Dropped when the card moved on to another call, or went, meanwhile.
    if (!guard || !loaded || m_state.incomingCallId != callId)
        co_return;
    setState([&loaded](HomeState &s) { s.incomingCallConversation = *loaded; });
}

QCoro::Task<std::optional<Conversation>> HomeController::acceptIncomingCall()
{
    if (!m_session)
        co_return std::nullopt;
    const std::optional<dm::DmCall> call = m_session->dmCalls().incoming();
    if (!call)
        co_return std::nullopt;
    async::OwnerGuard guard(this);
    std::optional<Conversation> conversation = m_state.incomingCallConversation;
    if (!conversation || conversation->id() != call->conversationId) {
        const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
        if (!source)
            co_return std::nullopt;
        auto loading = source->conversationById(call->conversationId);
        conversation = co_await std::move(loading);
        if (!guard || !conversation)
            co_return std::nullopt;
    }
    setState([this, &conversation](HomeState &s) {
        s.incomingCallId.reset();
        s.incomingCallConversation.reset();
        showConversation(s, *conversation);
    });
    saveAppState();
    co_return conversation;
}

void HomeController::declineIncomingCall()
{
    if (!m_session)
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    const std::optional<dm::DmCall> call = calls.incoming();
    if (!call)
        return;
    async::detach(&calls, calls.decline(call->conversationId), "declining a call");
    setState([](HomeState &s) {
        s.incomingCallId.reset();
        s.incomingCallConversation.reset();
    });
}
