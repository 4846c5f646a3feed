/*
 * Holds the state of one direct-message conversation, with its rows oldest first, and turns pages,
 * socket events and scrolling into signals for a view. open() puts up the cached rows, subscribes,
 * then starts load(); close() writes the cache back and drops the subscriptions and timers. While
 * a first page is on its way, the live handlers also record what they hear in m_heard, and load()
 * lays that record over the page, so an older answer cannot undo a newer event. The coroutines
 * check after a wait that this object still exists, and the page loads also compare
 * m_loadGeneration to drop answers that a newer load has overtaken.
 */
#include "core/dm/dm_chat_state.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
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

// Tells whether the message carries encrypted content, not whether it could be opened; encState()
// answers that.
bool sealedMessage(const DmMessage &m)
{
    return m.contentEnc() && !m.contentEnc()->isEmpty();
}

} // namespace

DmChatState::DmChatState(Services services, const Conversation &conversation, int initialUnread, QObject *parent)
    : QObject(parent), m_timers(services.timers), m_moments(services.moments), m_clock(services.clock),
      m_sounds(std::move(services.sounds)), m_service(&services.dms), m_unreadAtOpen(initialUnread)
{
    m_conversation.id = conversation.id();
    m_conversation.isGroup = conversation.isGroup();
    m_conversation.isSelf = conversation.isSelf();
    const std::optional<QString> &since = conversation.e2eeSince();
    // Either source is enough: a non-empty start mark on the conversation, or the service having
    // seen encryption here before. The result is passed back to the service just below, and this
    // object never sets the flag back to false.
    m_conversation.knownEncrypted = (since && !since->isEmpty()) || m_service->seenEncrypted(m_conversation.id);
    if (m_conversation.knownEncrypted)
        m_service->noteEncrypted(m_conversation.id);
    const QString me = myUserId().value_or(QString());
    // Takes the first listed participant with an id other than our own. In a group that is merely
    // one of several, so code that compares against partnerId tests isGroup first.
    for (const Participant &p : conversation.participants())
        if (!p.userId().isEmpty() && p.userId() != me) {
            m_conversation.partnerId = p.userId();
            break;
        }
    // One remaining participant in a chat of two means the other has gone. A chat with oneself
    // also lists one person, hence the isSelf test. For example, a plain chat listing just us
    // gives peerLeft true and leaves partnerId unset.
    m_conversation.peerLeft =
        !m_conversation.isSelf && !m_conversation.isGroup && conversation.participants().size() == 1;
    m_lane = std::make_shared<SendLane>();
    m_lane->state = this;
    connect(m_service, &DMService::openedDropped, this, &DmChatState::dropOpened);
    // Unlocked again (restored): the envelopes a lock left are opened once more.
    connect(&services.dms.e2ee().service(), &crypto::E2eeService::statusChanged, this,
            [this](crypto::E2eeStatus status) {
                if (status == crypto::E2eeStatus::ready)
                    reopenSealed();
            });
    // The partner's key changed, seen by whichever look-up: the band shows now, not at the next send.
    connect(&services.dms.e2ee().service(), &crypto::E2eeService::peerKeyChanged, this, [this](const QString &userId) {
        if (m_conversation.isGroup || m_conversation.partnerId != userId)
            return;
        m_keyState = crypto::ConvKeyState::peerChanged(userId);
        Q_EMIT chromeChanged();
    });
}

// The encryption locked: what the list opened goes, so neither the view nor the cache written on
// close keeps it.
void DmChatState::dropOpened()
{
    for (DmMessage &m : m_messages)
        m = withoutOpened(m);
    // The record kept for a running load is stripped too; otherwise load() would copy the opened
    // text back into the list.
    for (DmMessage &m : m_heard.messages)
        m = withoutOpened(m);
    // Remembers that there is something to open again, so a ready status with no lock before it
    // costs nothing in reopenSealed().
    m_lockedOpened = true;
    Q_EMIT listReset();
    Q_EMIT chromeChanged();
}

