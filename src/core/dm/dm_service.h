#pragma once
// The account's direct messages on the central service: the conversation list (sealed previews
// opened, their keys warmed once per user), message requests, pages of a conversation with their
// reactions and key state, read marks, the muted set, sends and edits through the body decision,
// deletes and reactions, and the core socket's events of one conversation. It also keeps what
// outlives a conversation view: the outbox, the per-conversation message cache, the tombstones of
// deleted messages and the conversations seen encrypted on this device. One per session context
// (a child made on first use), so sign-out and account switch drop all of it.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/base/optimistic.h"
#include "core/base/reactive.h"
#include "core/cache/lru_cache.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_send.h"
#include "core/dm/dm_upload.h"
#include "core/dm/dm_wire.h"
#include "core/models/conversation.h"
#include "core/models/reaction.h"

class Analytics;
class ApiClients;
class AppModeState;
class Clock;
class Preferences;
class RecentDestinations;
class TokenManager;
struct SessionIdentity;
namespace crypto {
class E2eeSession;
}

namespace dm {

// A page of messages as loadMessages returns it.
struct DmMessagePage
{
    bool failed = false;
    bool hasMore = false;
    std::optional<crypto::ConvKeyState> keyState;
    QList<DmMessage> messages;
    QHash<QString, QList<Reaction>> reactions;
};

// Cancels every listener it holds when cancelled or destroyed.
class DmSubscription
{
public:
    explicit DmSubscription(std::vector<reactive::Subscription> parts) : m_parts(std::move(parts)) {}
    ~DmSubscription() { cancel(); }
    DmSubscription(const DmSubscription &) = delete;
    DmSubscription &operator=(const DmSubscription &) = delete;
    void cancel()
    {
        for (reactive::Subscription &p : m_parts)
            p.cancel();
        m_parts.clear();
    }

private:
    std::vector<reactive::Subscription> m_parts;
};

struct SendOptions
{
    std::optional<OutgoingAttachment> attachment;
    std::optional<QString> clientMsgId;
    bool forwarded = false;
    bool isGroup = false;
    bool isSelf = false;
    bool knownEncrypted = false;
    std::optional<QString> replyToId;
};

// How a queued send ended, told to every open state of its conversation.
struct SendSettled
{
    enum class Kind { sent, blockCode, blocked, attachmentBlocked, e2eeRequired, failed, rateLimited };
    QString conversationId;
    QString tempId;
    Kind kind = Kind::failed;
    SendOutcome outcome;
    QString reason; // the block code, or why the attachment or the send was refused
};

class DmResender;

class DMService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageLimit = 100;
    static constexpr int kMaxPageFetches = 10;
    static constexpr qint64 kMaxCachedConversations = 50;

    // What the service uses, all of one session (the preferences and the analytics may be replaced
    // while it lives, so they are read through hooks).
    struct Services
    {
        ApiClients &api;
        const AppModeState &mode;
        TokenManager &tokens;
        std::function<Preferences &()> preferences;
        const SessionIdentity &identity;
        crypto::E2eeSession &e2ee;
        RecentDestinations &recentDestinations;
        const Clock &clock;
        std::function<Analytics &()> analytics;
    };

    // Made by the session context (`SessionContext::dms()`), so it dies with the session and
    // nothing of one account reaches the next.
    explicit DMService(Services services);
    ~DMService() override;

    // The session's clients and encryption, for the states and workers of its conversations.
    ApiClients &api() const { return m_services.api; }
    crypto::E2eeSession &e2ee() const { return m_services.e2ee; }
    // End-to-end encryption is on (caps::e2ee) for the session's mode.
    bool encryptionOn() const;
    // The token manager has a user id (an empty one counts).
    bool signedIn() const;
    // A send reached `conversationId`: it moves up among the recent destinations.
    void noteSentTo(const QString &conversationId);

    // --- Conversations ---
    // The conversations with their previews opened, or the failure (an empty list in offgrid mode,
    // without a request).
    QCoro::Task<ListLoad<Conversation>> loadConversations();
    QCoro::Task<std::optional<Conversation>> getConversation(QString id);
    QCoro::Task<std::optional<Conversation>> getOrCreateConversation(QString userId);
    QCoro::Task<std::optional<Conversation>> getOrCreateSelfConversation();
    QCoro::Task<bool> acceptRequest(QString conversationId);
    QCoro::Task<bool> declineRequest(QString conversationId);
    const QList<Conversation> &lastConversations() const { return m_lastConversations; }
    // Raised after a warm-up pass made a preview key usable; the list reloads its previews.
    reactive::ValueNotifier<int> &previewKeysWarmed() { return m_previewKeysWarmed; }

