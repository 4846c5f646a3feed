#pragma once
// What a session keeps of its channels' chats beyond any open view: the per-channel message cache
// (a channel reopens at once on its last list) and the outgoing messages. Sends belong to their
// channel, not to the view that wrote them: the queue goes on posting after the view switched
// channel or closed, and a failed send waits here with its temporary message until it is retried.
// Each entry carries the server it was written for and is posted there, whatever server is
// selected when the queue reaches it or when it is retried.
// Each entry also carries a nonce, the same on every attempt, so the server stores it once however
// often it is posted. A post that got no answer (the server unreachable or silent) fails and goes
// out again by itself when a socket of the session connects again; one the server refused waits
// for a retry. A post the server answered with its stored message hands that message on, so the
// temporary message becomes it at once.
// One per session context, so nothing of one account reaches the next.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/cache/lru_cache.h"
#include "core/chat/mention_tables.h"
#include "core/models/chat_message.h"
#include "core/models/member.h"
#include "core/utils/media/attachment_preview.h"

class ApiClients;
class Clock;
class MessageService;

// One message waiting to be posted (or whose post failed).
struct QueuedMessage
{
    CommunityTarget target; // the server of the channel it was written in
    QString tempId; // "temp_" + epoch microseconds + "_" + counter
    QString nonce;  // the message's own id for the server, kept by every retry
    QString channelId;
    QString content; // an attachment's placeholder label for an attachment entry
    std::optional<QString> attachmentUrl;
    std::optional<QString> replyToId;
    bool forwarded = false;
    std::optional<Json> sticker;
    std::optional<AttachmentPreview> attachmentPreview;
};

class ChannelChatStore : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxCachedChannels = 50;
    static constexpr qsizetype kMaxCachedMessages = 500; // per channel, the newest kept
    static constexpr qsizetype kMaxReplyTargetIds = 10000;

    // Posts through `messages` and follows the sockets of `api`, all of one session; `clock` dates
    // the temporary ids.
    ChannelChatStore(ApiClients &api, MessageService &messages, const Clock &clock, QObject *parent = nullptr);
    ~ChannelChatStore() override;

    // The cached list of a channel (oldest first, at most kMaxCachedMessages), or none. While a
    // chat shows the channel its own list stands in for the cache (see setLive).
    std::optional<QList<ChatMessage>> cached(const QString &channelId);
    void setCached(const QString &channelId, QList<ChatMessage> messages);
    void clearCached(const QString &channelId);
    // The open chat of a channel lends its list (which outlives the call to clearLive) as the
    // channel's cache, so changing it never copies it into the cache; it writes the list with
    // setCached when it closes. Only the chat that lent its list takes it back.
    void setLive(const QString &channelId, const QList<ChatMessage> *messages);
    void clearLive(const QString &channelId, const QList<ChatMessage> *messages);

    // A new temporary id: "temp_" + epoch microseconds by the application clock + "_" + counter.
    QString nextTempId();

    // Queues `entry` with its temporary message and starts posting when idle; an entry without a
    // nonce gets one.
    void enqueue(QueuedMessage entry, const ChatMessage &temp);
    // Puts a failed send back at the end of the queue; false (and forgotten) when unknown.
    bool retry(const QString &tempId);
    // Puts every failed send that got no answer back in the queue, in the order written, each
    // announced with `resending`. Runs by itself when a socket of the session connects again.
    void resendUnanswered();
    bool isUnanswered(const QString &tempId) const { return m_unanswered.contains(tempId); }
    // The temporary id of the outgoing message with `nonce`, queued, being posted or failed.
    std::optional<QString> tempIdOfNonce(const QString &nonce) const;
    // Drops a failed send that can no longer be retried.
    void forget(const QString &tempId);
    bool isFailed(const QString &tempId) const { return m_failed.contains(tempId); }
    bool isQueued(const QString &tempId) const;
    // The temporary messages of a channel still queued or failed, in the order they were written,
    // with their current send state.
    QList<ChatMessage> outgoingOf(const QString &channelId) const;
    const QList<QueuedMessage> &queue() const { return m_queue; }
    bool isSending() const { return m_sending; }
    // Reply targets of the session's chats that are being fetched, so two views never ask twice,
    // and those the server answered do not exist, which are never asked for again. Both forget
    // everything beyond kMaxReplyTargetIds (at worst a target is asked for once more).
    bool startReplyFetch(const QString &messageId);
    void endReplyFetch(const QString &messageId, bool notFound);
    bool isReplyTargetMissing(const QString &messageId) const { return m_missingReplyTargets.contains(messageId); }
    bool isFetchingReplyTarget(const QString &messageId) const { return m_replyFetches.contains(messageId); }
    // The mention names and role colours of the server last shown, shared by its views.
    mention::Tables &mentionTables() { return m_mentionTables; }

Q_SIGNALS:
    // A post ended: sent or failed (retry offered). A sent one comes with the server's stored
    // message when the answer held it (the temporary message becomes it); else the temporary
    // message waits for its echo.
    void sendSettled(const QString &channelId, const QString &tempId, bool sent,
                     const std::optional<ChatMessage> &stored);
    // A failed send went back in the queue by itself: its temporary message is pending again.
    void resending(const QString &channelId, const QString &tempId);
    // The server refused a post because the user is timed out; every queued entry failed with it.
    void timedOut(const MemberTimeout &timeout);

private:
    QCoro::Task<> drain();
    void settle(const QueuedMessage &entry, bool sent, const std::optional<ChatMessage> &stored = std::nullopt);
    void markCached(const QString &channelId, const QString &tempId, ChatMessage::Changes changes);
    void replaceCached(const QString &channelId, const QString &tempId, const ChatMessage &stored);
    // Listens to the session's core and community sockets (the community one is made again when
    // the open server changes): a socket that connects again resends what got no answer.
    void followSockets();

    ApiClients &m_api;
    MessageService &m_messages;
    const Clock &m_clock;
    LruCache<QString, QList<ChatMessage>> m_cache{kMaxCachedChannels};
    QHash<QString, const QList<ChatMessage> *> m_live;
    QList<QueuedMessage> m_queue;
    QHash<QString, QueuedMessage> m_failed;
    QSet<QString> m_unanswered;          // failed without an answer: resent when a socket connects
    QHash<QString, QString> m_nonces;    // nonce -> temporary id, while the message is outgoing
    QHash<QString, ChatMessage> m_temps; // temporary messages of queued and failed entries
    QStringList m_order;                 // their ids in the order written
    qint64 m_tempCounter = 0;
    bool m_sending = false;
    mention::Tables m_mentionTables;
    QSet<QString> m_replyFetches;
    QSet<QString> m_missingReplyTargets;
    reactive::Subscription m_epochSub;
    reactive::Subscription m_coreSub;
    reactive::Subscription m_communitySub;
};
