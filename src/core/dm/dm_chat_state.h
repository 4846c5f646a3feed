#pragma once
// The state of one open direct conversation, without widgets: the message list (oldest first,
// temporary messages included) with reactions, the first page and older pages, the send path
// (rate limit, temporary messages, the outbox and its worker), edits, replies and deletes, the core
// socket's live updates, typing both ways, read marks while open and the new-message sound. The
// list follows what changed in messages() by its signals (listReset, messagesInserted, ...); the
// view syncs everything around the list on chromeChanged().
//
// Sends belong to the session's outbox, not to this object: closing or destroying the state leaves
// its worker sending what it took on while the same user stays signed in, and the next state of the
// conversation takes over what nobody sends any more.
//
// Timing runs on the application context's clock and TimerSource: first-page retries after 2, 4, 6
// and 8 s, at most 10 sends in 10 s (then a 1 s countdown), the partner's typing shown 3 s after
// each frame, own typing frames at most one per 2 s, 8 s of quiet after a sender's attachment.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/chat/scroll_anchor.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_upload.h"

class Clock;
class SoundNotificationService;
class TimerHandle;
class TimerSource;
namespace rewards {
class RewardMoments;
}

namespace dm {

struct SendLane;
struct SendSettled;

class DmChatState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryStep{2000}; // the n-th retry waits n times this
    static constexpr int kMaxRetries = 4;
    static constexpr int kRateLimitSends = 10;
    static constexpr std::chrono::milliseconds kRateWindow{10000};
    static constexpr std::chrono::milliseconds kTypingShown{3000};
    static constexpr std::chrono::milliseconds kTypingInterval{2000};
    static constexpr std::chrono::milliseconds kCooldownTick{1000};
    static constexpr int kMaxCodePoints = 4000;
    static constexpr double kOlderPageMarginPx = 300;
    static constexpr double kFollowNewestPx = 120;
    // Messages kept once the list is back at its newest end (scrolling up loads the rest again).
    static constexpr qsizetype kLiveWindow = 600;

    enum class SendKind {
        queued,      // shown and queued; the composer is cleared
        edited,      // the edit went out; the composer is cleared
        empty,       // nothing to send
        tooLong,     // over kMaxCodePoints; the text stays
        rateLimited, // the countdown started; the text stays
        signedOut,   // no account to send as; the text stays
        uploading,   // a staged file is still uploading; the text stays
        notUploaded, // a staged file has no upload and none runs: it starts again; the text stays
    };

    // What the state uses besides the session's direct-message service (its clients and
    // encryption come through that service): the application's timers and clock, which outlive
    // the session, and its sounds (made on first use, so reached through a hook).
    struct Services
    {
        DMService &dms;
        TimerSource &timers;
        const Clock &clock;
        std::function<SoundNotificationService &()> sounds;
        // Told of every edit and sent message (the reward pop-ups wait for quiet); may be none.
        rewards::RewardMoments *moments = nullptr;
    };

    // `conversation` is the record shown; the partner is its first participant other than the user.
    DmChatState(Services services, const Conversation &conversation, int initialUnread = 0, QObject *parent = nullptr);
    ~DmChatState() override;

    // Shows the cached list at once, loads the first page and follows the conversation.
    void open();
    // Writes the list into the cache and stops listening; sends in flight go on.
    void close();

    // --- What the view shows ---
    const ConversationInfo &conversation() const { return m_conversation; }
    const QList<DmMessage> &messages() const { return m_messages; }
    int indexOf(const QString &messageId) const;
    QList<Json> reactionsOf(const QString &messageId) const { return m_reactions.value(messageId); }
    bool partnerTyping() const { return m_partnerTyping; }
    bool hasMore() const { return m_hasMore; }
    bool loadingOlder() const { return m_loadingOlder; }
    int loadRetries() const { return m_loadRetries; }
    // The first page failed after every retry: the list offers a retry row.
    bool loadFailed() const { return m_loadFailed; }
    int cooldownSeconds() const { return m_cooldownSeconds; }
    const std::optional<crypto::ConvKeyState> &keyState() const { return m_keyState; }
    const std::optional<QString> &blockCode() const { return m_blockCode; }
    // The user unblocked the other side: the stored refusal no longer holds.
    void clearBlockCode();
    bool canRetry(const QString &tempId) const;
    const std::optional<DmMessage> &editing() const { return m_editing; }
    const std::optional<QString> &replyTo() const { return m_replyTo; }
    int unreadAtOpen() const { return m_unreadAtOpen; }
    const QList<std::shared_ptr<PendingAttachment>> &staged() const { return m_staged; }
    bool uploading() const;
    ScrollAnchorKeeper &anchor() { return m_anchor; }
    // Who may edit: an own confirmed message, not deleted, without attachment, readable, and plain in
    // a conversation that is not encrypted or bound to a client message id.
    bool canEdit(const DmMessage &message) const;

    // --- Loading and scrolling ---
    QCoro::Task<> load();
    QCoro::Task<> loadOlder();
    void onScroll(double offset, double maxExtent);
    bool isFollowingNewest() const;

    // --- Composing and sending ---
    // The composer's send: an edit while editing, else the text with every staged file.
    SendKind send(const QString &text, bool forwarded = false);
    void retry(const QString &tempId);
    // Retries every failed send of the conversation whose last attempt got no answer; runs by
    // itself when the session's core socket connects again.
    void resendUnanswered();
    // Stages a file and starts its upload; false beyond kMaxStagedAttachments.
    bool stage(std::shared_ptr<PendingAttachment> attachment);
    void unstage(const std::shared_ptr<PendingAttachment> &attachment);
    void startEditing(const QString &messageId);
    void cancelEditing();
    void setReplyTo(const std::optional<QString> &messageId);
    QCoro::Task<> editMessage(QString messageId, QString text);
    QCoro::Task<> deleteMessage(QString messageId);
    void discardUnsent(const QString &tempId);
    QCoro::Task<> toggleReaction(QString messageId, QString emoji);
    // Every change of the composer's text: a typing frame at most every kTypingInterval.
    void noteTyping();

