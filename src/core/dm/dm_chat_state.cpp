#include "core/dm/dm_chat_state.h"

#include <QDateTime>

#include <cmath>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_log.h"
#include "core/home/sound_notification_service.h"
#include "core/models/record_rules.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/utils/media/attachment_kinds.h"

namespace dm {

// The sends one state queued, worked off one at a time. Shared with the running worker, which
// goes on after the state is gone.
struct SendLane
{
    QList<QueuedDm> queue;
    bool running = false;
    std::optional<QString> inFlight;
    QSet<QString> discardedInFlight;
    QPointer<DmChatState> state;
    bool open = false;
};

namespace {

using Kind = SendSettled::Kind;

QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

qsizetype codePoints(const QString &text)
{
    return text.toUcs4().size();
}

bool sealedMessage(const DmMessage &m)
{
    return m.contentEnc() && !m.contentEnc()->isEmpty();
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
    for (DmMessage &m : *cached)
        if (m.id() == event.tempId)
            m = m.copyWith({.isFailed = true, .isPending = false});
    service.setCachedMessages(event.conversationId, *cached);
}

void settle(DMService &service, SendLane &lane, SendSettled event)
{
    if (!lane.open || !lane.state)
        applyToCache(service, event);
    service.sendSettled().add(event);
}

QCoro::Task<> deleteQuietly(QPointer<DMService> service, QString conversationId, QString messageId)
{
    if (!service)
        co_return;
    auto deleting = service->deleteMessage(conversationId, messageId);
    const bool deleted = co_await std::move(deleting);
    if (!deleted)
        dmLog(QStringLiteral("a discarded message stayed on the server"));
}

QCoro::Task<> drain(std::shared_ptr<SendLane> lane, QPointer<DMService> service, QPointer<SessionContext> session,
                    ConversationInfo conversation)
{
    if (lane->running || !service)
        co_return;
    lane->running = true;
    const std::optional<QString> notedUser = service->ownUserId();
    while (!lane->queue.isEmpty() && service && session) {
        if ((!lane->open || !lane->state) && service->ownUserId() != notedUser)
            break; // another account signed in: its sends are not ours to finish
        const QueuedDm entry = lane->queue.takeFirst();
        if (!service->outbox().get(entry.tempId) || !service->outbox().hold(entry.tempId))
            continue; // discarded, or another worker sends it
        SendSettled event{conversation.id, entry.tempId, Kind::failed, {}, {}};
        conversation.knownEncrypted = conversation.knownEncrypted || service->seenEncrypted(conversation.id);
        try {
            std::optional<OutgoingAttachment> attachment;
            if (entry.attachment) {
                auto resolving =
                    resolveAttachment(session, conversation, entry.attachment, service->attachmentKeyCheck());
                const AttachmentResolution resolution = co_await std::move(resolving);
                if (!service)
                    break;
                if (resolution.blocked) {
                    service->outbox().release(entry.tempId);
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
            if (outcome.message || blockCode || outcome.blocked || outcome.e2eeRequired)
                service->outbox().remove(entry.tempId);
            if (lane->discardedInFlight.remove(entry.tempId)) {
                if (outcome.message)
                    async::detach(service, deleteQuietly(service, conversation.id, outcome.message->id()),
                                  "deleting a discarded message");
                continue;
            }
            event.outcome = outcome;
            if (outcome.message) {
                event.kind = Kind::sent;
                if (session)
                    session->recentDestinations().recordConversation(conversation.id, session->app().nowMs());
            } else if (blockCode) {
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
                if (outcome.unanswered)
                    service->outbox().markUnanswered(entry.tempId);
                dmLog(QStringLiteral("DM send failed: ") + logsafe::text(outcome.reason.value_or(QString())));
            }
            settle(*service, *lane, event);
        } catch (...) {
            dmLog(QStringLiteral("Error sending DM: ") + failureText(std::current_exception()));
            lane->inFlight.reset();
            if (!service)
                break;
            service->outbox().release(entry.tempId);
            if (lane->discardedInFlight.remove(entry.tempId))
                continue;
            settle(*service, *lane, event);
        }
    }
    lane->running = false;
}

} // namespace

DmChatState::DmChatState(SessionContext &session, const Json &conversation, int initialUnread, QObject *parent)
    : QObject(parent), m_session(&session), m_app(session.app()), m_service(&session.dms()),
      m_unreadAtOpen(initialUnread)
{
    const auto text = [&conversation](const char *key) {
        const Json *v = rules::value(conversation, key);
        return v && !v->is_null() ? rules::plainText(*v) : QString();
    };
    m_conversation.id = text("id");
    m_conversation.isGroup = rules::flag(conversation, "is_group");
    m_conversation.isSelf = rules::flag(conversation, "is_self");
    m_conversation.knownEncrypted = !text("e2ee_since").isEmpty() || m_service->seenEncrypted(m_conversation.id);
    if (m_conversation.knownEncrypted)
        m_service->noteEncrypted(m_conversation.id);
    const std::optional<QString> me = myUserId();
    const QString partner = text("partner_id");
    int participants = 0;
    if (const Json *list = rules::value(conversation, "participants"); list && list->is_array())
        for (const Json &p : *list) {
            ++participants;
            const Json *id = rules::value(p, "user_id");
            const QString userId = id ? rules::plainText(*id) : QString();
            if (!m_conversation.partnerId && !userId.isEmpty() && userId != me.value_or(QString()))
                m_conversation.partnerId = userId;
        }
    if (!partner.isEmpty())
        m_conversation.partnerId = partner;
    m_conversation.peerLeft = !m_conversation.isSelf && !m_conversation.isGroup && participants == 1;
    m_lane = std::make_shared<SendLane>();
    m_lane->state = this;
    connect(m_service, &DMService::openedDropped, this, &DmChatState::dropOpened);
    // Unlocked again (restored): the envelopes a lock left are opened once more.
    connect(&session.e2ee().service(), &crypto::E2eeService::statusChanged, this,
            [this](crypto::E2eeStatus status) {
                if (status == crypto::E2eeStatus::ready)
                    reopenSealed();
            });
}

// The encryption locked: what the list opened goes, so neither the view nor the cache written on
// close keeps it.
void DmChatState::dropOpened()
{
    for (DmMessage &m : m_messages)
        m = withoutOpened(m);
    for (DmMessage &m : m_heard.messages)
        m = withoutOpened(m);
    m_lockedOpened = true;
    Q_EMIT changed();
}

void DmChatState::reopenSealed()
{
    if (!m_service || !m_lockedOpened)
        return;
    m_lockedOpened = false;
    bool reopened = false;
    for (DmMessage &m : m_messages)
        if (m.contentEnc() && !m.contentEnc()->isEmpty() && m.encState() == EncState::unavailable) {
            m = m_service->open(m);
            reopened = reopened || m.encState() == EncState::ok;
        }
    if (reopened)
        Q_EMIT changed();
}

DmChatState::~DmChatState()
{
    close();
}

std::optional<QString> DmChatState::myUserId() const
{
    return m_service ? m_service->ownUserId() : std::nullopt;
}

qint64 DmChatState::nowMs() const
{
    return m_app.nowMs();
}

void DmChatState::say(const QString &key, const QHash<QString, QString> &args)
{
    Q_EMIT notice(key, args);
}

void DmChatState::open()
{
    if (m_open || !m_service)
        return;
    m_open = true;
    m_lane->open = true;
    if (const std::optional<QList<DmMessage>> cached = m_service->cachedMessages(m_conversation.id))
        m_messages = *cached;
    subscribe();
    async::detach(this, load(), "loading a conversation");
    Q_EMIT changed();
}

void DmChatState::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_lane->open = false;
    m_heard = {};
    writeCache();
    unsubscribe();
    for (const auto &timer : {m_cooldownTimer, m_retryTimer, m_typingTimer})
        if (timer)
            timer->cancel();
}

void DmChatState::subscribe()
{
    DMService &service = *m_service;
    const QString id = m_conversation.id;
    m_messagesSub = service.subscribeToMessages(
        this, id, [this](const QString &messageId) { applyDeletion(messageId); },
        [this](const DmMessage &m) { onNewMessage(m); }, [this](const DmMessage &m) { onMessageUpdated(m); });
    m_reactionsSub = service.subscribeToReactions(
        this, id, [this](const QString &messageId, const QList<Json> &list) { onReactions(messageId, list); });
    m_typingSub = service.subscribeToTyping(this, id, [this](const Json &frame) { onTyping(frame); });
    m_settledSub = service.sendSettled().listen(this, [this](const SendSettled &event) { onSettled(event); });
    // The socket connecting again means the service is back: what got no answer goes again.
    if (const std::shared_ptr<WsClient> core = m_session ? m_session->api().coreWs : nullptr)
        m_socketSub = core->connectionStateStream().listen(this, [this](const WsConnectionState &state) {
            if (state == WsConnectionState::connected)
                resendUnanswered();
        });
}

void DmChatState::resendUnanswered()
{
    if (!m_service)
        return;
    QStringList again;
    for (const DmMessage &m : std::as_const(m_messages))
        if (isTempMessage(m) && m.isFailed() && m_service->outbox().isUnanswered(m.id()))
            again.append(m.id());
    for (const QString &id : std::as_const(again))
        retry(id);
}

void DmChatState::unsubscribe()
{
    m_messagesSub.reset();
    m_reactionsSub.reset();
    m_typingSub.reset();
    m_settledSub.cancel();
    m_socketSub.cancel();
}

void DmChatState::writeCache()
{
    if (m_service)
        m_service->setCachedMessages(m_conversation.id, m_messages);
}

int DmChatState::indexOf(const QString &messageId) const
{
    const qsizetype n = m_messages.size();
    constexpr qsizetype kNear = 4; // rows on either side of the last hit tried first
    for (qsizetype d = -kNear; d <= kNear; ++d) {
        const qsizetype i = m_lastFound + d;
        if (i >= 0 && i < n && m_messages[i].id() == messageId) {
            m_lastFound = i;
            return int(i);
        }
    }
    for (qsizetype i = 0; i < n; ++i)
        if (m_messages[i].id() == messageId) {
            m_lastFound = i;
            return int(i);
        }
    return -1;
}

bool DmChatState::canRetry(const QString &tempId) const
{
    const int i = indexOf(tempId);
    return i >= 0 && m_messages[i].isFailed() && m_service && m_service->outbox().get(tempId).has_value();
}

bool DmChatState::uploading() const
{
    for (const auto &a : m_staged)
        if (a->uploading)
            return true;
    return false;
}

bool DmChatState::canEdit(const DmMessage &m) const
{
    const std::optional<QString> me = myUserId();
    if (!me || m.senderId() != *me || isTempMessage(m) || m.isPending() || m.isFailed() || m.deletedAt())
        return false;
    if (m.attachmentKey() || m.attachmentUrl() || m.attachment())
        return false;
    if (m.encState() != EncState::plaintext && m.encState() != EncState::ok)
        return false;
    const bool encrypted = m_conversation.knownEncrypted || sealedMessage(m);
    return !encrypted || (m.clientMsgId() && !m.clientMsgId()->isEmpty());
}

// --- Loading ---

QCoro::Task<> DmChatState::load()
{
    if (!m_service)
        co_return;
    const quint64 generation = ++m_loadGeneration;
    m_heard.loading = true;
    async::OwnerGuard guard(this);
    auto loading =
        m_service->loadMessages(m_conversation.id, m_conversation.isGroup, m_conversation.isSelf,
                                m_conversation.knownEncrypted, m_conversation.peerLeft, m_conversation.partnerId);
    const DmMessagePage page = co_await std::move(loading);
    if (!guard || !m_open || generation != m_loadGeneration)
        co_return;
    if (page.failed) {
        if (m_loadRetries >= kMaxRetries) {
            m_loadFailed = true; // a retry row, no silent end
            dmLog(QStringLiteral("first page of a conversation failed after its retries"));
            Q_EMIT changed();
            co_return;
        }
        const int attempt = ++m_loadRetries;
        if (m_retryTimer)
            m_retryTimer->cancel();
        m_retryTimer = m_app.timers().start(this, kRetryStep * attempt, [this, generation] {
            if (m_open && generation == m_loadGeneration)
                async::detach(this, load(), "retrying a conversation");
        });
        Q_EMIT changed();
        co_return;
    }
    m_loadRetries = 0;
    m_loadFailed = false;
    if (page.keyState)
        m_keyState = page.keyState;
    if (m_keyState && m_keyState->kind == crypto::ConvKeyState::Kind::blocked)
        dmLog(QStringLiteral("[E2EE] conversation ") + m_conversation.id + QStringLiteral(" blocked: ") +
              logsafe::text(m_keyState->reason));
    for (const DmMessage &m : page.messages)
        if (sealedMessage(m)) {
            m_conversation.knownEncrypted = true;
            m_service->noteEncrypted(m_conversation.id);
        }
    QList<DmMessage> keep;
    for (const DmMessage &m : m_messages)
        if ((isTempMessage(m) && (m.isPending() || m.isFailed())) || m_heard.messages.contains(m.id()))
            keep.append(m);
    m_messages = mergeLoadedMessages(page.messages, keep);
    // Messages that came, changed or went on the socket meanwhile keep what the socket said.
    m_messages.removeIf([this](const DmMessage &m) { return m_heard.deleted.contains(m.id()); });
    for (DmMessage &m : m_messages)
        if (const auto heard = m_heard.messages.constFind(m.id()); heard != m_heard.messages.constEnd())
            m = *heard;
    const QSet<QString> reacted = std::exchange(m_heard, {}).reacted;
    writeCache();
    m_hasMore = page.hasMore;
    for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it) {
        if (reacted.contains(it.key()))
            continue;
        QList<Json> list;
        for (const Reaction &r : it.value())
            list.append(r.toJson());
        m_reactions.insert(it.key(), list);
    }
    QSet<QString> listed;
    for (const DmMessage &m : m_messages)
        listed.insert(m.id());
    m_reactions.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
    Q_EMIT changed();
    if (isFollowingNewest())
        Q_EMIT scrollToNewestRequested();
    async::detach(this, m_service->markAsRead(m_conversation.id), "marking a conversation read");
    if (!m_inheritedResumed) {
        m_inheritedResumed = true;
        resumeInheritedSends();
    }
}

QCoro::Task<> DmChatState::loadOlder()
{
    if (m_loadingOlder || !m_hasMore || m_messages.isEmpty() || !m_service)
        co_return;
    const quint64 generation = m_loadGeneration;
    m_loadingOlder = true;
    Q_EMIT changed();
    async::OwnerGuard guard(this);
    auto loading = m_service->loadMessages(m_conversation.id, m_conversation.isGroup, m_conversation.isSelf,
                                           m_conversation.knownEncrypted, m_conversation.peerLeft,
                                           m_conversation.partnerId, m_messages.first().createdAt().text());
    const DmMessagePage page = co_await std::move(loading);
    if (!guard)
        co_return;
    m_loadingOlder = false;
    if (generation != m_loadGeneration || page.failed) {
        Q_EMIT changed();
        co_return;
    }
    if (page.keyState)
        m_keyState = page.keyState;
    QSet<QString> listed;
    for (const DmMessage &m : m_messages)
        listed.insert(m.id());
    QList<DmMessage> older;
    for (const DmMessage &m : page.messages)
        if (!listed.contains(m.id()))
            older.append(m);
    m_hasMore = page.hasMore;
    if (!older.isEmpty()) {
        m_messages = older + m_messages;
        writeCache();
        for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it) {
            QList<Json> list;
            for (const Reaction &r : it.value())
                list.append(r.toJson());
            m_reactions.insert(it.key(), list);
        }
    }
    Q_EMIT changed();
}

