// The send lane of a channel chat: temporary messages, the rate limit and its countdown, polls, stickers,
// hat tips, retries, edits and deletes.
#include "core/chat/channel_chat_state.h"

#include <QLoggingCategory>

#include <algorithm>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_parts.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/models/pet_event.h"
#include "core/models/user.h"
#include "core/rewards/reward_celebrator.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/profile_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/imported_history.h"

namespace {

// A temporary message of `me`, pending, written at `nowMs` in local time.
Json tempJson(const QString &tempId, const QString &channelId, const QString &me, const QString &content, qint64 nowMs)
{
    // The keys match those of a server message because ChatMessage::fromJson reads both. The
    // underscore keys hold the local state that copyWith changes once the send is settled.
    return Json{
        {"id", tempId},
        {"channel_id", channelId},
        {"author_id", me},
        {"content", content},
        {"created_at", QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
        {"_pending", true},
        {"_failed", false},
        {"is_system", false},
        {"is_pinned", false}};
}

// Puts the answer to a poll post on `list`: the server's copy in place of the temporary message
// (the temporary message just goes when the copy is listed already), or, with `failed`, the
// temporary message marked failed. False when nothing changed.
int indexIn(const QList<ChatMessage> &list, const QString &id)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const ChatMessage &m) { return m.id() == id; });
    return it == list.end() ? -1 : int(it - list.begin());
}

// The overloads of indexIn and put let settlePoll work on both list types: the open list goes
// through its own indexOf and replace, a plain cached list is searched and assigned directly.
int indexIn(const ChatMessageList &list, const QString &id)
{
    return list.indexOf(id);
}

void put(QList<ChatMessage> &list, qsizetype i, ChatMessage message)
{
    list[i] = std::move(message);
}

void put(ChatMessageList &list, qsizetype i, ChatMessage message)
{
    list.replace(i, std::move(message));
}

// The server's answer to a poll, for the open list or a cached one.
template <class List>
bool settlePoll(List &list, const QString &tempId, const std::optional<ChatMessage> &created, bool failed)
{
    // Found by id rather than by a remembered index, because the list may have changed while the
    // answer was under way. If the temporary message is gone, there is nothing left to settle.
    const int temp = indexIn(list, tempId);
    if (temp < 0)
        return false;
    if (failed) {
        put(list, temp, list[temp].copyWith({.isPending = false, .isFailed = true}));
        return true;
    }
    if (!created)
        return false;
    // The live frame of the poll can arrive before the answer to the post. With [temp_7, 42] and
    // an answer of 42 the temporary row is removed, leaving [42]; with [temp_7] alone, 42 takes
    // its place. Replacing in the first case would list 42 twice.
    if (indexIn(list, created->id()) >= 0)
        list.removeAt(temp);
    else
        put(list, temp, *created);
    return true;
}

} // namespace

// ---- sending ------------------------------------------------------------------------------------

ChannelChatState::SendOutcome ChannelChatState::send(const QString &text, const std::optional<QString> &replyToId,
                                                     bool forwarded, const QList<PendingAttachment> &attachments)
{
    // Whitespace at both ends is dropped before the checks, so text made only of blanks counts as
    // empty. It still goes out if there are attachments, which then travel without a text message.
    const QString content = text.trimmed();
    if (content.isEmpty() && attachments.isEmpty())
        return SendOutcome::empty;
    const std::optional<QString> me = myUserId();
    // myUserId() also gives none when the store is gone, so past this check the store exists,
    // which enqueueTemp relies on when it dereferences m_store.
    if (!me)
        return SendOutcome::signedOut;
    if (!m_open || !m_channel.hasAccess || m_channel.isArchived || m_myTimeout || !canSendMessages())
        return SendOutcome::locked;
    // Counts code points, not UTF-16 units: an emoji outside the basic plane takes two QChars but
    // uses up one place of the limit.
    if (content.toUcs4().size() > kMaxCodePoints)
        return SendOutcome::tooLong;
    if (std::any_of(attachments.begin(), attachments.end(), [](const PendingAttachment &a) { return !a.uploadedUrl; }))
        return SendOutcome::uploading;
    const qint64 now = nowMs();
    // Sliding window: times older than kRateWindow drop out, one exactly that old still counts.
    // The refusals above come first, so they use up no slot.
    m_sendTimes.removeIf([now](qint64 at) { return now - at > kRateWindow.count(); });
    if (m_sendTimes.size() >= kRateLimitSends) {
        startCooldown(now);
        return SendOutcome::rateLimited;
    }
    // One call takes one slot however many messages it makes: a text with three attachments queues
    // four messages and adds one time. Appending keeps the oldest time at the front, where
    // startCooldown reads it.
    m_sendTimes.append(now);

    // One message for the text and one per attachment, in that order; the reply goes to the first.
    std::optional<QString> reply = replyToId;
    // std::exchange hands the reply over and empties it, so later messages carry none. With no
    // text and two attachments, the first attachment gets the reply and the second does not.
    if (!content.isEmpty())
        enqueueTemp({.content = content, .replyToId = std::exchange(reply, std::nullopt), .forwarded = forwarded}, *me,
                    now);
    for (const PendingAttachment &a : attachments) {
        // The URL is set for each attachment here, because a missing one has already ended the
        // call with SendOutcome::uploading. The content is a label chosen by the kind of
        // attachment.
        enqueueTemp({.content = media::attachmentContentLabel(a.isAudio, a.isFile, a.isVideo),
                     .attachmentUrl = a.uploadedUrl,
                     .replyToId = std::exchange(reply, std::nullopt),
                     .forwarded = forwarded,
                     .attachmentPreview = a.preview},
                    *me, now);
    }
    Q_EMIT scrollToNewestRequested();
    if (m_moments)
        m_moments->noteMessageSent();
    return SendOutcome::queued;
}