    // --- Core socket events of this conversation (public so tests feed them) ---
    void onNewMessage(const DmMessage &message);
    void onMessageUpdated(const DmMessage &message);
    void applyDeletion(const QString &messageId);
    void onReactions(const QString &messageId, const QList<Json> &reactions);
    void onTyping(const Json &frame);

Q_SIGNALS:
    // What changed in messages(), each emitted once the list holds it: the whole list went
    // (the first page, the cache on open, a lock), messages came at `at`, an older page went in
    // front, one message drew anew (an edit, a reaction, a send's outcome) or left the list.
    void listReset();
    void messagesInserted(int at, int count);
    void messagesPrepended(int count);
    void messageChanged(const QString &id);
    void messageRemoved(const QString &id);
    // The echo of a send took its temporary message's place, before the messageChanged(to).
    void messageIdChanged(const QString &from, const QString &to);
    // the `count` oldest messages went (the list came back to its bound at the newest end).
    void messagesTrimmed(int count);
    // Everything around the list: typers, the cooldown, staged files and uploads, the banners and
    // key state, the first page's failure, paging, editing and the reply.
    void chromeChanged();
    void scrollToNewestRequested();
    // A short notice by translation key, with its arguments.
    void notice(const QString &key, const QHash<QString, QString> &args);
    // A notice already translated (an upload's refusal).
    void noticeText(const QString &text);

private:
    // A live sealed message this device had no key for: opened in place once its key is fetched.
    QCoro::Task<> openWhenKeyed(DmMessage message);
    void subscribe();
    void unsubscribe();
    void onSettled(const SendSettled &event);
    void enqueue(const QueuedDm &entry);
    void startWorker();
    // Back at the newest end: drops all but the kLiveWindow newest messages.
    void trimToWindow();
    void markFailed(const QString &tempId);
    void startCooldown(std::optional<int> seconds);
    void cooldownTick();
    void resumeInheritedSends();
    void markReadWhileOpen();
    QCoro::Task<> markReadLoop();
    QCoro::Task<> upload(std::shared_ptr<PendingAttachment> attachment);
    void writeCache();
    void dropOpened();
    void reopenSealed();
    // Takes `incoming` (one of the user's own, from the socket or a send's answer) into the list
    // and says where it went: in place of its temporary message or at the end.
    void takeOwn(const DmMessage &incoming);
    void say(const QString &key, const QHash<QString, QString> &args = {});
    DmMessage tempMessage(const QString &content, const std::optional<QString> &replyToId, bool forwarded,
                          const PendingAttachment *attachment);
    std::optional<QString> myUserId() const;
    qint64 nowMs() const;

    TimerSource &m_timers;
    QPointer<rewards::RewardMoments> m_moments; // the session's; a view deleted late may outlive it
    const Clock &m_clock;
    std::function<SoundNotificationService &()> m_sounds;
    QPointer<DMService> m_service;
    ConversationInfo m_conversation;
    bool m_open = false;
    quint64 m_loadGeneration = 0;
    int m_loadRetries = 0;
    bool m_loadFailed = false;
    bool m_hasMore = false;
    bool m_loadingOlder = false;
    bool m_inheritedResumed = false;
    bool m_lockedOpened = false; // a lock put opened messages back to their envelopes
    int m_unreadAtOpen = 0;

    QList<DmMessage> m_messages;
    // Where the last look-up by id found its message: a painted list asks for its rows in order,
    // so the next one is usually beside it. Only a hint; every answer is checked against the id.
    mutable qsizetype m_lastFound = 0;
    QHash<QString, QList<Json>> m_reactions;
    // What the socket said while the first page was on its way. The page may have been read
    // before it, so it stands over the page when that lands.
    struct HeardWhileLoading
    {
        bool loading = false;
        QHash<QString, DmMessage> messages; // new and edited ones, by id
        QSet<QString> deleted;
        QSet<QString> reacted;
    } m_heard;
    std::optional<crypto::ConvKeyState> m_keyState;
    std::optional<QString> m_blockCode;
    std::optional<DmMessage> m_editing;
    std::optional<QString> m_replyTo;
    QList<std::shared_ptr<PendingAttachment>> m_staged;

    std::shared_ptr<SendLane> m_lane;
    qint64 m_tempCounter = 0;
    QSet<QString> m_ownTempIds;
    QList<qint64> m_sendTimes; // ms, oldest first
    int m_cooldownSeconds = 0;
    std::shared_ptr<TimerHandle> m_cooldownTimer;
    std::shared_ptr<TimerHandle> m_retryTimer;

    bool m_partnerTyping = false;
    QString m_typerId; // who typed last: the one the typing line shows while it shows
    std::shared_ptr<TimerHandle> m_typingTimer;
    std::optional<qint64> m_lastTypingSentMs;
    std::optional<QString> m_lastSoundSender;
    std::optional<qint64> m_lastSoundAtMs;
    bool m_markingRead = false;
    bool m_markReadAgain = false;

    std::optional<double> m_scrollOffset; // none until the list has a position
    ScrollAnchorKeeper m_anchor;
    std::unique_ptr<DmSubscription> m_messagesSub;
    std::unique_ptr<DmSubscription> m_reactionsSub;
    std::unique_ptr<DmSubscription> m_typingSub;
    reactive::Subscription m_settledSub;
    reactive::Subscription m_socketSub;
};

} // namespace dm