void DmChatState::onScroll(double offset, double maxExtent)
{
    m_scrollOffset = offset;
    if (offset >= maxExtent - kOlderPageMarginPx && m_hasMore && !m_loadingOlder)
        async::detach(this, loadOlder(), "loading older direct messages");
}

bool DmChatState::isFollowingNewest() const
{
    return !m_scrollOffset || *m_scrollOffset <= kFollowNewestPx;
}

// --- Sending ---

DmMessage DmChatState::tempMessage(const QString &content, const std::optional<QString> &replyToId, bool forwarded,
                                   const PendingAttachment *attachment)
{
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
    if (attachment && attachment->encState == PendingEncState::sealed)
        if (const std::optional<AttachmentRef> ref = attachment->toRef())
            out = out.copyWith({.attachment = *ref});
    return out;
}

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
        const QString id = m_editing->id();
        m_editing.reset();
        async::detach(this, editMessage(id, text), "editing a direct message");
        Q_EMIT changed();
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
        queue(tempMessage(label, first && text.isEmpty() ? replyId : std::nullopt, forwarded, file.get()), file);
        first = false;
    }
    Q_EMIT changed();
    Q_EMIT scrollToNewestRequested();
    startWorker();
    return SendKind::queued;
}

void DmChatState::enqueue(const QueuedDm &entry)
{
    m_ownTempIds.insert(entry.tempId);
    m_service->outbox().put(entry);
    m_lane->queue.append(entry);
}