// Sends a hat tip as an encoded marker in an ordinary message. It goes straight to the message
// service, not through enqueueTemp, so no temporary row appears and a failure shows only as a
// notice. The argument is taken by value because the coroutine outlives the caller's string.
QCoro::Task<bool> ChannelChatState::runTipHat(QString argument)
{
    if (!m_store || !m_open)
        co_return false;
    async::OwnerGuard guard(this);
    // Copied before the first await: the view may show another channel by the time the members are
    // loaded, and the tip belongs where the command was given.
    const QString channelId = m_channel.id;
    const ListLoad<Member> load = co_await m_services.members.loadMembers(m_target, kTipMembersMaxAge);
    if (!guard || !m_store)
        co_return false;
    const std::optional<QString> me = myUserId();
    std::optional<QString> target;
    if (!argument.trimmed().isEmpty()) {
        QList<hat_tip::Candidate> candidates;
        for (const Member &m : load.items)
            candidates.append({m.userId(), m.effectiveName()});
        target = hat_tip::resolveTarget(argument, candidates);
        if (!target) {
            Q_EMIT notice(QStringLiteral("cmd_member_not_found"));
            co_return false;
        }
    }
    // Naming oneself turns the tip into one without a target, the same as giving no argument.
    if (target == me)
        target.reset();
    HatTipMarker marker;
    // One pass picks up both the sender's worn hat and the target's display name. With no row for
    // the sender, hatId keeps its default.
    for (const Member &m : load.items) {
        if (me && m.userId() == *me)
            marker.hatId = m.wornHat();
        if (target && m.userId() == *target)
            marker.targetName = m.effectiveName();
    }
    marker.targetUserId = target;
    const bool sent = co_await m_services.messages.sendMessage(m_target, channelId, marker.encode());
    // The send has already happened, so its result is still returned, but a signal may not be
    // emitted from an object that is gone.
    if (!guard)
        co_return sent;
    if (!sent)
        Q_EMIT notice(QStringLiteral("failed_send"));
    co_return sent;
}

bool ChannelChatState::sendSticker(const Json &sticker, const std::optional<QString> &replyToId)
{
    const std::optional<QString> me = myUserId();
    if (!me || !m_open)
        return false;
    // The sticker travels as JSON beside empty content. It joins the same queue as text but adds
    // no time to m_sendTimes.
    enqueueTemp({.content = QString(), .replyToId = replyToId, .sticker = sticker}, *me, nowMs());
    if (m_moments)
        m_moments->noteMessageSent();
    Q_EMIT scrollToNewestRequested();
    return true;
}

// Builds the queue entry and its temporary row from the same data, so that the list shows at once
// what the store will send. The caller must have made sure that m_store is set.
void ChannelChatState::enqueueTemp(QueuedMessage entry, const QString &me, qint64 now)
{
    ChannelChatStore &store = *m_store;
    // The entry keeps its own target, channel and temporary id, so it does not depend on what the
    // view shows when its turn comes.
    entry.target = m_target;
    entry.tempId = store.nextTempId();
    entry.channelId = m_channel.id;
    Json temp = tempJson(entry.tempId, entry.channelId, me, entry.content, now);
    temp["forwarded"] = entry.forwarded;
    if (entry.replyToId)
        temp["reply_to_id"] = *entry.replyToId;
    if (entry.attachmentUrl)
        temp["attachment_url"] = *entry.attachmentUrl;
    if (entry.attachmentPreview)
        temp["attachment_preview"] = entry.attachmentPreview->toJson();
    if (entry.sticker)
        temp["sticker"] = *entry.sticker;
    // Without a cached own profile the row is listed bare; fetchMyProfile fills it in when the
    // answer arrives.
    if (const auto profile = profileFor(me))
        temp["profiles"] = *profile;
    else
        ensureMyProfile();
    const ChatMessage message = ChatMessage::fromJson(temp);
    // Listed before it is queued, since onSendSettled does nothing for a temporary id that it
    // cannot find in m_messages.
    m_messages.append(message);
    store.enqueue(entry, message);
    Q_EMIT messagesInserted(int(m_messages.size()) - 1, 1);
}