void DmChatState::reopenSealed()
{
    if (!m_service || !m_lockedOpened)
        return;
    m_lockedOpened = false;
    // Ids are collected and signalled after the loop, so a listener that touches the list cannot
    // disturb the iteration.
    QStringList reopened;
    for (DmMessage &m : m_messages)
        if (m.contentEnc() && !m.contentEnc()->isEmpty() && m.encState() == EncState::unavailable) {
            m = m_service->open(m);
            if (m.encState() == EncState::ok)
                reopened.append(m.id());
        }
    for (const QString &id : reopened)
        Q_EMIT messageChanged(id);
}

DmChatState::~DmChatState()
{
    // Covers a view that never closed the conversation. After an earlier close() this call returns
    // at once, as m_open is already false.
    close();
    if (m_moments)
        m_moments->composerClosed();
}

std::optional<QString> DmChatState::myUserId() const
{
    return m_service ? m_service->ownUserId() : std::nullopt;
}

qint64 DmChatState::nowMs() const
{
    return m_clock.nowMs();
}

// Places a message of our own that came over the socket. An id already listed is ignored, a
// temporary row that matches it is replaced where it stands, and otherwise the message is
// appended.
void DmChatState::takeOwn(const DmMessage &incoming)
{
    if (indexOf(incoming.id()) >= 0)
        return;
    if (const qsizetype at = tempTwinOf(m_messages, incoming); at >= 0) {
        const QString temp = m_messages[at].id();
        m_messages[at] = incoming;
        // The id change is announced before the content change, so a view knows the row by its new
        // id when the second signal names it. A row "t1" confirmed as "m9" gives
        // messageIdChanged(t1, m9), then messageChanged(m9).
        Q_EMIT messageIdChanged(temp, incoming.id());
        Q_EMIT messageChanged(incoming.id());
        return;
    }
    m_messages.append(incoming);
    Q_EMIT messagesInserted(int(m_messages.size()) - 1, 1);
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
    m_service->resender().noteOpened(m_conversation.id);
    if (const std::optional<QList<DmMessage>> cached = m_service->cachedMessages(m_conversation.id))
        m_messages = *cached;
    // Subscribing comes before loading so that nothing sent between the two is missed. load() runs
    // up to its first wait within this call, so m_heard is already recording when the event loop
    // delivers the next event.
    subscribe();
    async::detach(this, load(), "loading a conversation");
    Q_EMIT listReset();
    Q_EMIT chromeChanged();
}

void DmChatState::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_lane->open = false;
    if (m_service)
        m_service->resender().noteClosed(m_conversation.id);
    // Ends the recording of a load that will now be dropped. What it heard of listed messages is
    // already in m_messages, which is cached next.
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
    if (const std::shared_ptr<WsClient> core = m_service ? m_service->api().coreWs : nullptr)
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
    // Picks failed temporary rows that the outbox marks as unanswered. A send that failed with an
    // answer is not repeated by a reconnect.
    for (const DmMessage &m : std::as_const(m_messages))
        if (isTempMessage(m) && m.isFailed() && m_service->outbox().isUnanswered(m.id()))
            again.append(m.id());
    // Runs over the collected ids rather than the list, so it does not matter what retry() does to
    // m_messages.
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

// Returns the row of a message, or -1. It first tries the rows around the last hit, then scans
// from the start. With the last hit at 40, rows 36 to 44 are tried first. m_lastFound is just a
// hint: the bounds test and id comparison make a stale value cost time, not correctness.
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

// A failed row can be sent again just as long as the outbox still holds its entry.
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

// Editing is for our own confirmed, undeleted text messages. Rows with attachments are refused,
// and so are those whose encrypted content has not been opened, since there is no readable text to
// start from.
bool DmChatState::canEdit(const DmMessage &m) const
{
    const std::optional<QString> me = myUserId();
    if (!me || m.senderId() != *me || isTempMessage(m) || m.isPending() || m.isFailed() || m.deletedAt())
        return false;
    if (m.attachmentKey() || m.attachmentUrl() || m.attachment())
        return false;
    if (m.encState() != EncState::plaintext && m.encState() != EncState::ok)
        return false;
    // One encrypted message, or a conversation known to be encrypted, makes the stricter rule
    // apply even to a plaintext row. Such a row needs a non-empty client message id to be
    // editable.
    const bool encrypted = m_conversation.knownEncrypted || sealedMessage(m);
    return !encrypted || (m.clientMsgId() && !m.clientMsgId()->isEmpty());
}