void DmChatState::startWorker()
{
    if (!m_service || m_lane->running)
        return;
    async::detach(m_service, drain(m_lane, m_service, m_session, m_conversation), "sending direct messages");
}

void DmChatState::markFailed(const QString &tempId)
{
    const int i = indexOf(tempId);
    if (i < 0)
        return;
    m_messages[i] = m_messages[i].copyWith({.isFailed = true, .isPending = false});
}

void DmChatState::onSettled(const SendSettled &event)
{
    if (event.conversationId != m_conversation.id || !m_open)
        return;
    switch (event.kind) {
    case Kind::sent:
        m_messages = reconcile(m_messages, *event.outcome.message);
        break;
    case Kind::blockCode:
        m_blockCode = event.reason;
        markFailed(event.tempId);
        break;
    case Kind::blocked:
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
        startCooldown(int(std::ceil(double(event.outcome.retryAfter->count()) / 1000.0)));
        break;
    }
    writeCache();
    Q_EMIT changed();
}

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
    Q_EMIT changed();
    startWorker();
}

void DmChatState::startCooldown(std::optional<int> seconds)
{
    int value = 1;
    if (seconds)
        value = *seconds;
    else if (!m_sendTimes.isEmpty())
        value = 10 - int((nowMs() - m_sendTimes.first()) / 1000);
    m_cooldownSeconds = std::max(1, value);
    if (m_cooldownTimer)
        m_cooldownTimer->cancel();
    m_cooldownTimer = m_app.timers().start(this, kCooldownTick, [this] { cooldownTick(); });
    Q_EMIT changed();
}

