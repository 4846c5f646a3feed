#pragma once
// The state of one open channel chat (a text channel, thread or voice side chat), without widgets:
// the message list (oldest first) with its reactions and hat tips, paging and jumps, the send
// path (rate limit, temporary messages, the session's send queue and failed sends), the socket's
// live updates (echo matching, edits, deletes, purges, pins, thread state, timeouts), typers and
// the new-message sound. The view reads it and follows its change signals (below); it asks the state to scroll
// through scrollToNewestRequested() and revealRequested().
//
// A state belongs to one server, named when it is made: its loads, sends, edits, deletes, polls and
// read marks go there, and each queued send carries it, so a switch of the selected server while a
// call waits, or before a failed send is retried, never moves anything to another server.
//
// Timing runs on the application context's clock and TimerSource: first-page retries after 2, 4,
// 6 and 8 s, at most 10 sends in 10 s (then a countdown), an echo matches a temporary message
// written less than 10 whole seconds before, 8 s of quiet after an author's attachment message,
// typers go 3 s after each frame, own typing frames at most one per 2 s, a jump highlight of 2 s.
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

#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/chat/channel_chat_store.h"
#include "core/chat/chat_message_list.h"
#include "core/chat/mention_tables.h"
#include "core/chat/scroll_anchor.h"
#include "core/models/chat_message.h"
#include "core/models/member.h"
#include "core/models/reaction.h"
#include "core/utils/media/attachment_helpers.h"

class ApiClients;
class Channel;
class CacheManager;
class ChannelService;
class Clock;
class CompositeStreamSubscription;
class MemberService;
class MessageActions;
class MessageService;
class ProfileService;
class ReadStateService;
class RoleService;
class SoundNotificationService;
class TimerHandle;
class TimerSource;
namespace rewards {
class RewardMoments;
}
class TokenManager;
struct MessagePage;
struct NewPoll;

