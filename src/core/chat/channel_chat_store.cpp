/*
 * Posts queued chat messages one at a time and keeps recent message lists per channel, so a send
 * can finish while no view shows its channel. enqueue() and retry() append to m_queue and start
 * drain(), which posts each entry and hands the result to settle(). That drops or fails the
 * temporary message, corrects the cached list and emits sendSettled. m_temps is the shared test of
 * whether a send still matters: once forget() has removed an id there, a late result is dropped
 * quietly. Sends that got no answer are queued again when a socket reports connected.
 */
#include "core/chat/channel_chat_store.h"

#include <QLoggingCategory>
#include <QUuid>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/services/messaging/message_service.h"

namespace {

// The stored message a post was answered with, when it reads as one with an id.
std::optional<ChatMessage> storedMessage(const std::optional<Json> &answer)
{
    if (!answer)
        return std::nullopt;
    try {
        ChatMessage m = ChatMessage::fromJson(*answer);
        if (!m.id().isEmpty())
            return m;
    } catch (...) {
        // The post itself succeeded, so an unreadable answer is only logged; settle() then counts
        // the send as sent, without a stored copy.
        qCInfo(lcEvents).noquote() << QStringLiteral("[events] a send's answer was not read: ") +
                                          async::describe(std::current_exception());
    }
    return std::nullopt;
}

} // namespace

ChannelChatStore::ChannelChatStore(ApiClients &api, MessageService &messages, const Clock &clock, QObject *parent)
    : QObject(parent), m_api(api), m_messages(messages), m_clock(clock)
{
    m_epochSub = api.communityWsEpoch.listen(this, [this](const qint64 &) { followSockets(); });
    followSockets();
}

ChannelChatStore::~ChannelChatStore() = default;

std::optional<QList<ChatMessage>> ChannelChatStore::cached(const QString &channelId)
{
    // A registered live list wins over the cached copy, which may lag behind it. Only the newest
    // part is returned: a list 5 messages over the limit is cut from index 5, as the oldest come
    // first.
    if (const QList<ChatMessage> *live = m_live.value(channelId)) {
        m_cache.get(channelId); // keeps its place among the most recent
        return live->size() > kMaxCachedMessages ? live->mid(live->size() - kMaxCachedMessages) : *live;
    }
    return m_cache.get(channelId);
}

// Keeps a bare pointer, so the list must stay alive until clearLive() is called or another list is
// registered for the channel.
void ChannelChatStore::setLive(const QString &channelId, const QList<ChatMessage> *messages)
{
    m_live.insert(channelId, messages);
}

void ChannelChatStore::clearLive(const QString &channelId, const QList<ChatMessage> *messages)
{
    // The pointer is compared because a second owner may have registered for the same channel: if
    // A registers, then B, a late clearLive() from A leaves B's list in place.
    if (m_live.value(channelId) == messages)
        m_live.remove(channelId);
}

void ChannelChatStore::setCached(const QString &channelId, QList<ChatMessage> messages)
{
    // The newest copied out: removing the rest from a list the caller still shares would copy
    // all of it first.
    if (messages.size() > kMaxCachedMessages)
        messages = messages.sliced(messages.size() - kMaxCachedMessages);
    m_cache.put(channelId, std::move(messages));
}

void ChannelChatStore::clearCached(const QString &channelId)
{
    m_cache.remove(channelId);
}

QString ChannelChatStore::nextTempId()
{
    // The counter keeps two ids made in the same millisecond apart: at 5 ms with the counter at 3
    // the id is "temp_5000_3", the next "temp_5000_4".
    return QStringLiteral("temp_%1_%2").arg(m_clock.nowMs() * 1000).arg(m_tempCounter++);
}