void DmChatState::cooldownTick()
{
    if (--m_cooldownSeconds < 1) {
        m_cooldownSeconds = 0;
        m_cooldownTimer.reset();
    } else {
        m_cooldownTimer = m_app.timers().start(this, kCooldownTick, [this] { cooldownTick(); });
    }
    Q_EMIT changed();
}

void DmChatState::resumeInheritedSends()
{
    const InheritedSends plan = planInheritedSends(m_messages, m_ownTempIds, m_service->outbox());
    if (plan.isEmpty())
        return;
    for (const QString &id : plan.lostIds)
        markFailed(id);
    for (const QueuedDm &entry : plan.resend)
        enqueue(entry);
    Q_EMIT changed();
    if (!plan.resend.isEmpty())
        startWorker();
}

void DmChatState::clearBlockCode()
{
    if (!m_blockCode)
        return;
    m_blockCode.reset();
    Q_EMIT changed();
}

bool DmChatState::stage(std::shared_ptr<PendingAttachment> attachment)
{
    if (m_staged.size() >= kMaxStagedAttachments) {
        say(QStringLiteral("max_attachments"), {{QStringLiteral("limit"), QString::number(kMaxStagedAttachments)}});
        return false;
    }
    m_staged.append(attachment);
    if (!attachment->uploadedUrl && !attachment->remoteUrl) // a picked GIF or a file already stored goes as it is
        async::detach(this, upload(std::move(attachment)), "uploading a direct-message attachment");
    Q_EMIT changed();
    return true;
}

