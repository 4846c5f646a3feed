#pragma once
// The channel list of one community server without widgets: channels, categories, pinned threads,
// voice presence, the user's permission bits and mention patterns, kept current from the
// community socket. It makes no request of its own: loads go through the session's channel,
// member, read-state and voice-presence services.
//
// The host (the home window) hands it the server (its id and target) and the selection with
// update(); a new server id or target is a switch: the per-server state is reset, painted from
// the session's snapshot when one exists, and loaded again. Every step that awaits drops its result when the state is
// gone or shows another server by then (OwnerGuard and the server generation). Subscriptions on the community socket
// are bound again whenever that socket object is replaced.
//
// Timing on the app context's TimerSource and clock: a failed load is retried after 2, 4, 6, 8
// and 10 s; the voice presence is fetched again every 30 s; for 30 s after leaving a voice channel
// the user is taken out of that channel's presence; after an attachment message one author stays
// quiet for 8 s.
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
#include <vector>

#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/channel_list/channel_list_rows.h"
#include "core/channel_list/channel_list_rules.h"
#include "core/channel_list/folded_categories.h"
#include "core/channel_list/voice_presence_book.h"
#include "core/models/category.h"
#include "core/models/channel.h"

struct ChannelLoadResult;
struct SessionIdentity;
class ApiClients;
class ChannelListSnapshots;
class ChannelService;
class Clock;
class MemberService;
class MentionPatternsService;
class Preferences;
class ReadStateService;
class RoleService;
class SoundNotificationService;
class TimerHandle;
class TimerSource;
class VoicePresenceService;
class Member;
class WsClient;

// What the host hands the list at every update.
struct ChannelListParams
{
    QString serverId;
    // The server every request of the list goes to; a new target is a switch, as a new id is.
    CommunityTarget target;
    QString ownerId;
    std::optional<QString> selectedChannelId;
    std::optional<QString> pendingChannelId;
    std::optional<QString> connectedVoiceChannelId;
    std::optional<QString> username;
    QSet<QString> voiceChatOpenIds;
    QList<VoiceParticipant> voiceParticipants;
    QHash<QString, QString> voiceDisplayNames;
    // The connected channel's members as the room has them (speaking, microphone), by identity.
    QHash<QString, channel_rows::LiveMember> liveVoiceMembers;
    // Where the server's pet sits (its mark and its row under a voice channel's members).
    std::optional<PetSpot> petSpot;
};

// What the list tells the host.
struct ChannelListCallbacks
{
    std::function<void(const Channel &)> onChannelSelected;
    std::function<void(qint64)> onPermissionsChanged;
    std::function<void(const QList<Channel> &, const QHash<QString, QList<Json>> &)> onVoicePresenceChanged;
    std::function<void(const QHash<QString, QString> &)> onVoiceIdentityMap;
    std::function<void(const QHash<QString, QString> &)> onVoiceAvatars;
};

class ChannelListState : public QObject
{
    Q_OBJECT
public:
    // What the list reads and asks, from one session; `owner` is that session: the list stops
    // touching the rest once it is gone.
    struct Services
    {
        QObject &owner;
        const SessionIdentity &identity;
        ApiClients &api;
        ChannelListSnapshots &snapshots;
        ChannelService &channels;
        MemberService &members;
        RoleService &roles;
        ReadStateService &readState;
        MentionPatternsService &mentionPatterns;
        VoicePresenceService &voicePresence;
        TimerSource &timers;
        const Clock &clock;
        std::function<SoundNotificationService &()> sounds;
        std::function<Preferences &()> preferences;
    };

    ChannelListState(Services services, ChannelListCallbacks callbacks, QObject *parent = nullptr);
    ~ChannelListState() override;

    // First show: cache-first paint, load, subscriptions, presence and its timer.
    void start(ChannelListParams params);
    // New parameters from the host: a switch when the server id differs.
    void update(ChannelListParams params);
    // The view goes away: every timer and subscription ends; the snapshot stays.
    void stop();

    // The full load (also after every change made through menus and drops).
    QCoro::Task<> load(bool shareOpen = false);
    QCoro::Task<> loadInitialVoicePresence();
    // What a load does with its results (a failure schedules the next retry); public for the
    // fuzz target, which has no server.
    void applyLoad(const ChannelLoadResult &loaded, const ListLoad<Category> &categories);

    // ---- state
    const ChannelListParams &params() const { return m_params; }
    // The read-state key of the server shown (its target's).
    QString serverKey() const;
    const QList<Channel> &channels() const { return m_channels; }
    const QList<Category> &categories() const { return m_categories; }
    qint64 permissions() const { return m_permissions; }
    bool hasAllAccess() const { return m_hasAllAccess; }
    const QSet<QString> &mentionPatterns() const { return m_mentionPatterns; }
    const QSet<QString> &accessiblePrivateIds() const { return m_accessiblePrivateIds; }
    const QHash<QString, QList<Json>> &voicePresence() const { return m_voice.presence(); }
    const QHash<QString, QList<Channel>> &threadsByChannel() const { return m_threadsByChannel; }
    const QHash<QString, QString> &avatarByUserId() const { return m_voice.avatars(); }
    const QHash<QString, qint64> &topRolePositions() const { return m_topRolePositions; }
    const QSet<QString> &foldedCategoryIds() const { return m_folded.ids(); }
    int loadRetries() const { return m_loadRetries; }
    // The channels and threads whose new messages the list counts.
    int messageSubscriptionCount() const { return int(m_messageTargets.size()); }
    // Bumped on every server switch; results of an older generation are dropped.
    quint64 generation() const { return m_generation; }