// Posts a poll outside the store's queue, with its own temporary row, and settles that row itself
// when the answer comes. The target list is the open one or, if the view has moved on, the cached
// one.
QCoro::Task<bool> ChannelChatState::postPoll(NewPoll poll)
{
    const std::optional<QString> me = myUserId();
    if (!m_store || !m_open || !me)
        co_return false;
    async::OwnerGuard guard(this);
    QPointer<ChannelChatStore> store = m_store;
    const QString channelId = m_channel.id;
    // m_generation grows with each open of another channel, so a changed value after the await
    // means that m_messages no longer belongs to this poll.
    const quint64 generation = m_generation;
    const QString tempId = m_store->nextTempId();
    Json temp = tempJson(tempId, channelId, *me, QLatin1String(media::kPollPlaceholder), nowMs());
    const std::optional<Json> profile = profileFor(*me);
    if (profile)
        temp["profiles"] = *profile;
    else
        ensureMyProfile();
    m_messages.append(ChatMessage::fromJson(temp));
    Q_EMIT messagesInserted(int(m_messages.size()) - 1, 1);
    Q_EMIT scrollToNewestRequested();

    poll.target = m_target;
    poll.channelId = channelId;
    auto creating = m_services.messageActions.createPoll(std::move(poll));
    const std::optional<Json> created = co_await std::move(creating);
    std::optional<ChatMessage> copy;
    // The pointer leads into *created, which stays alive to the end. The object is copied so that
    // the author's profile can be added before parsing.
    if (const Json *message = created ? json::member(*created, "message") : nullptr; message && message->is_object()) {
        Json object = *message;
        if (profile)
            object["profiles"] = *profile;
        copy = channel_chat::parseMessage(object);
    }
    if (guard && m_open && m_generation == generation) {
        // Must be read before settlePoll, which puts the copy into the list: afterwards indexOf
        // would find it in both cases, and the row would be reported as removed rather than
        // renamed.
        const bool echoedAlready = copy && indexOf(copy->id()) >= 0;
        if (settlePoll(m_messages, tempId, copy, !created)) {
            if (copy)
                m_liveIds.insert(copy->id());
            // settlePoll returned true without a copy, which happens only for a failed post: the
            // row stays under its temporary id, now marked failed.
            if (!copy) {
                Q_EMIT messageChanged(tempId);
            } else if (echoedAlready) {
                Q_EMIT messageRemoved(tempId);
            } else {
                // The new id is announced first, so that the change signal after it names a row
                // the listeners already know.
                Q_EMIT messageIdChanged(tempId, copy->id());
                Q_EMIT messageChanged(copy->id());
            }
        }
        if (!created)
            Q_EMIT notice(QStringLiteral("failed_send"));
    } else if (store) {
        // The view shows another channel now: its cached list gets what the view would have shown.
        std::optional<QList<ChatMessage>> cached = store->cached(channelId);
        // close() stored the list with the temporary poll still in it. The cached list is a copy,
        // so the settled version has to be written back.
        if (cached && settlePoll(*cached, tempId, copy, !created))
            store->setCached(channelId, std::move(*cached));
    }
    co_return created.has_value();
}

void ChannelChatState::startCooldown(qint64 nowMs)
{
    // Whole seconds until the oldest send leaves the window. If the window were 10 s and the
    // oldest send 4300 ms old, 4300 / 1000 gives 4 and the countdown starts at 6. The lower bound
    // of 1 keeps a limited send from starting at zero.
    const qint64 sinceOldest = m_sendTimes.isEmpty() ? 0 : (nowMs - m_sendTimes.first()) / 1000;
    m_cooldownSeconds = std::max<int>(1, int(kRateWindow.count() / 1000 - sinceOldest));
    // A second refusal restarts the countdown; with the old timer still running, two chains of
    // ticks would count down at once.
    if (m_cooldownTimer)
        m_cooldownTimer->cancel();
    if (m_store)
        m_cooldownTimer = m_services.timers.start(this, kCooldownTick, [this] { cooldownTick(); });
    Q_EMIT chromeChanged();
}

void ChannelChatState::cooldownTick()
{
    // Each tick arms the next one until zero: from 2 it goes to 1, arms again, then reaches 0 and
    // stops. send() decides by m_sendTimes and does not read this number.
    m_cooldownSeconds = std::max(0, m_cooldownSeconds - 1);
    if (m_cooldownSeconds > 0 && m_store)
        m_cooldownTimer = m_services.timers.start(this, kCooldownTick, [this] { cooldownTick(); });
    Q_EMIT chromeChanged();
}