void DmChatState::unstage(const std::shared_ptr<PendingAttachment> &attachment)
{
    m_staged.removeOne(attachment);
    Q_EMIT changed();
}

QCoro::Task<> DmChatState::upload(std::shared_ptr<PendingAttachment> attachment)
{
    attachment->uploading = true;
    Q_EMIT changed();
    async::OwnerGuard guard(this);
    ConversationInfo info = m_conversation;
    auto uploading =
        runUpload(m_session, info, attachment->bytes, attachment->name, attachment->mimeType, attachment->isVideo);
    const UploadOutcome outcome = co_await std::move(uploading);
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
    Q_EMIT changed();
}

// --- Edit, reply, delete ---

void DmChatState::startEditing(const QString &messageId)
{
    const int i = indexOf(messageId);
    if (i < 0 || !canEdit(m_messages[i]))
        return;
    m_editing = m_messages[i];
    m_replyTo.reset();
    Q_EMIT changed();
}

void DmChatState::cancelEditing()
{
    m_editing.reset();
    Q_EMIT changed();
}

void DmChatState::setReplyTo(const std::optional<QString> &messageId)
{
    m_replyTo = messageId;
    if (messageId)
        m_editing.reset();
    Q_EMIT changed();
}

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
    const DmMessage optimistic = before.copyWith({.content = text, .editedAt = iso(nowMs())});
    m_messages[at] = optimistic;
    Q_EMIT changed();
    async::OwnerGuard guard(this);
    auto editing = m_service->editMessage(text, m_conversation.id, m_conversation.isGroup, m_conversation.isSelf,
                                          m_conversation.knownEncrypted, before, m_conversation.partnerId);
    const SendOutcome outcome = co_await std::move(editing);
    if (!guard)
        co_return;
    const int now = indexOf(messageId);
    if (outcome.message) {
        if (now >= 0)
            m_messages[now] = *outcome.message;
        writeCache();
        Q_EMIT changed();
        co_return;
    }
    // Put the old text back unless a newer copy (a socket update) replaced the optimistic one.
    if (now >= 0 && m_messages[now].content() == optimistic.content() &&
        m_messages[now].editedAt() == optimistic.editedAt())
        m_messages[now] = before;
    if (outcome.changedPeerId)
        m_keyState = crypto::ConvKeyState::peerChanged(*outcome.changedPeerId);
    dmLog(QStringLiteral("DM edit failed: ") + logsafe::text(outcome.reason.value_or(QString())));
    Q_EMIT changed();
    if (outcome.changedPeerId)
        say(QStringLiteral("e2ee_send_keychange"));
    else if (outcome.blocked || outcome.e2eeRequired || blockCodeOf(outcome.reason))
        say(QStringLiteral("dm_edit_blocked"));
    else
        say(QStringLiteral("action_failed"));
}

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
    if (m_open && m_heard.loading) {
        m_heard.messages.remove(messageId);
        m_heard.deleted.insert(messageId);
    }
    const int at = indexOf(messageId);
    if (at < 0 || !m_service)
        return;
    const DmMessage &m = m_messages[at];
    m_service->deletedMessages().insert(messageId, m.copyWith({.attachmentKey = std::nullopt,
                                                               .attachmentUrl = std::nullopt,
                                                               .content = QString(),
                                                               .deletedAt = iso(nowMs())}));
    m_messages.removeAt(at);
    m_reactions.remove(messageId);
    writeCache();
    Q_EMIT changed();
}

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
        Q_EMIT changed();
    }
}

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
    QList<Json> json;
    for (const Reaction &r : *list)
        json.append(r.toJson());
    onReactions(messageId, json);
}