    bool canManageChannels() const;
    bool canCreateInvite() const;
    bool canMoveMembers() const;
    bool canDragMembers(qint64 windowWidth) const;
    bool canActOnMember(const QString &targetUserId) const;

    // ---- drops: the new order shows at once and every changed position is saved, all in
    // parallel. When any save is refused the server's order is loaded again and the answer is
    // false (the view tells the user); an answer for a server no longer shown is true.
    QCoro::Task<bool> dropChannel(QString channelId, std::optional<QString> targetCategoryId, qint64 index);
    QCoro::Task<bool> dropCategory(QString categoryId, qint64 index);

    // ---- folding (kept per server in the preferences)
    static QString foldedKey(const QString &serverId);
    void toggleFolded(const QString &categoryId);

    // The rows to draw, with the read state's counts of the current server. The input points into
    // this state: use it before the state changes again (after a read-state change alone,
    // channel_rows::refreshCounts with it updates rows built earlier in place).
    channel_rows::RowList rows() const;
    channel_rows::Input rowInput() const;

    // ---- event handlers (public for tests and the fuzz target)
    void onNewMessage(const Channel &channel, const Json &message);
    void onThreadEvent(const Json &frame);
    void onReadUpdate(const Json &frame);
    QCoro::Task<> onAccessUpdated();
    void onPresenceUpdate(const QString &channelId, QList<Json> members);
    void presenceTick();
    // The program came back from sleep or the background: load again and fetch the presence.
    void onAppResumed();
    // Rebinds the socket subscriptions when the community socket object was replaced.
    void ensureWsSubscriptions();

    // Set on every change the view shows (rows, header, panel) but the read state's counts and
    // flags, which set countChanges() alone: the view then updates the counts of the rows it holds
    // (channel_rows::refreshCounts) instead of building every row again.
    reactive::Broadcast<std::monostate> &changes() { return m_changes; }
    reactive::Broadcast<std::monostate> &countChanges() { return m_countChanges; }

private:
    void switchServer();
    void paintFromCacheIfAvailable();
    void forgetServerState();
    void applySnapshot(const QString &serverId);
    void notifyHostAfterFrame();
    void notifyHost();
    void changed();
    void scheduleRetry();
    void bindWsSubscriptions();
    void subscribeToServerMessages();
    void unsubscribeServerMessages();
    void startPresenceTimer();
    // The loaded list's voice channels are the only ones whose presence is kept.
    void knowVoiceChannels();
    void loadFolded();
    void buildAccessibleIds();
    void autoSelect();
    void selfLeft(const QString &channelId, const QList<VoiceParticipant> &previous);
    void notifyIdentityMaps(const QString &channelId);
    std::optional<QString> userId() const;
    QCoro::Task<qint64> computePermissions(QString serverId, quint64 generation);
    QCoro::Task<> loadPinnedThreads(quint64 generation);

    Services m_services;
    QPointer<QObject> m_owner;
    ChannelListCallbacks m_callbacks;
    ChannelListParams m_params;
    bool m_started = false;
    quint64 m_generation = 0;

    QList<Channel> m_channels;
    QList<Category> m_categories;
    qint64 m_permissions = 0;
    QSet<QString> m_mentionPatterns;
    bool m_hasAllAccess = false;
    QSet<QString> m_accessiblePrivateIds;
    channel_list::VoicePresenceBook m_voice;
    QHash<QString, QList<Channel>> m_threadsByChannel;
    QHash<QString, qint64> m_topRolePositions;
    QHash<QString, QString> m_memberHats; // user id -> the hat they wear
    std::optional<QString> m_lastSoundAuthorId;
    std::optional<qint64> m_lastSoundAtMs;
    channel_list::FoldedCategories m_folded;
    int m_loadRetries = 0;

    std::shared_ptr<TimerHandle> m_retryTimer;
    std::shared_ptr<TimerHandle> m_presenceTimer;
    QHash<QString, Channel> m_messageTargets; // channel or thread id -> it
    reactive::Subscription m_messageListener;
    // Listeners are bound to these owners; deleting one drops its listeners at once.
    QPointer<QObject> m_messageOwner;
    QPointer<QObject> m_wsOwner;
    std::weak_ptr<WsClient> m_boundWs;
    bool m_wsBound = false;
    reactive::Subscription m_readStateSub;
    reactive::Subscription m_epochSub;
    reactive::Broadcast<std::monostate> m_changes;
    reactive::Subscription m_changesSettled;
    bool m_changePending = false;
    std::shared_ptr<TimerHandle> m_threadCountsTimer; // thread frames' count refresh, once per burst
    reactive::Broadcast<std::monostate> m_countChanges;
};