    // --- Messages ---
    QCoro::Task<DmMessagePage> loadMessages(QString conversationId, bool isGroup, bool isSelf, bool knownEncrypted,
                                            bool peerLeft, std::optional<QString> peerId,
                                            std::optional<QString> cursor = std::nullopt);
    // A sealed message that arrived live before this device had its key: fetches the key of its
    // epoch and opens it again; the opened message, or none when the key is still missing.
    QCoro::Task<std::optional<DmMessage>> openWhenKeyed(DmMessage message, bool isGroup, bool isSelf, bool peerLeft,
                                                        std::optional<QString> peerId);
    QCoro::Task<> markAsRead(QString conversationId);
    // The messages not deleted; the deleted ones become tombstones.
    QList<DmMessage> dropDeleted(const QList<DmMessage> &messages);
    QHash<QString, DmMessage> &deletedMessages() { return m_deleted; }

    // --- Mutes ---
    QCoro::Task<> loadMutedConversations();
    // Changed locally first; a refused request undoes the change and answers false.
    QCoro::Task<bool> muteConversation(QString conversationId);
    QCoro::Task<bool> unmuteConversation(QString conversationId);
    bool isConversationMuted(const QString &id) const { return m_muted.contains(id); }

    // --- Writing ---
    QCoro::Task<SendOutcome> sendMessage(QString content, QString conversationId, std::optional<QString> peerId,
                                         SendOptions options);
    QCoro::Task<SendOutcome> editMessage(QString content, QString conversationId, bool isGroup, bool isSelf,
                                         bool knownEncrypted, DmMessage message, std::optional<QString> peerId);
    QCoro::Task<bool> deleteMessage(QString conversationId, QString messageId);
    QCoro::Task<std::optional<QList<Reaction>>> toggleReaction(QString conversationId, QString emoji,
                                                               QString messageId);

    // --- Core socket ---
    std::unique_ptr<DmSubscription> subscribeToMessages(QObject *owner, const QString &conversationId,
                                                        std::function<void(const QString &)> onDeleted,
                                                        std::function<void(const DmMessage &)> onNew,
                                                        std::function<void(const DmMessage &)> onUpdated);
    std::unique_ptr<DmSubscription> subscribeToReactions(QObject *owner, const QString &conversationId,
                                                         std::function<void(const QString &, const QList<Json> &)> cb);
    std::unique_ptr<DmSubscription> subscribeToTyping(QObject *owner, const QString &conversationId,
                                                      std::function<void(const Json &)> cb);
    void sendTypingIndicator(const QString &conversationId);

    // --- What outlives a view ---
    reactive::Broadcast<SendSettled> &sendSettled() { return m_sendSettled; }
    DmOutbox &outbox() { return m_outbox; }
    // Sends again what got no answer in conversations no view has open (made on first use).
    DmResender &resender();
    std::optional<QList<DmMessage>> cachedMessages(const QString &conversationId);
    void setCachedMessages(const QString &conversationId, QList<DmMessage> messages);
    void clearCachedMessages(const QString &conversationId);
    // A conversation once seen encrypted stays so on this device (kept per account in the
    // preferences), whatever a later reply says: its sends are never plain.
    void noteEncrypted(const QString &conversationId);
    bool seenEncrypted(const QString &conversationId);
    // The key check every send of a staged attachment passes (the key store's unless replaced).
    void setAttachmentKeyCheck(AttachmentKeyCheck check) { m_attachmentKeyCheck = std::move(check); }
    const AttachmentKeyCheck &attachmentKeyCheck() const { return m_attachmentKeyCheck; }

    std::optional<QString> ownUserId() const;
    // Opens one message (sealed ones through the encryption layer); the message as it is when off.
    DmMessage open(const DmMessage &message);
    // Runs inside every lock of the session's encryption: the cached pages, the tombstones and the
    // conversations' last messages keep only the envelopes of what was opened (withoutOpened), then
    // openedDropped() tells the open conversations to do the same.
    void dropOpened();

Q_SIGNALS:
    void openedDropped();

private:
    QCoro::Task<QList<Conversation>> openPreviews(QList<Conversation> list);
    QCoro::Task<> warmPreviewKeys(QList<Conversation> list);
    QCoro::Task<KeyCheck> keyCheck(SealRequest request);
    QCoro::Task<BodyDecision> sealBody(SealRequest request);
    QCoro::Task<bool> setMuted(QString conversationId, bool muted);
    void noteConversations(const QList<Conversation> &list);
    QString encryptedKey() const;
    void loadEncrypted();
    bool offgrid() const;

    Services m_services;
    QList<Conversation> m_lastConversations;
    QHash<QString, DmMessage> m_deleted;
    QSet<QString> m_muted;
    optimistic::Ledger<QString> m_muteChanges;
    QSet<QString> m_previewWarmTried;
    QSet<QString> m_seenEncrypted;
    bool m_encryptedLoaded = false;
    reactive::ValueNotifier<int> m_previewKeysWarmed{0};
    DmOutbox m_outbox;
    DmResender *m_resender = nullptr; // a child
    AttachmentKeyCheck m_attachmentKeyCheck;
    reactive::Broadcast<SendSettled> m_sendSettled;
    LruCache<QString, QList<DmMessage>> m_cache{kMaxCachedConversations};
};

} // namespace dm