// --- Live updates ---

void DmChatState::onNewMessage(const DmMessage &message)
{
    if (!m_open || indexOf(message.id()) >= 0)
        return;
    if (m_heard.loading)
        m_heard.messages.insert(message.id(), message);
    if (sealedMessage(message)) {
        m_conversation.knownEncrypted = true;
        m_service->noteEncrypted(m_conversation.id);
    }
    const std::optional<QString> me = myUserId();
    if (me && message.senderId() == *me) {
        m_messages = reconcile(m_messages, message);
    } else {
        const bool hasAttachment = message.attachmentUrl() && !message.attachmentUrl()->isEmpty();
        if (!m_service->isConversationMuted(m_conversation.id) && m_session &&
            message_sound::take(m_lastSoundSender, m_lastSoundAtMs, message.senderId(), hasAttachment, nowMs()))
            m_session->app().sounds().play(SoundType::newMessage);
        m_messages.append(message);
        markReadWhileOpen();
    }
    writeCache();
    Q_EMIT changed();
    if (isFollowingNewest())
        Q_EMIT scrollToNewestRequested();
    if (message.encState() == EncState::noKey)
        async::detach(this, openWhenKeyed(message), "opening a live sealed message");
}

QCoro::Task<> DmChatState::openWhenKeyed(DmMessage message)
{
    if (!m_service)
        co_return;
    async::OwnerGuard guard(this);
    auto opening = m_service->openWhenKeyed(message, m_conversation.isGroup, m_conversation.isSelf,
                                            m_conversation.peerLeft, m_conversation.partnerId);
    const std::optional<DmMessage> opened = co_await std::move(opening);
    if (!guard || !opened)
        co_return;
    onMessageUpdated(*opened);
}