// --- Loading ---

QCoro::Task<> DmChatState::load()
{
    if (!m_service)
        co_return;
    // Each load takes a new number, and its answer counts only while that number is still the
    // latest.
    const quint64 generation = ++m_loadGeneration;
    m_heard.loading = true;
    async::OwnerGuard guard(this);
    auto loading =
        m_service->loadMessages(m_conversation.id, m_conversation.isGroup, m_conversation.isSelf,
                                m_conversation.knownEncrypted, m_conversation.peerLeft, m_conversation.partnerId);
    const DmMessagePage page = co_await std::move(loading);
    // Closing stops the load here. Closing and opening again leaves m_open true, but open() has
    // started another load by then, so the generation differs and the old answer is still dropped.
    if (!guard || !m_open || generation != m_loadGeneration)
        co_return;
    if (page.failed) {
        if (m_loadRetries >= kMaxRetries) {
            m_loadFailed = true; // a retry row, no silent end
            dmLog(QStringLiteral("first page of a conversation failed after its retries"));
            Q_EMIT chromeChanged();
            co_return;
        }
        // The wait grows with the attempt: one kRetryStep before the first retry, two before the
        // second, and so on up to kMaxRetries. m_heard is left alone meanwhile, so events between
        // attempts are still recorded for the page that finally arrives.
        const int attempt = ++m_loadRetries;
        if (m_retryTimer)
            m_retryTimer->cancel();
        m_retryTimer = m_timers.start(this, kRetryStep * attempt, [this, generation] {
            if (m_open && generation == m_loadGeneration)
                async::detach(this, load(), "retrying a conversation");
        });
        Q_EMIT chromeChanged();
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
    // Of the rows shown so far, two sorts are handed to the merge beside the page: our own unsent
    // or failed sends, and messages heard on the socket during the load. Other cached rows stay
    // only if the page has them.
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
    // Emptying m_heard also ends the recording. The ids whose reactions changed live are kept for
    // the next step.
    const QSet<QString> reacted = std::exchange(m_heard, {}).reacted;
    writeCache();
    m_hasMore = page.hasMore;
    const QString me = myUserId().value_or(QString());
    // A live reaction event beats the page, even one that emptied the list; without this test a
    // reaction just removed would come back.
    for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it)
        if (!reacted.contains(it.key()))
            m_reactions.insert(it.key(), reactions::kept(it.value(), me));
    QSet<QString> listed;
    for (const DmMessage &m : m_messages)
        listed.insert(m.id());
    // Reactions of rows that the new list no longer has are dropped, so the map does not grow past
    // the list.
    m_reactions.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
    Q_EMIT listReset();
    Q_EMIT chromeChanged();
    if (isFollowingNewest())
        Q_EMIT scrollToNewestRequested();
    async::detach(this, m_service->markAsRead(m_conversation.id), "marking a conversation read");
    // Happens once in the life of this object, after its first successful load, and not again on
    // later loads.
    if (!m_inheritedResumed) {
        m_inheritedResumed = true;
        resumeInheritedSends();
    }
}