class ChannelChatState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryStep{2000}; // the n-th retry waits n times this
    static constexpr int kMaxRetries = 4;
    static constexpr int kRateLimitSends = 10;
    static constexpr std::chrono::milliseconds kRateWindow{10000};
    static constexpr int kEchoWindowSeconds = 10; // an echo matches under this many whole seconds
    static constexpr int kMaxUnreadPages = 10;    // older pages read at most to reach the first unread
    static constexpr std::chrono::milliseconds kTyperLife{3000};
    // The typing line names two typers and counts the rest: a channel holds at most kMaxTypers,
    // and only the named ones have their profile asked for.
    static constexpr qsizetype kMaxTypers = 20;
    static constexpr qsizetype kNamedTypers = 2;
    static constexpr std::chrono::milliseconds kTypingInterval{2000};
    static constexpr std::chrono::milliseconds kHighlight{2000};
    static constexpr std::chrono::milliseconds kCooldownTick{1000};
    static constexpr int kMaxJumpPages = 50;
    static constexpr qsizetype kLiveWindow = 600; // messages kept once the list is back at its newest end
    static constexpr int kReplyFetchGroup = 8;    // reply targets fetched at once
    static constexpr int kMaxCodePoints = 4000;
    static constexpr double kNearNewestPx = 100; // closer than this to offset 0 is "at the newest"
    static constexpr double kOlderPageMarginPx = 300;
    static constexpr std::chrono::milliseconds kNoTimerYet{0};
    static constexpr std::chrono::milliseconds kMembersMaxAge{10000};
    static constexpr std::chrono::milliseconds kTipMembersMaxAge{30000};

    struct Channel
    {
        QString id;
        bool isThread = false;
        bool isArchived = false;
        bool hasAccess = true;
        QString visibility; // "" counts as public
        // What the state needs of the channel record: a thread has a parent; access unless the
        // server said none.
        static Channel of(const ::Channel &channel);
    };

    struct Typer
    {
        QString userId;
        QString name;
        bool isBot = false;
        std::shared_ptr<TimerHandle> expiry; // kTyperLife after the typer's last frame
        bool named = false;                  // its profile was asked for
    };

    enum class SendOutcome {
        queued,      // shown and queued; the composer is cleared
        empty,       // nothing to send
        tooLong,     // over kMaxCodePoints; the text stays
        rateLimited, // the countdown started; the text stays
        signedOut,   // no account to send as; the text stays
        locked,      // no access, archived or timed out; the text stays
        uploading,   // an attachment has no address yet; everything stays
    };

    // What the state uses, all of one session but the application's token manager, timers, clock
    // and sounds (made on first use, so reached through a hook).
    struct Services
    {
        ChannelChatStore &store;
        ApiClients &api;
        CacheManager &caches;
        ProfileService &profiles;
        MemberService &members;
        RoleService &roles;
        ChannelService &channels;
        MessageService &messages;
        MessageActions &messageActions;
        ReadStateService &readState;
        TokenManager &tokens;
        TimerSource &timers;
        const Clock &clock;
        std::function<SoundNotificationService &()> sounds;
        // Told of every edit and sent message (the reward pop-ups wait for quiet); may be none.
        rewards::RewardMoments *moments = nullptr;
    };

    ChannelChatState(Services services, CommunityTarget target, QObject *parent = nullptr);
    ~ChannelChatState() override;

    // Opens `channel` (from the cache at once when it has a list, then the first page), with an
    // optional message to jump to once loaded. A second call moves to another channel: the list
    // goes into the cache, subscriptions move, per-channel maps start empty.
    void open(const Channel &channel, std::optional<QString> jumpTarget = std::nullopt);
    // Writes the list into the cache and stops listening; queued sends go on in the store.
    void close();

    // --- What the view shows ---
    const Channel &channel() const { return m_channel; }
    const QString &serverId() const { return m_target.serverId; }
    // The server of the channel: where every call of this state goes.
    const CommunityTarget &target() const { return m_target; }
    const QList<ChatMessage> &messages() const { return m_messages.items(); }
    int indexOf(const QString &messageId) const { return m_messages.indexOf(messageId); }
    QList<Json> reactionsOf(const QString &messageId) const { return m_reactions.value(messageId); }
    QList<Tipper> tipsOf(const QString &messageId) const { return m_tips.value(messageId); }
    const QList<Typer> &typers() const { return m_typers; }
    bool canRetry(const QString &messageId) const;
    // The message a reply answers: the loaded one, else the one the messaging service remembers
    // (sent with a page, fetched, or a deleted message's tombstone) with its author's profile;
    // none while it is fetched, when its fetch failed, or when it is missing.
    std::optional<ChatMessage> replyTargetOf(const QString &messageId) const;
    // The server answered that the message a reply answers does not exist.
    bool replyTargetMissing(const QString &messageId) const;
    bool showSkeleton() const { return m_showSkeleton; }
    bool hasMore() const { return m_hasMore; }
    bool loadingOlder() const { return m_loadingOlder; }
    bool permissionsLoaded() const { return m_permissionsLoaded; }
    qint64 permissions() const { return m_permissions; }
    // Before the permissions are known: sending allowed, management hidden; administrator grants all.
    bool canSendMessages() const;
    bool canManageMessages() const;
    bool scrolledAway() const { return m_scrolledAway; }
    int unseenCount() const { return m_unseenCount; }
    int unreadAtOpen() const { return m_unreadAtOpen; }
    bool unreadDismissed() const { return m_unreadDismissed; }
    // Index in messages() above which the unread separator goes, or -1 when none shows.
    int unreadSeparatorIndex() const;
    const std::optional<QString> &highlightedMessageId() const { return m_highlighted; }
    const std::optional<MemberTimeout> &myTimeout() const { return m_myTimeout; }
    int cooldownSeconds() const { return m_cooldownSeconds; }
    int loadRetries() const { return m_loadRetries; }
    ScrollAnchorKeeper &anchor() { return m_anchor; }
    // Messages the user pinned for themselves alone, read again after each load of the newest page.
    bool pinnedForMe(const QString &messageId) const { return m_myPins.contains(messageId); }
    // The server's slug for message links; empty while unknown, and then no message has a link.
    void setServerSlug(QString slug) { m_serverSlug = std::move(slug); }
    const QString &serverSlug() const { return m_serverSlug; }
    // What the composer offers after "@" in this channel (see mention::Tables::forChannel).
    const QList<mention::Suggestion> &mentionSuggestions() const { return m_mentionSuggestions; }
    // Why the member list behind them could not be read the last time; none once it was.
    const std::optional<RequestFailure> &mentionsFailure() const { return m_mentionsFailure; }

    // Pins or unpins `messageId` for the user alone; a refusal changes nothing and says nothing.
    QCoro::Task<> togglePinForMe(QString messageId);

    // --- Loading and scrolling ---
    QCoro::Task<> load(bool showSkeleton = false);
    QCoro::Task<> loadOlder();
    // Every scroll change: `offset` from the newest end, `maxExtent` the largest offset.
    void onScroll(double offset, double maxExtent);
    // Brings a message in, loading older pages as needed (at most kMaxJumpPages); true when found.
    QCoro::Task<bool> jumpTo(QString messageId);
    void dismissUnread();
    // The timeout banner ran out: the composer comes back (the server's own frame may follow).
    void clearMyTimeout();
    // Reads the server's member list (reused for kMembersMaxAge) into the session's mention
    // tables and narrows their suggestions to this channel. Runs after every first page, and
    // again when the composer's retry asks after a failed read.
    QCoro::Task<> loadMentions();

    // --- Sending ---
    // An ordinary message (text, optionally a reply), then one message per uploaded attachment.
    // The composer and the attachments are cleared only on `queued`.
    SendOutcome send(const QString &text, const std::optional<QString> &replyToId = std::nullopt,
                     bool forwarded = false, const QList<PendingAttachment> &attachments = {});
    // A sticker is a message of its own, outside the rate limit; false when nobody is signed in.
    bool sendSticker(const Json &sticker, const std::optional<QString> &replyToId = std::nullopt);
    // "/tiphat [@member]": finds the member (exact name first, then the first whose name starts
    // with the text; an unknown one gives the notice "cmd_member_not_found" and sends nothing) and
    // posts a hat-tip line wearing the user's hat. A tip to oneself goes to nobody. The line has no
    // temporary message: it shows when the server's echo comes. False when nothing was sent.
    QCoro::Task<bool> runTipHat(QString argument);
    // A poll goes to the server directly, outside the queue and the rate limit: a pending "[Poll]"
    // row shows at once and the server's copy (or its echo, whichever comes first) takes its
    // place; a refusal marks the row failed, with the notice "failed_send", and offers no retry.
    // An answer that comes after the view moved to another channel goes into that channel's
    // cached list. False when the server refused or nobody is signed in.
    QCoro::Task<bool> postPoll(NewPoll poll);
    // Retries a failed send; a failed send whose message is gone is forgotten.
    void retry(const QString &tempId);
    // Edits and deletes change the list only once the server agrees; false on refusal.
    QCoro::Task<bool> edit(QString messageId, QString content);
    QCoro::Task<bool> remove(QString messageId);
    // Every change of the composer's text: a typing frame at most every kTypingInterval.
    void noteTyping();

    // --- Socket events of this channel (public so tests and the fuzz target feed them) ---
    void onNewMessage(const Json &message);
    void onMessageUpdated(const Json &message);
    void onMessageDeleted(const QString &messageId);
    void onMessagesPurged(const QStringList &messageIds);
    void onReactions(const QString &messageId, const QList<Json> &reactions);
    void onTips(const QString &messageId, const QList<Tipper> &tippers);
    // Pins, thread state and timeouts ("message_pinned", "thread_closed", "member_timed_out", ...).
    void onRawFrame(const Json &frame);
    void onTyping(const Json &frame);
    // A page as if it had just been loaded: the first page (replacing the list) or an older one.
    void acceptPage(const MessagePage &page, bool older);