void DmChatState::onMessageUpdated(const DmMessage &message)
{
    if (m_open && m_heard.loading && !m_heard.deleted.contains(message.id()))
        m_heard.messages.insert(message.id(), message);
    const int at = indexOf(message.id());
    if (!m_open || at < 0)
        return;
    m_messages[at] = message;
    writeCache();
    Q_EMIT changed();
}

void DmChatState::onReactions(const QString &messageId, const QList<Json> &reactions)
{
    if (m_heard.loading)
        m_heard.reacted.insert(messageId);
    if (reactions.isEmpty())
        m_reactions.remove(messageId);
    else
        m_reactions.insert(messageId, reactions);
    Q_EMIT changed();
}

void DmChatState::onTyping(const Json &frame)
{
    const Json *user = rules::value(frame, "user_id");
    const QString userId = user ? rules::plainText(*user) : QString();
    if (!m_open || userId.isEmpty() || userId == myUserId().value_or(QString()))
        return;
    m_partnerTyping = true;
    if (m_typingTimer)
        m_typingTimer->cancel();
    m_typingTimer = m_app.timers().start(this, kTypingShown, [this] {
        m_partnerTyping = false;
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void DmChatState::noteTyping()
{
    const qint64 now = nowMs();
    if (m_lastTypingSentMs && now - *m_lastTypingSentMs <= kTypingInterval.count())
        return;
    m_lastTypingSentMs = now;
    if (m_service)
        m_service->sendTypingIndicator(m_conversation.id);
}

void DmChatState::markReadWhileOpen()
{
    if (m_markingRead) {
        m_markReadAgain = true;
        return;
    }
    async::detach(this, markReadLoop(), "marking a conversation read");
}

QCoro::Task<> DmChatState::markReadLoop()
{
    m_markingRead = true;
    async::OwnerGuard guard(this);
    do {
        m_markReadAgain = false;
        auto marking = m_service->markAsRead(m_conversation.id);
        co_await std::move(marking);
        if (!guard)
            co_return;
    } while (m_markReadAgain && m_open);
    m_markingRead = false;
}

} // namespace dm
