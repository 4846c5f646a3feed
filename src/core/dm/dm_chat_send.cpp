// The send lane of a direct conversation: temporary messages and the worker that posts them one at a
// time, retries, the cooldown, attachments, edits, deletes and reactions.
#include "core/dm/dm_chat_state.h"

#include <QDateTime>

#include <cmath>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_log.h"
#include "core/dm/dm_resend.h"
#include "core/dm/dm_send_lane.h"
#include "core/models/record_rules.h"
#include "core/rewards/reward_celebrator.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/attachment_kinds.h"

namespace dm {

namespace {

using Kind = SendSettled::Kind;

// Milliseconds since the epoch as UTC text with a trailing Z, so 0 gives 1970-01-01T00:00:00.000Z.
QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// QString::size() counts UTF-16 units, where an emoji outside the basic plane takes two. Counting
// code points charges it as one against the length limit.
qsizetype codePoints(const QString &text)
{
    return text.toUcs4().size();
}

// What a settled send does to a cached list when no state of its conversation is open.
void applyToCache(DMService &service, const SendSettled &event)
{
    std::optional<QList<DmMessage>> cached = service.cachedMessages(event.conversationId);
    if (!cached)
        return;
    if (event.kind == Kind::sent && event.outcome.message) {
        service.setCachedMessages(event.conversationId, reconcile(*cached, *event.outcome.message));
        return;
    }
    // Every outcome other than a sent message leaves the temporary one marked as failed, so it
    // shows that way when the conversation is opened again.
    for (DmMessage &m : *cached)
        if (m.id() == event.tempId)
            m = m.copyWith({.isFailed = true, .isPending = false});
    service.setCachedMessages(event.conversationId, *cached);
}

// An open state updates its own list and cache in onSettled(), so the cache is written here only
// when there is none. That happens before the event goes out, so listeners find the cache current.
void settle(DMService &service, SendLane &lane, SendSettled event)
{
    if (!lane.open || !lane.state)
        applyToCache(service, event);
    service.sendSettled().add(event);
}

// Runs detached with nobody waiting for the answer, so a refusal is only logged. The service is
// checked first because it may have gone meanwhile.
QCoro::Task<> deleteQuietly(QPointer<DMService> service, QString conversationId, QString messageId)
{
    if (!service)
        co_return;
    auto deleting = service->deleteMessage(conversationId, messageId);
    const bool deleted = co_await std::move(deleting);
    if (!deleted)
        dmLog(QStringLiteral("a discarded message stayed on the server"));
}

} // namespace

// The worker of one lane: takes queued messages one by one, resolves the attachment, sends, and
// reports the result through settle(). It depends on the lane and the service but not on the chat
// state, so closing the conversation doesn't stop it. The service is a weak pointer and has to be
// checked after every wait.
QCoro::Task<> drainSendLane(std::shared_ptr<SendLane> lane, QPointer<DMService> service, ConversationInfo conversation)
{
    if (lane->running || !service)
        co_return;
    // Set before the first wait, so a second worker started meanwhile returns at once and messages
    // keep their order.
    lane->running = true;
    const std::optional<QString> notedUser = service->ownUserId();
    while (!lane->queue.isEmpty() && service) {
        if ((!lane->open || !lane->state) && service->ownUserId() != notedUser)
            break; // another account signed in: its sends are not ours to finish
        const QueuedDm entry = lane->queue.takeFirst();
        // The outbox decides whether an entry may still go. hold() claims it for this worker, so
        // each path below that goes on with a live service has to release it again.
        if (!service->outbox().get(entry.tempId) || !service->outbox().hold(entry.tempId))
            continue; // discarded, or another worker sends it
        // Starts out as failed with an empty outcome, which is what the catch block reports if
        // anything raises.
        SendSettled event{conversation.id, entry.tempId, Kind::failed, {}, {}};
        // Once true it stays true for the rest of this worker. It is read again for each entry,
        // because the conversation may have turned encrypted while earlier messages were going
        // out.
        conversation.knownEncrypted = conversation.knownEncrypted || service->seenEncrypted(conversation.id);
        try {
            std::optional<OutgoingAttachment> attachment;
            if (entry.attachment) {
                auto resolving =
                    resolveAttachment(service, conversation, entry.attachment, service->attachmentKeyCheck());
                const AttachmentResolution resolution = co_await std::move(resolving);
                if (!service)
                    break;
                if (resolution.blocked) {
                    service->outbox().release(entry.tempId);
                    // A failed key check may pass later, so that entry stays in the outbox where
                    // retry() can find it. Any other block is final and removes it.
                    if (!resolution.blocked->startsWith(QLatin1String("key check failed: ")))
                        service->outbox().remove(entry.tempId);
                    event.kind = resolution.blocked->startsWith(QLatin1String("key check failed: "))
                                     ? Kind::failed
                                     : Kind::attachmentBlocked;
                    event.reason = *resolution.blocked;
                    dmLog(QStringLiteral("attachment held back: ") + logsafe::text(*resolution.blocked));
                    settle(*service, *lane, event);
                    continue;
                }
                attachment = resolution.attachment;
            }
            // Tells discardUnsent() that this message can no longer simply be taken from the
            // queue.
            lane->inFlight = entry.tempId;
            SendOptions options;
            options.attachment = attachment;
            options.clientMsgId = entry.clientMsgId;
            options.forwarded = entry.forwarded;
            options.isGroup = conversation.isGroup;
            options.isSelf = conversation.isSelf;
            options.knownEncrypted = conversation.knownEncrypted;
            options.replyToId = entry.replyToId;
            auto sending = service->sendMessage(entry.content, conversation.id, conversation.partnerId, options);
            const SendOutcome outcome = co_await std::move(sending);
            lane->inFlight.reset();
            if (!service)
                break;
            service->outbox().release(entry.tempId);
            const std::optional<QString> blockCode = blockCodeOf(outcome.reason);
            // Sent or refused for good: nothing is left to retry. A rate limit or a plain failure
            // keeps the entry, and with it the option to send again.
            if (outcome.message || blockCode || outcome.blocked || outcome.e2eeRequired)
                service->outbox().remove(entry.tempId);
            // The user discarded the message during the request. If the server took it, it is
            // deleted there; either way nothing is reported, because the temporary message is
            // already gone from the list.
            if (lane->discardedInFlight.remove(entry.tempId)) {
                if (outcome.message)
                    async::detach(service, deleteQuietly(service, conversation.id, outcome.message->id()),
                                  "deleting a discarded message");
                continue;
            }
            event.outcome = outcome;
            if (outcome.message) {
                event.kind = Kind::sent;
                service->noteSentTo(conversation.id);
            } else if (blockCode) {
                // The order of these cases matters: an outcome can carry several marks at once,
                // and the first match decides what the user is told.
                event.kind = Kind::blockCode;
                event.reason = *blockCode;
            } else if (outcome.blocked) {
                event.kind = Kind::blocked;
                event.reason = outcome.reason.value_or(QString());
            } else if (outcome.e2eeRequired) {
                event.kind = Kind::e2eeRequired;
            } else if (outcome.retryAfter) {
                event.kind = Kind::rateLimited;
            } else {
                event.kind = Kind::failed;
                // Without an answer it is unknown whether the server stored the message, so the
                // entry is marked and the resender watches the conversation, instead of it
                // counting as a plain refusal.
                if (outcome.unanswered) {
                    service->outbox().markUnanswered(entry.tempId);
                    service->resender().watch(conversation);
                }
                dmLog(QStringLiteral("DM send failed: ") + logsafe::text(outcome.reason.value_or(QString())));
            }
            settle(*service, *lane, event);
        } catch (...) {
            dmLog(QStringLiteral("Error sending DM: ") + failureText(std::current_exception()));
            lane->inFlight.reset();
            if (!service)
                break;
            // The entry is released but not removed from the outbox, so a send that raised can be
            // retried.
            service->outbox().release(entry.tempId);
            if (lane->discardedInFlight.remove(entry.tempId))
                continue;
            settle(*service, *lane, event);
        }
    }
    lane->running = false;
}

// --- Sending ---

DmMessage DmChatState::tempMessage(const QString &content, const std::optional<QString> &replyToId, bool forwarded,
                                   const PendingAttachment *attachment)
{
    // The clock is scaled by 1000 and joined by a running counter, so messages made within the
    // same millisecond, such as a text and its files, get different ids. The client message id is
    // made here once and travels with the queued entry.
    Json m{{"id", makeTempId(nowMs() * 1000, m_tempCounter++)},
           {"conversation_id", m_conversation.id},
           {"sender_id", myUserId().value_or(QString())},
           {"content", content},
           {"created_at", iso(nowMs())},
           {"client_msg_id", newClientMsgId()}};
    if (forwarded)
        m["forwarded"] = true;
    if (replyToId)
        m["reply_to_id"] = *replyToId;
    if (attachment) {
        if (attachment->uploadedKey)
            m["attachment_key"] = *attachment->uploadedKey;
        if (attachment->uploadedUrl)
            m["attachment_url"] = *attachment->uploadedUrl;
    }
    DmMessage out = DmMessage::fromJson(m).copyWith({.isPending = true});
    // Only a sealed attachment brings a reference of its own; others are shown through the key and
    // address set above.
    if (attachment && attachment->encState == PendingEncState::sealed)
        if (const std::optional<AttachmentRef> ref = attachment->toRef())
            out = out.copyWith({.attachment = *ref});
    return out;
}

// Either finishes an edit or queues the text and each staged file as separate messages. Every
// refusal comes before the reply, the staged files or the send times are consumed, so the composer
// keeps its content when the answer is empty, tooLong, notUploaded or signedOut.
DmChatState::SendKind DmChatState::send(const QString &rawText, bool forwarded)
{
    const QString text = rawText.trimmed();
    if (m_editing) {
        if (text.isEmpty())
            return SendKind::empty;
        if (codePoints(text) > kMaxCodePoints) {
            say(QStringLiteral("message_too_long"), {{QStringLiteral("max"), QStringLiteral("4000")}});
            return SendKind::tooLong;
        }
        // Copied before the reset, which destroys the message it comes from.
        const QString id = m_editing->id();
        m_editing.reset();
        async::detach(this, editMessage(id, text), "editing a direct message");
        Q_EMIT chromeChanged();
        return SendKind::edited;
    }
    if (text.isEmpty() && m_staged.isEmpty())
        return SendKind::empty;
    if (codePoints(text) > kMaxCodePoints) {
        say(QStringLiteral("message_too_long"), {{QStringLiteral("max"), QStringLiteral("4000")}});
        return SendKind::tooLong;
    }
    for (const auto &a : m_staged)
        if (!a->uploadedUrl && !a->remoteUrl) {
            // The text stays until every file has its address; an upload that ended without one
            // while staying staged starts again, so the wait has an end.
            say(QStringLiteral("dm_upload_wait"));
            if (uploading())
                return SendKind::uploading;
            const QList<std::shared_ptr<PendingAttachment>> staged = m_staged; // an upload may unstage
            for (const auto &stuck : staged)
                if (!stuck->uploadedUrl && !stuck->remoteUrl)
                    async::detach(this, upload(stuck), "uploading a direct-message attachment again");
            return SendKind::notUploaded;
        }
    // A sliding window: times that have left it are dropped, then the rest are counted. A send
    // counts once however many files it carries, and a refused one isn't recorded, so pressing
    // send repeatedly doesn't lengthen the wait.
    const qint64 now = nowMs();
    while (!m_sendTimes.isEmpty() && m_sendTimes.first() < now - kRateWindow.count())
        m_sendTimes.removeFirst();
    if (m_sendTimes.size() >= kRateLimitSends) {
        startCooldown(std::nullopt);
        return SendKind::rateLimited;
    }
    if (!myUserId())
        return SendKind::signedOut;
    m_sendTimes.append(now);
    const std::optional<QString> replyId = m_replyTo;
    m_replyTo.reset();
    const QList<std::shared_ptr<PendingAttachment>> files = m_staged;
    m_staged.clear();
    // Marks where the new rows start, so that one signal can cover them all: with 10 messages
    // present, a text and two files give messagesInserted(10, 3).
    const int before = int(m_messages.size());
    const auto queue = [this](const DmMessage &temp, const std::shared_ptr<PendingAttachment> &attachment) {
        m_messages.append(temp);
        QueuedDm entry{temp.id(),
                       m_conversation.id,
                       temp.content(),
                       attachment ? attachment->uploadedKey : std::nullopt,
                       temp.replyToId(),
                       temp.forwarded(),
                       temp.clientMsgId().value_or(QString()),
                       attachment};
        enqueue(entry);
    };
    if (!text.isEmpty())
        queue(tempMessage(text, replyId, forwarded, nullptr), nullptr);
    bool first = true;
    for (const auto &file : files) {
        const QString label = media::attachmentContentLabel(file->isAudio, file->isFile, file->isVideo);
        // The reply belongs to the first message queued. With a text, the text carries it; with
        // two files and no text, the first file does and the second has none.
        queue(tempMessage(label, first && text.isEmpty() ? replyId : std::nullopt, forwarded, file.get()), file);
        first = false;
    }
    if (const int added = int(m_messages.size()) - before; added > 0)
        Q_EMIT messagesInserted(before, added);
    Q_EMIT chromeChanged();
    Q_EMIT scrollToNewestRequested();
    // Started only after all parts are queued, so the rows have been announced before any of them
    // can settle.
    startWorker();
    if (m_moments)
        m_moments->noteMessageSent();
    return SendKind::queued;
}

// The outbox entry has to exist before the worker reaches the queue, because the worker skips
// anything the outbox doesn't know. The id is noted as this state's own, which
// planInheritedSends() takes into account.
void DmChatState::enqueue(const QueuedDm &entry)
{
    m_ownTempIds.insert(entry.tempId);
    m_service->outbox().put(entry);
    m_lane->queue.append(entry);
}

// Detached on the service instead of this state, so queued messages still go out after the
// conversation is closed. A worker already running picks up new entries by itself.
void DmChatState::startWorker()
{
    if (!m_service || m_lane->running)
        return;
    async::detach(m_service, drainSendLane(m_lane, m_service, m_conversation), "sending direct messages");
}

// Does nothing when the message has left the list, for example because it was discarded while its
// request ran.
void DmChatState::markFailed(const QString &tempId)
{
    const int i = indexOf(tempId);
    if (i < 0)
        return;
    m_messages[i] = m_messages[i].copyWith({.isFailed = true, .isPending = false});
    Q_EMIT messageChanged(tempId);
}

// Settled sends of all conversations arrive through the same stream, so foreign ones are filtered
// out first. A closed state ignores its own as well; settle() has then updated the cache directly.
void DmChatState::onSettled(const SendSettled &event)
{
    if (event.conversationId != m_conversation.id || !m_open)
        return;
    switch (event.kind) {
    case Kind::sent:
        takeOwn(*event.outcome.message);
        break;
    case Kind::blockCode:
        m_blockCode = event.reason;
        markFailed(event.tempId);
        break;
    case Kind::blocked:
        // A changed peer key is kept apart from other blocks, so the state can name the peer whose
        // key changed.
        m_keyState = event.outcome.changedPeerId ? crypto::ConvKeyState::peerChanged(*event.outcome.changedPeerId)
                                                 : crypto::ConvKeyState::blocked(event.reason);
        markFailed(event.tempId);
        break;
    case Kind::attachmentBlocked:
        m_keyState = crypto::ConvKeyState::blocked(event.reason);
        markFailed(event.tempId);
        break;
    case Kind::e2eeRequired:
    case Kind::failed:
        markFailed(event.tempId);
        break;
    case Kind::rateLimited:
        markFailed(event.tempId);
        // Rounded up, so sending isn't offered before the server allows it: 1200 ms becomes 2
        // seconds.
        startCooldown(int(std::ceil(double(event.outcome.retryAfter->count()) / 1000.0)));
        break;
    }
    writeCache();
    Q_EMIT chromeChanged();
}

// Works only for a failed message whose entry is still in the outbox, so one refused for good
// stays failed. The stored entry is queued again unchanged and keeps its client message id.
void DmChatState::retry(const QString &tempId)
{
    if (!m_service)
        return;
    const std::optional<QueuedDm> entry = m_service->outbox().get(tempId);
    const int i = indexOf(tempId);
    if (!entry || i < 0 || !m_messages[i].isFailed())
        return;
    m_messages[i] = m_messages[i].copyWith({.isFailed = false, .isPending = true});
    enqueue(*entry);
    Q_EMIT messageChanged(tempId);
    startWorker();
}

// With a server-given wait, that is used. Otherwise the wait lasts until the oldest counted send
// is 10 seconds old: one made 3.4 s ago counts as 3 whole seconds and gives 7. The result is at
// least 1.
void DmChatState::startCooldown(std::optional<int> seconds)
{
    int value = 1;
    if (seconds)
        value = *seconds;
    else if (!m_sendTimes.isEmpty())
        value = 10 - int((nowMs() - m_sendTimes.first()) / 1000);
    m_cooldownSeconds = std::max(1, value);
    // Cancels a countdown already running, or two timers would both lower the same number.
    if (m_cooldownTimer)
        m_cooldownTimer->cancel();
    m_cooldownTimer = m_timers.start(this, kCooldownTick, [this] { cooldownTick(); });
    Q_EMIT chromeChanged();
}

// Each timer fires once and is armed again while seconds remain, so a wait of 3 runs 3, 2, 1, 0.
// At 0 the timer is dropped.
void DmChatState::cooldownTick()
{
    if (--m_cooldownSeconds < 1) {
        m_cooldownSeconds = 0;
        m_cooldownTimer.reset();
    } else {
        m_cooldownTimer = m_timers.start(this, kCooldownTick, [this] { cooldownTick(); });
    }
    Q_EMIT chromeChanged();
}

// Deals with pending messages this state didn't queue itself. Those the plan calls lost are marked
// failed; the others are queued here, which also makes them this state's own.
void DmChatState::resumeInheritedSends()
{
    const InheritedSends plan = planInheritedSends(m_messages, m_ownTempIds, m_service->outbox());
    if (plan.isEmpty())
        return;
    for (const QString &id : plan.lostIds)
        markFailed(id);
    for (const QueuedDm &entry : plan.resend)
        enqueue(entry);
    Q_EMIT chromeChanged();
    if (!plan.resend.isEmpty())
        startWorker();
}

void DmChatState::clearBlockCode()
{
    if (!m_blockCode)
        return;
    m_blockCode.reset();
    Q_EMIT chromeChanged();
}

bool DmChatState::stage(std::shared_ptr<PendingAttachment> attachment)
{
    if (m_staged.size() >= kMaxStagedAttachments) {
        say(QStringLiteral("max_attachments"), {{QStringLiteral("limit"), QString::number(kMaxStagedAttachments)}});
        return false;
    }
    // Listed before the upload begins, because a failed upload() takes the file out of this list
    // again.
    m_staged.append(attachment);
    if (!attachment->uploadedUrl && !attachment->remoteUrl) // a picked GIF or a file already stored goes as it is
        async::detach(this, upload(std::move(attachment)), "uploading a direct-message attachment");
    Q_EMIT chromeChanged();
    return true;
}

// A running upload isn't stopped: it holds its own pointer to the attachment and finishes on an
// object that is no longer listed.
void DmChatState::unstage(const std::shared_ptr<PendingAttachment> &attachment)
{
    m_staged.removeOne(attachment);
    Q_EMIT chromeChanged();
}

// Stores the result in the shared attachment, where send() looks for its address. A failed upload
// unstages the file, so it can't hold up the message.
QCoro::Task<> DmChatState::upload(std::shared_ptr<PendingAttachment> attachment)
{
    attachment->uploading = true;
    Q_EMIT chromeChanged();
    async::OwnerGuard guard(this);
    ConversationInfo info = m_conversation;
    auto uploading =
        runUpload(m_service, info, attachment->bytes, attachment->name, attachment->mimeType, attachment->isVideo);
    const UploadOutcome outcome = co_await std::move(uploading);
    // Cleared before the guard is checked: the attachment is kept alive by the coroutine's own
    // pointer, even if this state is gone.
    attachment->uploading = false;
    if (!guard)
        co_return;
    if (!outcome.url) {
        m_staged.removeOne(attachment);
        if (outcome.error)
            Q_EMIT noticeText(*outcome.error);
        else
            say(QStringLiteral("upload_error"));
    } else {
        storeUpload(*attachment, outcome);
    }
    Q_EMIT chromeChanged();
}

// --- Edit, reply, delete ---

void DmChatState::startEditing(const QString &messageId)
{
    const int i = indexOf(messageId);
    if (i < 0 || !canEdit(m_messages[i]))
        return;
    m_editing = m_messages[i];
    // Editing and replying exclude each other; setReplyTo() does the same the other way round.
    m_replyTo.reset();
    Q_EMIT chromeChanged();
}

void DmChatState::cancelEditing()
{
    m_editing.reset();
    Q_EMIT chromeChanged();
}

void DmChatState::setReplyTo(const std::optional<QString> &messageId)
{
    m_replyTo = messageId;
    if (messageId)
        m_editing.reset();
    Q_EMIT chromeChanged();
}

// Shows the new text at once, then keeps the server's version or restores the old one. Blank or
// unchanged text sends no request.
QCoro::Task<> DmChatState::editMessage(QString messageId, QString rawText)
{
    const int at = indexOf(messageId);
    const QString text = rawText.trimmed();
    if (at < 0 || !m_service)
        co_return;
    const DmMessage before = m_messages[at];
    if (text.isEmpty() || text == before.content() || !canEdit(before))
        co_return;
    if (codePoints(text) > kMaxCodePoints) {
        say(QStringLiteral("message_too_long"), {{QStringLiteral("max"), QStringLiteral("4000")}});
        co_return;
    }
    // The fresh edit time does more than inform the reader: together with the text it later tells
    // this optimistic copy apart from one that arrived during the request.
    const DmMessage optimistic = before.copyWith({.content = text, .editedAt = iso(nowMs())});
    m_messages[at] = optimistic;
    Q_EMIT messageChanged(messageId);
    async::OwnerGuard guard(this);
    auto editing = m_service->editMessage(text, m_conversation.id, m_conversation.isGroup, m_conversation.isSelf,
                                          m_conversation.knownEncrypted, before, m_conversation.partnerId);
    const SendOutcome outcome = co_await std::move(editing);
    if (!guard)
        co_return;
    // Looked up again because messages may have been added or removed during the wait, which would
    // make the earlier index point elsewhere. A negative result means this message itself is gone.
    const int now = indexOf(messageId);
    if (outcome.message) {
        if (now >= 0) {
            m_messages[now] = *outcome.message;
            Q_EMIT messageChanged(messageId);
        }
        writeCache();
        co_return;
    }
    // Put the old text back unless a newer copy (a socket update) replaced the optimistic one.
    if (now >= 0 && m_messages[now].content() == optimistic.content() &&
        m_messages[now].editedAt() == optimistic.editedAt()) {
        m_messages[now] = before;
        Q_EMIT messageChanged(messageId);
    }
    if (outcome.changedPeerId)
        m_keyState = crypto::ConvKeyState::peerChanged(*outcome.changedPeerId);
    dmLog(QStringLiteral("DM edit failed: ") + logsafe::text(outcome.reason.value_or(QString())));
    Q_EMIT chromeChanged();
    if (outcome.changedPeerId)
        say(QStringLiteral("e2ee_send_keychange"));
    else if (outcome.blocked || outcome.e2eeRequired || blockCodeOf(outcome.reason))
        say(QStringLiteral("dm_edit_blocked"));
    else
        say(QStringLiteral("action_failed"));
}

// An unsent message is discarded locally. A stored one disappears only after the server confirms,
// so a failure needs nothing put back.
QCoro::Task<> DmChatState::deleteMessage(QString messageId)
{
    const int at = indexOf(messageId);
    if (at < 0 || !m_service)
        co_return;
    if (isTempMessage(m_messages[at])) {
        discardUnsent(messageId);
        co_return;
    }
    async::OwnerGuard guard(this);
    auto deleting = m_service->deleteMessage(m_conversation.id, messageId);
    const bool ok = co_await std::move(deleting);
    if (!guard)
        co_return;
    if (ok)
        applyDeletion(messageId);
    else
        say(QStringLiteral("action_failed"));
}

void DmChatState::applyDeletion(const QString &messageId)
{
    // While a load is running, the deletion is also recorded in m_heard. This comes before the
    // index check, so it is noted even for a message the list doesn't hold.
    if (m_open && m_heard.loading) {
        m_heard.messages.remove(messageId);
        m_heard.deleted.insert(messageId);
    }
    const int at = indexOf(messageId);
    if (at < 0 || !m_service)
        return;
    const DmMessage &m = m_messages[at];
    // A copy without content and with a deletion time goes to the service's deleted messages. This
    // must precede removeAt(), because `m` refers to the element inside the list.
    m_service->deletedMessages().insert(messageId, m.copyWith({.attachmentKey = std::nullopt,
                                                               .attachmentUrl = std::nullopt,
                                                               .content = QString(),
                                                               .deletedAt = iso(nowMs())}));
    m_messages.removeAt(at);
    m_reactions.remove(messageId);
    writeCache();
    Q_EMIT messageRemoved(messageId);
    // What was being answered or edited went with it.
    if (m_replyTo == messageId || (m_editing && m_editing->id() == messageId))
        Q_EMIT chromeChanged();
}

// Clears a message from every place it may wait: the lane's queue, the outbox and the visible
// list. A request already under way can't be recalled, so its id is left for the worker, which
// deletes the message on the server if it was accepted.
void DmChatState::discardUnsent(const QString &tempId)
{
    m_lane->queue.removeIf([&tempId](const QueuedDm &e) { return e.tempId == tempId; });
    if (m_service)
        m_service->outbox().remove(tempId);
    if (m_lane->inFlight == tempId)
        m_lane->discardedInFlight.insert(tempId);
    const int at = indexOf(tempId);
    if (at >= 0) {
        m_messages.removeAt(at);
        writeCache();
        Q_EMIT messageRemoved(tempId);
    }
}

// Not optimistic: the reactions change only once the server answers with the full list, which then
// replaces the shown one. No answer leaves them as they were and tells the user.
QCoro::Task<> DmChatState::toggleReaction(QString messageId, QString emoji)
{
    if (!m_service)
        co_return;
    async::OwnerGuard guard(this);
    auto toggling = m_service->toggleReaction(m_conversation.id, emoji, messageId);
    const std::optional<QList<Reaction>> list = co_await std::move(toggling);
    if (!guard)
        co_return;
    if (!list) {
        say(QStringLiteral("action_failed"));
        co_return;
    }
    onReactions(messageId, reactions::kept(*list, myUserId().value_or(QString())));
}

} // namespace dm