QCoro::Task<> DmChatState::loadOlder()
{
    // One older page at a time. The list must not be empty because the time of its first row, the
    // oldest, marks where the page has to end.
    if (m_loadingOlder || !m_hasMore || m_messages.isEmpty() || !m_service)
        co_return;
    const quint64 generation = m_loadGeneration;
    m_loadingOlder = true;
    Q_EMIT chromeChanged();
    async::OwnerGuard guard(this);
    auto loading = m_service->loadMessages(m_conversation.id, m_conversation.isGroup, m_conversation.isSelf,
                                           m_conversation.knownEncrypted, m_conversation.peerLeft,
                                           m_conversation.partnerId, m_messages.first().createdAt().text());
    const DmMessagePage page = co_await std::move(loading);
    if (!guard)
        co_return;
    // Cleared before the staleness test on purpose: if an overtaken answer returned with the flag
    // set, no older page could load again and trimToWindow() would stay blocked.
    m_loadingOlder = false;
    // A newer load() has rebuilt the list meanwhile, so this page may no longer join on to its
    // first row.
    if (generation != m_loadGeneration || page.failed) {
        Q_EMIT chromeChanged();
        co_return;
    }
    if (page.keyState)
        m_keyState = page.keyState;
    // Rows already listed are skipped, so an overlap at the edge does no harm: with m5 to m9
    // listed, a page of m3, m4, m5 adds just m3 and m4.
    QSet<QString> listed;
    for (const DmMessage &m : m_messages)
        listed.insert(m.id());
    QList<DmMessage> older;
    for (const DmMessage &m : page.messages)
        if (!listed.contains(m.id()))
            older.append(m);
    m_hasMore = page.hasMore;
    if (!older.isEmpty()) {
        // In front of the list without copying it: a list keeps room before its first item.
        m_messages.insert(0, older.size(), DmMessage());
        // Fills the blank rows inserted above. The lookup hint then moves by the same amount to
        // stay on its row: 3 becomes 5 after two older rows.
        std::move(older.begin(), older.end(), m_messages.begin());
        m_lastFound += older.size();
        writeCache();
        const QString me = myUserId().value_or(QString());
        for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it)
            m_reactions.insert(it.key(), reactions::kept(it.value(), me));
        Q_EMIT messagesPrepended(int(older.size()));
    }
    Q_EMIT chromeChanged();
}

// The offset is measured from the newest message, so it grows towards older ones. Trimming happens
// on the step back into the newest area, not on each scroll within it, and nearing the far end
// asks for an older page.
void DmChatState::onScroll(double offset, double maxExtent)
{
    const bool wasFollowing = isFollowingNewest();
    m_scrollOffset = offset;
    if (!wasFollowing && isFollowingNewest())
        trimToWindow();
    if (offset >= maxExtent - kOlderPageMarginPx && m_hasMore && !m_loadingOlder)
        async::detach(this, loadOlder(), "loading older direct messages");
}

void DmChatState::trimToWindow()
{
    // A page on its way or a message being edited keeps the list whole until they end.
    const qsizetype over = m_messages.size() - kLiveWindow;
    if (over <= 0 || m_loadingOlder || m_editing)
        return;
    // Reactions go first, while the ids of the rows to be removed can still be read.
    for (qsizetype i = 0; i < over; ++i)
        m_reactions.remove(m_messages[i].id());
    m_messages.remove(0, over);
    // Rows went from the front, so the hint moves down and stops at 0: with 30 rows removed, 45
    // becomes 15 and 12 becomes 0.
    m_lastFound = std::max<qsizetype>(0, m_lastFound - over);
    // The removed rows can be fetched again, so loadOlder() must be allowed to run even if the
    // beginning had been reached.
    m_hasMore = true;
    writeCache();
    Q_EMIT messagesTrimmed(int(over));
}

bool DmChatState::isFollowingNewest() const
{
    // Before the first scroll report there is no offset, which counts as following, so a newly
    // opened conversation goes to its newest message.
    return !m_scrollOffset || *m_scrollOffset <= kFollowNewestPx;
}

// --- Live updates ---

void DmChatState::onNewMessage(const DmMessage &message)
{
    if (!m_open || indexOf(message.id()) >= 0)
        return;
    // The page being loaded may have been put together before this message; the record lets load()
    // keep it.
    if (m_heard.loading)
        m_heard.messages.insert(message.id(), message);
    if (sealedMessage(message)) {
        m_conversation.knownEncrypted = true;
        m_service->noteEncrypted(m_conversation.id);
    }
    const std::optional<QString> me = myUserId();
    bool typingEnded = false;
    if (me && message.senderId() == *me) {
        // Our own messages make no sound and are not marked read; they may take the place of a
        // temporary row.
        takeOwn(message);
    } else {
        const bool hasAttachment = message.attachmentUrl() && !message.attachmentUrl()->isEmpty();
        // The mute test comes first, so a muted message never reaches take() and cannot affect the
        // sender and time used for later sounds.
        if (!m_service->isConversationMuted(m_conversation.id) &&
            message_sound::take(m_lastSoundSender, m_lastSoundAtMs, message.senderId(), hasAttachment, nowMs()))
            m_sounds().play(SoundType::newMessage);
        // A message ends its author's typing.
        if (m_partnerTyping && message.senderId() == m_typerId) {
            m_partnerTyping = false;
            typingEnded = true;
            if (m_typingTimer)
                m_typingTimer->cancel();
        }
        m_messages.append(message);
        markReadWhileOpen();
        Q_EMIT messagesInserted(int(m_messages.size()) - 1, 1);
    }
    writeCache();
    if (typingEnded)
        Q_EMIT chromeChanged();
    if (isFollowingNewest())
        Q_EMIT scrollToNewestRequested();
    // The row is already listed in its sealed form; once a key allows it to be opened, the opened
    // copy replaces it through onMessageUpdated().
    if (message.encState() == EncState::noKey)
        async::detach(this, openWhenKeyed(message), "opening a live sealed message");
}