Q_SIGNALS:
    // What changed in messages(), each emitted once the list holds the change:
    // the list was replaced as a whole (a channel opened, a first page came);
    void listReset();
    // `count` messages came in at index `at` (an arrival, a send's temporary message);
    void messagesInserted(int at, int count);
    // an older page of `count` messages went in before the first;
    void messagesPrepended(int count);
    // the `count` oldest messages went (the list came back to its bound at the newest end);
    void messagesTrimmed(int count);
    // what a message draws changed in place: its text, flags, send state, reactions, tips,
    // author profile or the quote of the message it answers;
    void messageChanged(const QString &id);
    // the message left the list.
    void messageRemoved(const QString &id);
    // Everything around the list: typers, the cooldown, the banners (timeout, archive, unread),
    // the skeleton, permissions, paging, the unread mark and the highlight.
    void chromeChanged();
    void scrollToNewestRequested();
    void revealRequested(const QString &messageId);
    // A channel opened with unread messages has its first unread one loaded: the list opens there.
    void firstUnreadLoaded();
    // A short notice by translation key ("action_failed").
    void notice(const QString &key);
    // A message changed its id in place (the echo of a send took the place of its temporary
    // message): emitted after the list changed and before messageChanged(to), so the view moves
    // what it keeps of the row (its height, the selection, its widgets) to the new id.
    void messageIdChanged(const QString &from, const QString &to);
    // Emitted just before a message of someone else is added while scrolled away: the view holds
    // its anchor (anchor().hold) so the rows on screen stay where they are.
    void rowsAboutToShift();