void ChannelChatStore::followSockets()
{
    // The old subscriptions go first, since this runs again whenever communityWsEpoch changes and
    // one connection must not trigger two resends.
    m_coreSub.cancel();
    m_communitySub.cancel();
    const auto onState = [this](const WsConnectionState &state) {
        if (state == WsConnectionState::connected)
            resendUnanswered();
    };
    ApiClients &api = m_api;
    if (api.coreWs)
        m_coreSub = api.coreWs->connectionStateStream().listen(this, onState);
    if (api.communityWs)
        m_communitySub = api.communityWs->connectionStateStream().listen(this, onState);
}

void ChannelChatStore::enqueue(QueuedMessage entry, const ChatMessage &temp)
{
    if (entry.nonce.isEmpty())
        entry.nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // All the bookkeeping comes before drain(), which runs at once up to its first wait: settle()
    // takes an id without an entry in m_temps for one whose echo has already come.
    m_nonces.insert(entry.nonce, entry.tempId);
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
    // Copied before the erase, which invalidates the iterator. The entry keeps its nonce, so an
    // echo of the earlier attempt still leads to this temporary message.
    const QueuedMessage entry = *found;
    m_failed.erase(found);
    m_unanswered.remove(tempId);
    const auto temp = m_temps.find(tempId);
    if (temp == m_temps.end()) {
        // The entry has already left m_failed, so forget() finds the nonce by searching for its
        // temporary id.
        forget(tempId);
        return false;
    }
    *temp = temp->copyWith({.isPending = true, .isFailed = false});
    markCached(entry.channelId, tempId, {.isPending = true, .isFailed = false});
    m_queue.append(entry);
    async::detach(this, drain(), "posting queued messages");
    return true;
}

void ChannelChatStore::resendUnanswered()
{
    // Collected first, because retry() changes the containers being read; following m_order
    // resends them in the order they were written.
    QList<QueuedMessage> again;
    for (const QString &id : std::as_const(m_order))
        if (m_unanswered.contains(id) && m_failed.contains(id))
            again.append(m_failed.value(id));
    for (const QueuedMessage &entry : std::as_const(again))
        if (retry(entry.tempId))
            Q_EMIT resending(entry.channelId, entry.tempId);
}

std::optional<QString> ChannelChatStore::tempIdOfNonce(const QString &nonce) const
{
    const auto found = m_nonces.constFind(nonce);
    if (nonce.isEmpty() || found == m_nonces.constEnd())
        return std::nullopt;
    return *found;
}

// Leaves m_queue alone: an entry still waiting there is posted all the same, and settle() then
// ends without emitting sendSettled.
void ChannelChatStore::forget(const QString &tempId)
{
    if (const auto entry = m_failed.constFind(tempId); entry != m_failed.constEnd())
        m_nonces.remove(entry->nonce);
    else
        m_nonces.removeIf([&](const auto &it) { return it.value() == tempId; });
    m_failed.remove(tempId);
    m_unanswered.remove(tempId);
    m_temps.remove(tempId);
    m_order.removeAll(tempId);
}

bool ChannelChatStore::startReplyFetch(const QString &messageId)
{
    if (m_replyFetches.contains(messageId) || m_missingReplyTargets.contains(messageId))
        return false;
    // A full set is emptied whole, which bounds its size at the cost that an id still being
    // fetched can be asked for again.
    if (m_replyFetches.size() >= kMaxReplyTargetIds)
        m_replyFetches.clear();
    m_replyFetches.insert(messageId);
    return true;
}

void ChannelChatStore::endReplyFetch(const QString &messageId, bool notFound)
{
    m_replyFetches.remove(messageId);
    // After any other failure the id is in neither set, so a later startReplyFetch() accepts it
    // again.
    if (!notFound)
        return;
    if (m_missingReplyTargets.size() >= kMaxReplyTargetIds)
        m_missingReplyTargets.clear();
    m_missingReplyTargets.insert(messageId);
}

