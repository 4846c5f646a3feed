/*
 * Sends unanswered messages again for conversations without an open view once the core socket
 * connects. watch() records a conversation and follows the current socket; a connected state then
 * runs resend(), which builds one lane per conversation from the session's outbox. The open counts
 * decide which conversations are left to their own view.
 */
#include "core/dm/dm_resend.h"

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/dm/dm_send_lane.h"
#include "core/dm/dm_service.h"

namespace dm {

DmResender::DmResender(ApiClients &api, DMService &service) : QObject(&service), m_api(api), m_service(&service) {}

DmResender &DMService::resender()
{
    // Made on first use and parented to the service, which therefore owns it.
    if (!m_resender)
        m_resender = new DmResender(m_services.api, *this);
    return *m_resender;
}

void DmResender::noteOpened(const QString &conversationId)
{
    ++m_open[conversationId];
}

void DmResender::noteClosed(const QString &conversationId)
{
    // Counted per view: with two open, the first close leaves 1 and the conversation still counts
    // as open.
    if (--m_open[conversationId] <= 0)
        m_open.remove(conversationId);
}

void DmResender::watch(const ConversationInfo &conversation)
{
    m_waiting.insert(conversation.id, conversation);
    listen();
}

void DmResender::listen()
{
    const std::shared_ptr<WsClient> socket = m_api.coreWs;
    // Following the same socket twice would be pointless, so a repeated watch() returns here; a
    // replaced socket gets a new subscription after the old one is cancelled.
    if (!socket || socket == m_socket.lock())
        return;
    m_socketSub.cancel();
    m_socket = socket;
    m_socketSub = socket->connectionStateStream().listen(this, [this](const WsConnectionState &state) {
        if (state == WsConnectionState::connected)
            resend();
    });
}

void DmResender::resend()
{
    if (!m_service)
        return;
    // The whole set is taken at once, so each watch() is good for one connect, even for
    // conversations skipped below.
    const QHash<QString, ConversationInfo> waiting = std::exchange(m_waiting, {});
    DmOutbox &outbox = m_service->outbox();
    for (const ConversationInfo &conversation : waiting) {
        if (isOpen(conversation.id))
            continue; // the open state sends them again and shows it
        auto lane = std::make_shared<SendLane>();
        // Held entries are left to the worker already sending them, which keeps a message from
        // going out twice.
        for (const QueuedDm &entry : outbox.entriesOf(conversation.id))
            if (outbox.isUnanswered(entry.tempId) && !outbox.isHeld(entry.tempId))
                lane->queue.append(entry);
        if (lane->queue.isEmpty())
            continue;
        // The cached copies turn from failed to pending before the worker starts, so a view that
        // opens from the cache shows them as being sent.
        if (std::optional<QList<DmMessage>> cached = m_service->cachedMessages(conversation.id)) {
            for (DmMessage &m : *cached)
                for (const QueuedDm &entry : std::as_const(lane->queue))
                    if (m.id() == entry.tempId)
                        m = m.copyWith({.isFailed = false, .isPending = true});
            m_service->setCachedMessages(conversation.id, *cached);
        }
        async::detach(m_service, drainSendLane(lane, m_service, conversation), "sending direct messages again");
    }
}

} // namespace dm
