#include "core/chat/channel_chat_store.h"

#include <QLoggingCategory>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/messaging/message_service.h"

ChannelChatStore::ChannelChatStore(SessionContext &session, QObject *parent) : QObject(parent), m_session(session) {}

ChannelChatStore::~ChannelChatStore() = default;

std::optional<QList<ChatMessage>> ChannelChatStore::cached(const QString &channelId)
{
    if (const QList<ChatMessage> *live = m_live.value(channelId)) {
        m_cache.get(channelId); // keeps its place among the most recent
        return live->size() > kMaxCachedMessages ? live->mid(live->size() - kMaxCachedMessages) : *live;
    }
    return m_cache.get(channelId);
}

void ChannelChatStore::setLive(const QString &channelId, const QList<ChatMessage> *messages)
{
    m_live.insert(channelId, messages);
}

void ChannelChatStore::clearLive(const QString &channelId, const QList<ChatMessage> *messages)
{
    if (m_live.value(channelId) == messages)
        m_live.remove(channelId);
}

void ChannelChatStore::setCached(const QString &channelId, QList<ChatMessage> messages)
{
    if (messages.size() > kMaxCachedMessages)
        messages.remove(0, messages.size() - kMaxCachedMessages);
    m_cache.put(channelId, std::move(messages));
}

void ChannelChatStore::clearCached(const QString &channelId)
{
    m_cache.remove(channelId);
}

QString ChannelChatStore::nextTempId()
{
    return QStringLiteral("temp_%1_%2").arg(m_session.app().nowMs() * 1000).arg(m_tempCounter++);
}

void ChannelChatStore::enqueue(const QueuedMessage &entry, const ChatMessage &temp)
{
    m_queue.append(entry);
    m_temps.insert(entry.tempId, temp);
    m_order.append(entry.tempId);
    async::detach(this, drain(), "posting queued messages");
}

bool ChannelChatStore::retry(const QString &tempId)
{
    const auto found = m_failed.find(tempId);
    if (found == m_failed.end())
        return false;
    const QueuedMessage entry = *found;
    m_failed.erase(found);
    const auto temp = m_temps.find(tempId);
    if (temp == m_temps.end()) {
        m_order.removeAll(tempId);
        return false;
    }
    *temp = temp->copyWith({.isPending = true, .isFailed = false});
    m_queue.append(entry);
    async::detach(this, drain(), "posting queued messages");
    return true;
}

void ChannelChatStore::forget(const QString &tempId)
{
    m_failed.remove(tempId);
    m_temps.remove(tempId);
    m_order.removeAll(tempId);
}

bool ChannelChatStore::startReplyFetch(const QString &messageId)
{
    if (m_replyFetches.contains(messageId) || m_missingReplyTargets.contains(messageId))
        return false;
    if (m_replyFetches.size() >= kMaxReplyTargetIds)
        m_replyFetches.clear();
    m_replyFetches.insert(messageId);
    return true;
}

void ChannelChatStore::endReplyFetch(const QString &messageId, bool notFound)
{
    m_replyFetches.remove(messageId);
    if (!notFound)
        return;
    if (m_missingReplyTargets.size() >= kMaxReplyTargetIds)
        m_missingReplyTargets.clear();
    m_missingReplyTargets.insert(messageId);
}

bool ChannelChatStore::isQueued(const QString &tempId) const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [&](const QueuedMessage &q) { return q.tempId == tempId; });
}

QList<ChatMessage> ChannelChatStore::outgoingOf(const QString &channelId) const
{
    QList<ChatMessage> out;
    for (const QString &id : m_order) {
        const auto temp = m_temps.constFind(id);
        if (temp != m_temps.constEnd() && temp->channelId() == channelId)
            out.append(*temp);
    }
    return out;
}

QCoro::Task<> ChannelChatStore::drain()
{
    if (m_sending)
        co_return;
    m_sending = true;
    async::OwnerGuard guard(this);
    while (!m_queue.isEmpty()) {
        const QueuedMessage entry = m_queue.takeFirst();
        OutgoingMessage out;
        out.target = entry.target;
        out.channelId = entry.channelId;
        out.content = entry.content;
        out.attachmentUrl = entry.attachmentUrl;
        out.attachmentPreview = entry.attachmentPreview;
        out.replyToId = entry.replyToId;
        out.forwarded = entry.forwarded;
        out.sticker = entry.sticker;
        auto sending = m_session.messages().sendMessageDetailed(std::move(out));
        const SendResult result = co_await std::move(sending);
        if (!guard)
            co_return;
        if (std::holds_alternative<SendOk>(result)) {
            settle(entry, true);
        } else if (const auto *refusal = std::get_if<SendTimedOut>(&result)) {
            // The server will refuse the rest too: all of it fails now and waits for a retry.
            const QList<QueuedMessage> rest = std::exchange(m_queue, {});
            settle(entry, false);
            for (const QueuedMessage &queued : rest)
                settle(queued, false);
            Q_EMIT timedOut(refusal->timeout);
        } else {
            settle(entry, false);
        }
    }
    m_sending = false;
}

void ChannelChatStore::settle(const QueuedMessage &entry, bool sent)
{
    if (sent) {
        m_temps.remove(entry.tempId);
        m_order.removeAll(entry.tempId);
    } else {
        m_failed.insert(entry.tempId, entry);
        if (auto temp = m_temps.find(entry.tempId); temp != m_temps.end())
            *temp = temp->copyWith({.isPending = false, .isFailed = true});
    }
    markCached(entry.channelId, entry.tempId, !sent);
    Q_EMIT sendSettled(entry.channelId, entry.tempId, sent);
}

void ChannelChatStore::markCached(const QString &channelId, const QString &tempId, bool failed)
{
    std::optional<QList<ChatMessage>> list = m_cache.get(channelId);
    if (!list)
        return;
    for (ChatMessage &m : *list) {
        if (m.id() == tempId) {
            m = m.copyWith({.isPending = false, .isFailed = failed});
            m_cache.put(channelId, std::move(*list));
            return;
        }
    }
}