void ChannelChatState::onSendSettled(const QString &channelId, const QString &tempId, bool sent,
                                     const std::optional<ChatMessage> &stored)
{
    if (!m_open || channelId != m_channel.id)
        return;
    const int at = indexOf(tempId);
    if (at < 0)
        return;
    if (sent && stored) {
        takeOwnCopy(at, *stored);
        return;
    }
    // Reached on failure, or on success without a stored copy. In the second case the row loses
    // its pending mark but keeps its temporary id.
    m_messages.replace(at, m_messages[at].copyWith({.isPending = false, .isFailed = !sent}));
    Q_EMIT messageChanged(tempId);
}

void ChannelChatState::onResending(const QString &channelId, const QString &tempId)
{
    if (!m_open || channelId != m_channel.id)
        return;
    const int at = indexOf(tempId);
    if (at < 0)
        return;
    // The store announces a new attempt here; the row goes back from failed to pending until
    // onSendSettled reports the result.
    m_messages.replace(at, m_messages[at].copyWith({.isPending = true, .isFailed = false}));
    Q_EMIT messageChanged(tempId);
}

void ChannelChatState::takeOwnCopy(qsizetype index, ChatMessage message)
{
    // Both ids are copied first: the row is removed or replaced and the message moved from before
    // the signals need them.
    const QString tempId = m_messages[index].id();
    const QString id = message.id();
    if (indexOf(id) >= 0) {
        // Its echo came first and is listed already.
        m_messages.removeAt(index);
        Q_EMIT messageRemoved(tempId);
        return;
    }
    // The row already shows its author's profile. A stored copy without one would lose the name
    // and picture, so the known profile is carried over.
    if (!message.profiles() && m_messages[index].profiles())
        message = message.copyWith({.profiles = m_messages[index].profiles()});
    m_liveIds.insert(id);
    m_messages.replace(index, std::move(message));
    Q_EMIT messageIdChanged(tempId, id);
    Q_EMIT messageChanged(id);
}

void ChannelChatState::retry(const QString &tempId)
{
    if (!m_store)
        return;
    ChannelChatStore &store = *m_store;
    const int at = indexOf(tempId);
    // With no row left to show the result, the store is told to drop the message instead of
    // sending it again.
    if (at < 0) {
        store.forget(tempId);
        return;
    }
    // The store decides whether a retry is possible; if it refuses, the row must keep its failed
    // mark.
    if (!store.retry(tempId))
        return;
    m_messages.replace(at, m_messages[at].copyWith({.isPending = true, .isFailed = false}));
    Q_EMIT messageChanged(tempId);
}

QCoro::Task<bool> ChannelChatState::edit(QString messageId, QString content)
{
    if (!m_store)
        co_return false;
    async::OwnerGuard guard(this);
    auto editing = m_services.messages.editMessage(m_target, messageId, content);
    const std::optional<Message> updated = co_await std::move(editing);
    if (!guard)
        co_return false;
    if (!updated) {
        Q_EMIT notice(QStringLiteral("action_failed"));
        co_return false;
    }
    // Looked up after the await, since rows may have moved. If the message is no longer listed the
    // edit still counts as done, and there is just no row to update.
    const int at = indexOf(messageId);
    if (at >= 0) {
        // The edited message comes without a profile, so the one on the row is kept; the user
        // cache is asked only if the row has none.
        std::optional<Json> profiles = m_messages[at].profiles();
        if (!profiles)
            profiles = profileFor(updated->authorId());
        replaceMessage(at, ChatMessage::fromMessage(*updated, profiles));
    }
    co_return true;
}

QCoro::Task<bool> ChannelChatState::remove(QString messageId)
{
    if (!m_store)
        co_return false;
    async::OwnerGuard guard(this);
    auto deleting = m_services.messages.deleteMessage(m_target, messageId);
    const bool ok = co_await std::move(deleting);
    if (!guard)
        co_return false;
    if (!ok) {
        Q_EMIT notice(QStringLiteral("action_failed"));
        co_return false;
    }
    // Takes the same path as a delete frame from the live subscription, so both remove the row in
    // the same way.
    onMessageDeleted(messageId);
    co_return true;
}

void ChannelChatState::noteTyping()
{
    if (m_moments)
        m_moments->noteTyping();
    if (!m_store || !m_open)
        return;
    const qint64 now = nowMs();
    // Limits the indicator, not the note to m_moments above, which goes out on each call. A call
    // exactly kTypingInterval after the last indicator is still held back.
    if (m_lastTypingSentMs && now - *m_lastTypingSentMs <= kTypingInterval.count())
        return;
    m_lastTypingSentMs = now;
    m_services.messages.sendTypingIndicator(m_channel.id);
}