// Takes the message by value because the coroutine outlives the caller's reference.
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
    // Recorded before the row is looked up, since the message may be part of the page still to
    // come. One already deleted is not recorded again.
    if (m_open && m_heard.loading && !m_heard.deleted.contains(message.id()))
        m_heard.messages.insert(message.id(), message);
    const int at = indexOf(message.id());
    if (!m_open || at < 0)
        return;
    m_messages[at] = message;
    writeCache();
    Q_EMIT messageChanged(message.id());
}

void DmChatState::onReactions(const QString &messageId, const QList<Json> &reactions)
{
    // Noted for an empty list as well, so that load() does not bring back reactions that were just
    // removed.
    if (m_heard.loading)
        m_heard.reacted.insert(messageId);
    if (reactions.isEmpty())
        m_reactions.remove(messageId);
    else
        m_reactions.insert(messageId, reactions::kept(reactions, myUserId().value_or(QString())));
    // Reactions for a message not listed are stored without a signal, as there is no row to
    // redraw.
    if (indexOf(messageId) >= 0)
        Q_EMIT messageChanged(messageId);
}

void DmChatState::onTyping(const Json &frame)
{
    const Json *user = rules::value(frame, "user_id");
    const QString userId = user ? rules::plainText(*user) : QString();
    if (!m_open || userId.isEmpty() || userId == myUserId().value_or(QString()))
        return;
    // In a conversation of two only the partner types; anyone else's frame is noise.
    if (!m_conversation.isGroup && m_conversation.partnerId && userId != *m_conversation.partnerId)
        return;
    const bool was = std::exchange(m_partnerTyping, true);
    m_typerId = userId;
    if (m_typingTimer)
        m_typingTimer->cancel();
    // Each accepted frame restarts the timer, so the typing mark goes kTypingShown after the last
    // frame, or earlier when that person's message arrives. In a group m_typerId holds the latest
    // one to type.
    m_typingTimer = m_timers.start(this, kTypingShown, [this] {
        m_partnerTyping = false;
        Q_EMIT chromeChanged();
    });
    // A flood of frames only renews the time: the view is told once.
    if (!was)
        Q_EMIT chromeChanged();
}

// May be called on every keystroke. m_moments hears of each call, while the indicator is held back
// until more than kTypingInterval has passed since the last one sent. With an interval of 3000 ms,
// a call after exactly 3000 ms is still held and one after 3001 ms goes out.
void DmChatState::noteTyping()
{
    if (m_moments)
        m_moments->noteTyping();
    const qint64 now = nowMs();
    if (m_lastTypingSentMs && now - *m_lastTypingSentMs <= kTypingInterval.count())
        return;
    m_lastTypingSentMs = now;
    if (m_service)
        m_service->sendTypingIndicator(m_conversation.id);
}

void DmChatState::markReadWhileOpen()
{
    // At most one loop runs. Messages that come while a request is out just set a flag, so five of
    // them lead to one further request, not five.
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
        // Cleared before the request starts, so a message that arrives during the wait sets it
        // again and gets another round.
        m_markReadAgain = false;
        auto marking = m_service->markAsRead(m_conversation.id);
        co_await std::move(marking);
        // The object may be gone after the wait, so no member is touched before this test, not
        // even the flags in the loop condition.
        if (!guard)
            co_return;
    } while (m_markReadAgain && m_open);
    m_markingRead = false;
}

} // namespace dm