bool ChannelChatStore::isQueued(const QString &tempId) const
{
    // False for the entry being posted right now, as drain() takes it out of the queue before it
    // waits.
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
    // One run serves the whole queue, which keeps the order: if B and C are queued while A is
    // being posted, their own drain() calls return here and the running loop posts B, then C.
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
        out.nonce = entry.nonce;
        auto sending = m_messages.sendMessageDetailed(std::move(out));
        const SendResult result = co_await std::move(sending);
        // The store may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!guard)
            co_return;
        if (const auto *ok = std::get_if<SendOk>(&result)) {
            settle(entry, true, storedMessage(ok->message));
        } else if (const auto *refusal = std::get_if<SendTimedOut>(&result)) {
            // The server will refuse the rest too: all of it fails now and waits for a retry.
            const QList<QueuedMessage> rest = std::exchange(m_queue, {});
            settle(entry, false);
            for (const QueuedMessage &queued : rest)
                settle(queued, false);
            Q_EMIT timedOut(refusal->timeout);
        } else {
            const auto *failed = std::get_if<SendFailed>(&result);
            // Only a send without any answer is marked for resending on reconnect; one the server
            // refused waits for a retry by hand.
            if (failed && !failed->answered && m_temps.contains(entry.tempId))
                m_unanswered.insert(entry.tempId);
            settle(entry, false);
        }
    }
    m_sending = false;
}

void ChannelChatStore::settle(const QueuedMessage &entry, bool sent, const std::optional<ChatMessage> &stored)
{
    if (!m_temps.contains(entry.tempId)) {
        // Its echo took the temporary message's place while the post was under way.
        forget(entry.tempId);
        return;
    }
    if (sent) {
        // On success the nonce goes too, so tempIdOfNonce() no longer finds this send. A failed
        // one keeps its nonce, temporary message and place in m_order, ready for retry().
        m_nonces.remove(entry.nonce);
        m_temps.remove(entry.tempId);
        m_order.removeAll(entry.tempId);
        if (stored)
            replaceCached(entry.channelId, entry.tempId, *stored);
        else
            markCached(entry.channelId, entry.tempId, {.isPending = false, .isFailed = false});
    } else {
        m_failed.insert(entry.tempId, entry);
        if (auto temp = m_temps.find(entry.tempId); temp != m_temps.end())
            *temp = temp->copyWith({.isPending = false, .isFailed = true});
        markCached(entry.channelId, entry.tempId, {.isPending = false, .isFailed = true});
    }
    Q_EMIT sendSettled(entry.channelId, entry.tempId, sent, stored);
}

void ChannelChatStore::markCached(const QString &channelId, const QString &tempId, ChatMessage::Changes changes)
{
    // Changes the cached copy alone; a live list is held as const and is left to its owner. A
    // channel or message that is not cached is skipped.
    std::optional<QList<ChatMessage>> list = m_cache.get(channelId);
    if (!list)
        return;
    for (ChatMessage &m : *list) {
        if (m.id() == tempId) {
            m = m.copyWith(changes);
            m_cache.put(channelId, std::move(*list));
            return;
        }
    }
}

void ChannelChatStore::replaceCached(const QString &channelId, const QString &tempId, const ChatMessage &stored)
{
    std::optional<QList<ChatMessage>> list = m_cache.get(channelId);
    if (!list)
        return;
    const auto temp = std::find_if(list->begin(), list->end(), [&](const ChatMessage &m) { return m.id() == tempId; });
    if (temp == list->end())
        return;
    ChatMessage message = stored;
    // The echo may have put the stored message in the list already; the temporary row is then
    // removed, as replacing it would leave two rows with one id.
    if (std::any_of(list->begin(), list->end(), [&](const ChatMessage &m) { return m.id() == message.id(); })) {
        list->erase(temp);
    } else {
        // The stored copy can come without an author profile, so the one on the temporary message
        // is carried over to keep the name on the row.
        if (!message.profiles() && temp->profiles())
            message = message.copyWith({.profiles = temp->profiles()});
        *temp = std::move(message);
    }
    m_cache.put(channelId, std::move(*list));
}