private:
    void subscribe();
    void unsubscribe();
    void applyFirstPage(const MessagePage &page);
    // Puts an older page in front of the list; answers how many of its messages were new.
    int mergeOlder(const MessagePage &page);
    // Back at the newest end: drops all but the kLiveWindow newest messages (scrolling up
    // fetches them again).
    void trimToWindow();
    void removeMessages(const QSet<QString> &ids, bool tombstones);
    void replaceMessage(int index, ChatMessage message);
    // The person's profile changed in the session's cache: their messages show the new name.
    void renameAuthor(const QString &userId);
    // Shows a temporary message for `entry` (its ids filled in) and queues it.
    void enqueueTemp(QueuedMessage entry, const QString &me, qint64 now);
    void markReadToNewest();
    void onSendSettled(const QString &channelId, const QString &tempId, bool sent,
                       const std::optional<ChatMessage> &stored);
    void onResending(const QString &channelId, const QString &tempId);
    // Puts `message`, the server's copy of an own send, in place of its temporary message at
    // `index` (or drops the temporary message when the copy is listed already).
    void takeOwnCopy(qsizetype index, ChatMessage message);
    void startCooldown(qint64 nowMs);
    void cooldownTick();
    void scheduleRetry(int attempt);
    void removeTyperLater(Typer &typer);
    // Asks for the profile of each named typer still shown as "...".
    void nameShownTypers();
    // Fetches the profile of a typer shown as "..." and puts its name on the typing line.
    QCoro::Task<> nameTyper(QString userId);
    void reveal(const QString &messageId);
    void writeCache();
    // Fetches the authors of loaded messages whose profile is missing or provisional and puts the
    // answers on their messages. Only a definite not-found marks an author deleted; a failed
    // fetch leaves the message as it was, to be tried again with the next page.
    QCoro::Task<> resolveProfiles();
    // After the first page of a channel with unread messages.
    QCoro::Task<> showFirstUnread();
    QCoro::Task<> loadMyPins();
    // The own profile when nothing holds it yet (the account was restored after the profile was
    // read, as when the keyring is unlocked late): fetched once, then put on every own message
    // that has none.
    void ensureMyProfile();
    QCoro::Task<> fetchMyProfile();
    // Fetches the reply targets of loaded replies that are neither loaded nor remembered, at most
    // kReplyFetchGroup at a time. A definite not-found marks the target missing for the session;
    // a failed fetch is tried again after 2, 4, 6 and 8 s, and with every later page.
    QCoro::Task<> resolveReplyTargets();
    void scheduleReplyRetry();
    std::optional<Json> profileFor(const QString &userId) const;
    std::optional<QString> myUserId() const;
    qint64 nowMs() const;

    Services m_services;
    QPointer<rewards::RewardMoments> m_moments; // the session's; a view deleted late may outlive it
    // Whether the session is still there: its services go with its store.
    QPointer<ChannelChatStore> m_store;
    CommunityTarget m_target;
    Channel m_channel;
    bool m_open = false;
    quint64 m_generation = 0; // moves on with every open, so late answers for an older channel drop

    ChatMessageList m_messages;
    reactive::Subscription m_renames;
    QHash<QString, QList<Json>> m_reactions;
    QHash<QString, QList<Tipper>> m_tips;
    QList<Typer> m_typers;

    bool m_showSkeleton = false;
    int m_loadRetries = 0;
    bool m_hasMore = false;
    bool m_loadingOlder = false;
    std::optional<QString> m_pendingJump;
    bool m_permissionsLoaded = false;
    qint64 m_permissions = 0;
    bool m_scrolledAway = false;
    int m_unseenCount = 0;
    int m_unreadAtOpen = 0;
    bool m_unreadDismissed = false;
    std::optional<QString> m_highlighted;
    std::optional<MemberTimeout> m_myTimeout;

    QList<qint64> m_sendTimes; // ms, oldest first
    int m_cooldownSeconds = 0;
    std::shared_ptr<TimerHandle> m_cooldownTimer;
    std::shared_ptr<TimerHandle> m_retryTimer;
    std::shared_ptr<TimerHandle> m_replyRetryTimer;
    int m_replyRetries = 0; // failed reply-target passes in a row
    std::optional<qint64> m_lastTypingSentMs;
    std::optional<QString> m_lastSoundAuthor;
    std::optional<qint64> m_lastSoundAtMs;

    ScrollAnchorKeeper m_anchor;
    std::unique_ptr<CompositeStreamSubscription> m_messageSub;
    std::unique_ptr<CompositeStreamSubscription> m_reactionSub;
    std::unique_ptr<CompositeStreamSubscription> m_tipSub;
    std::unique_ptr<CompositeStreamSubscription> m_typingSub;
    std::unique_ptr<CompositeStreamSubscription> m_rawSub;
    QSet<QString> m_myPins;
    QString m_serverSlug;
    QSet<QString> m_liveIds;           // messages that came over the socket since the channel opened
    QSet<QString> m_profileFetches;    // author ids being fetched
    bool m_profilesAskedAgain = false; // a page needed an author while its fetch was under way
    bool m_fetchingMe = false;
    QList<mention::Suggestion> m_mentionSuggestions;
    std::optional<RequestFailure> m_mentionsFailure;
};
