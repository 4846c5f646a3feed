#pragma once
// The state object of the main window after sign-in: it holds HomeState, changes it only through
// setState() (which re-syncs the voice side and emits changed()), and runs everything the window
// does without widgets: server opening and channel selection, the list load and the restore of
// the last selection, socket reactions, timers, links, payloads and share intake. The window
// (HomeScreen) repaints from changed() and answers the HomeView seam.
//
// Each extension has its own .cpp and its own section below:
//   home_controller.cpp  start/stop, wake, guest, core health, status load, profile warm-up
//   home_data.cpp        server list load, refresh, restore, channel decision, saving, user name
//   home_runtime.cpp     server opening, gone servers, socket pool, voice join/leave, offgrid
//   home_channels.cpp    channel selection
//   home_events.cpp      socket subscriptions and event reactions
//   home_timers.cpp      last seen, idle, unread refresh, voice presence poll, hidden/resumed
//   home_left_panel.cpp  left panel and rail handlers
//   home_links.cpp       message links, openers, push-to-talk keys
//   home_payloads.cpp    notification payloads and round results
//   home_share.cpp       share intake
//   home_calls.cpp       calls between users: the card, tones, placing and answering calls
//   home_voice_pane.cpp  the voice room pane's bot names
//
// "Mounted" is an async::OwnerGuard on this object, checked after every co_await; a stale answer
// for a server that is no longer the open one is dropped by the open-server generation.
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"
#include "core/context/session_context.h"
#include "core/dm/opened_conversation.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/home/home_state.h"
#include "core/home/home_view.h"
#include "core/home/link_rules.h"
#include "core/home/rail_tile_model.h"
#include "core/home/server_status_rules.h"
#include "core/shell/resume_refresh.h"

namespace home {
class ConversationsSource;
class RoundResultsPresenter;
struct RoundResult;
} // namespace home
class TimerHandle;
class VoiceSession;
namespace rewards {
class RewardCelebrator;
}
namespace media {
class WakeDetector;
}

class HomeController : public QObject
{
    Q_OBJECT
public:
    HomeController(SessionContext &session, HomeView &view, VoiceSession &voice, QObject *parent = nullptr);
    ~HomeController() override;

    const HomeState &state() const { return m_state; }
    // Applies `change`, re-syncs the voice side state and emits changed().
    void setState(const std::function<void(HomeState &)> &change);

    // Null once the session context is gone.
    SessionContext *session() const { return m_session; }
    AppContext &app() const { return m_app; }
    HomeView &view() const { return m_view; }
    VoiceSession &voice() const { return m_voice; }

    // Where the dot that says something is unread goes (the tray icon's, on the program's window);
    // told only when it changes, and off when the home stops. None: no dot anywhere.
    void setUnreadDot(std::function<void(bool unread)> show) { m_unreadDot = std::move(show); }

    // Registers and starts everything, in the start-up order; returns at once.
    void start();
    // Stops and unregisters everything: no subscription, socket, timer or slot is left. The voice
    // session's call is the session's and goes on.
    void stop();
    bool isStarted() const { return m_started; }
    // The program runs against self-hosted servers only (no home view, no central service).
    bool isOffgrid() const;

Q_SIGNALS:
    void changed();

    // ======== state, main road (C) ========
public:
    // The open server's generation: raised by each server open.
    quint64 openGeneration() const { return m_openGeneration; }

    // -- home_controller.cpp --
    void onWokeFromSleep(std::chrono::milliseconds away);
    void onGuestStatusChanged();
    void onCoreHealthChanged();
    QCoro::Task<> loadCurrentStatus();
    QCoro::Task<> ensureProfile();
    // The home and discover buttons of the rail.
    void onHomePressed();
    void onDiscoverPressed();
    // Unread moderation notices, oldest first, one dialog after another.
    QCoro::Task<> showModerationNotices();
    // A reward celebration run (not in offgrid mode).
    void maybeCelebrateRewards();
    // The reward pop-ups of this window: made at start outside offgrid mode, gone at stop.
    rewards::RewardCelebrator *rewardCelebrator() const { return m_celebrator; }
    void startRewards();
    void stopRewards();

    // -- home_data.cpp --
    QCoro::Task<> loadServers(std::optional<QString> selectServerId = std::nullopt);
    QCoro::Task<> refreshServers();
    QCoro::Task<> restoreAppState();
    QCoro::Task<> applyChannelForCurrentServer(bool joinLinkedVoice = true);
    void saveAppState();
    QCoro::Task<> loadUsername(bool reset = false);

    // -- home_runtime.cpp --
    QCoro::Task<> openServer(Server server, bool joinLinkedVoice = true,
                             std::optional<Channel> selectChannel = std::nullopt);
    QCoro::Task<> fetchServerAndSetCommunityUrl();
    QCoro::Task<> handleServerGone(QString serverId);
    QCoro::Task<> selectFirstServer();
    void syncCommunityWsPool();
    // Joins the voice channel `channel` of `server` (the server of the channel the user acted on,
    // whatever is open by the time the join runs, and the server the call stays with).
    QCoro::Task<> connectVoice(Json channel, CommunityTarget server);
    QCoro::Task<> leaveVoice();
    QCoro::Task<> disconnectVoice();
    // Leaves the server (deletes it when `isOwner` outside offgrid mode); one removal per server
    // at a time.
    void removeServerFromList(const QString &serverId, bool isOwner = false);

    // -- home_channels.cpp --
    QCoro::Task<> onChannelSelected(Channel channel, std::function<void()> onSelectionChanged = {},
                                    bool openChat = false);

    // The sign-in to another self-hosted server (offgrid mode's add-server button).
    QCoro::Task<> openConnectServerDialog();

    // -- what the main road calls in the other extensions, each defined in that extension's file --
    // home_events.cpp: the start and stop of the subscriptions; the channel sound, voice presence
    // and membership subscriptions of a newly opened server's community socket.
    void startEvents();
    void stopEvents();
    void subscribeCommunity();
    // home_timers.cpp: the start and stop of the timers; the resume refresh; the voice presence
    // poll (one now, then every 15 s while visible) and a single poll of every server; the unread
    // counts of all servers; the taskbar dot.
    void startTimers();
    void stopTimers();
    void onAppResumed();
    void startVoicePresencePoll();
    void pollAllVoicePresence();
    void prefetchAllServerUnread();
    void updateTaskbarBadge();
    // home_links.cpp: openers, hooks and keys.
    void startLinks();
    void stopLinks();
    // home_share.cpp: share intake.
    void startShare();
    void stopShare();
    // home_payloads.cpp: the payload of a notification that opened the program, if any.
    void applyPendingPushPayload();
    // home_calls.cpp: the session's call service, followed while the window runs.
    void startCalls();
    void stopCalls();

    ResumeRefreshGate &resumeGate() { return m_resumeGate; }
    // Told when the window catches up after a return; its views that keep server data listen.
    AppResumeRefresh &resumeRefresh() { return m_resumeRefresh; }
    media::WakeDetector &wakeDetector() { return *m_wakeDetector; }
    // The window is hidden to the tray or minimised (written by the hidden/shown handling).
    bool appHidden() const { return m_appHidden; }
    void setAppHidden(bool hidden) { m_appHidden = hidden; }

private:
    // The setter of the selected server (every change of it goes through here).
    void setSelectedServer(HomeState &state, std::optional<Server> server);
    // The channel to select from a list: the pending one (spent either way), else none.
    std::optional<Channel> takePendingChannel(const QList<Channel> &channels);
    // Schedules a join of `channel` after the next frame when it is a voice channel and no voice
    // session is connected or joining.
    void joinIfVoice(const std::optional<Channel> &channel, const CommunityTarget &server);
    QCoro::Task<> drawCachedServers(QList<Server> cached, std::optional<QString> openId);
    void endCachedRestoreSkeleton();
    QCoro::Task<> prepareOffgridServer(Server server);
    bool offgridNeedsLogin() const;
    QCoro::Task<> promptOffgridLogin(Server server);
    void announceDisplacedAccount(const offgrid_session::OffgridSessionResult &result);
    QCoro::Task<> openDmById(QString conversationId);
    void maybeShowGuestUpgradeBanner();

    // The session's application context, which outlives it: its mode, timers and clock.
    AppContext &m_app;
    QPointer<SessionContext> m_session;
    HomeView &m_view;
    VoiceSession &m_voice;
    HomeState m_state;
    bool m_started = false;
    bool m_stopped = false;
    quint64 m_openGeneration = 0;
    ResumeRefreshGate m_resumeGate;
    AppResumeRefresh m_resumeRefresh;
    media::WakeDetector *m_wakeDetector = nullptr; // child
    reactive::Subscription m_wakeSub;
    reactive::Subscription m_guestSub;
    reactive::Subscription m_coreHealthSub;
    reactive::Subscription m_celebrateSub;
    std::shared_ptr<TimerHandle> m_coreRetryTimer;
    std::shared_ptr<TimerHandle> m_nameRetryTimer;
    EmojiSettingsLauncher::Opener m_emojiSettingsOpener;
    ClipSettingsLauncher::Opener m_clipSettingsOpener;
    SparksSettingsLauncher::Opener m_sparksSettingsOpener;
    bool m_appHidden = false;
    bool m_restoreAttempted = false;
    rewards::RewardCelebrator *m_celebrator = nullptr; // child while the window runs
    QMetaObject::Connection m_rewardsVoiceSub;
    bool m_wasInVoice = false;

    // ======== events and timers (D) ========
public:
    // -- home_events.cpp --
    // Each subscribing operation cancels its previous subscription first, so calling it again
    // replaces rather than adds. The three of the community socket are also renewed whenever
    // that socket is replaced (a server open or restore).
    void subscribeGlobalSounds();
    void subscribeGlobalChannelSound();
    void subscribeSelectedServerVoicePresence();
    void subscribeMemberRemoved();
    // Polls the voice presence of every online joined server and applies the answers at once
    // (pollAllVoicePresence starts it without waiting).
    QCoro::Task<> pollVoicePresenceOfAllServers();
    // The handlers behind the subscriptions. `socketServerId` is the server whose socket the
    // frame came on (the open server when the subscription was made).
    void onCommunityNewMessage(const Json &frame);
    void onMemberRemoved(const Json &frame, const QString &socketServerId);
    void onMemberUpdated(const Json &frame);
    // Reads a changed profile again and shares it with the session's views (names, pictures).
    QCoro::Task<> refreshChangedProfile(QString userId);
    // Another member joined or left the open server.
    void onMembershipCounted();
    // The open server's record as the service has it now (its member count), kept in the list.
    QCoro::Task<> refreshOpenServerRecord();
    void onVoicePresenceUpdate(const QString &channelId, const QList<Json> &users);
    void onDirectMessage(const Json &frame);
    void onPoolNewMessage(const QString &serverKey, const Json &frame);
    void onSparksReceived(const Json &frame);
    // A credit is celebrated once (by its id, else its top-up id); a quest's credit is followed by
    // the quest's rewards.
    void onSparksCredited(const Json &frame);
    void onSparksGranted(const Json &frame);
    template <typename Record> std::optional<Record> sparksRecordOf(const Json &frame, const char *event);
    void reloadMemberRows();
    void reloadMemberState();
    // The open server's presence without the user's own entry unless the user sits in voice there.
    std::optional<home::VoicePresenceMap> presenceWithoutStaleSelf(std::optional<home::VoicePresenceMap> presence,
                                                                   const QString &serverId) const;
    // Whether a channel list of the open server is on screen and reports its presence itself.
    bool channelListIsMounted() const { return m_channelListMounted; }
    void setChannelListMounted(bool mounted) { m_channelListMounted = mounted; }

    // Direct messages as these handlers need them, from the conversations source: whether a
    // conversation is muted, and the unread count of the conversations that may ring (none on
    // failure). Without them no conversation counts as muted and the count is not fetched.
    struct DirectMessageHooks
    {
        std::function<bool(const QString &conversationId)> isMuted;
        std::function<QCoro::Task<std::optional<int>>()> pingingUnread;
    };
    void setDirectMessageHooks(DirectMessageHooks hooks) { m_dmHooks = std::move(hooks); }

    // -- home_timers.cpp --
    static constexpr std::chrono::milliseconds kLastSeenInterval{30000};
    static constexpr std::chrono::milliseconds kUnreadRefreshInterval{30000};
    static constexpr std::chrono::milliseconds kVoicePresenceInterval{15000};
    static constexpr int kUnreadBatchSize = 4;

    // The window's life: hidden to the tray or minimised is hidden; inactive only lost focus.
    enum class Lifecycle { hidden, paused, inactive, resumed, detached };
    void onLifecycleChanged(Lifecycle lifecycle);
    void startLastSeenUpdater();
    void startUnreadRefreshTimer();
    // A pointer event in the window.
    void onUserActivity();
    void checkIdleStatus();
    QCoro::Task<> syncPickedStatus();
    // Notification sounds are muted exactly while the status is "busy".
    void updateSoundMute();
    // Sends the status to the servers; a failed "offline" is sent again at each heartbeat.
    void publishStatus(const QString &status);
    bool offlineAwaitingResend() const { return m_offlineUnsent; }
    // Every online joined server's unread counts, four servers at a time, then (at most every
    // 600 s) its mute states (prefetchAllServerUnread starts it without waiting).
    QCoro::Task<> refreshUnreadOfAllServers();
    QCoro::Task<> fetchDmUnreadCount();
    // Anything unread outside the channel being read; shown as the tray icon's dot.
    bool hasAnyUnread() const;

private:
    void cancelCommunitySubscriptions();
    // A message of a channel of the server filed under `serverKey`: the open server's socket, or
    // (`pooled`) the socket of another joined server.
    void onChannelMessage(const Json &frame, const QString &serverKey, bool pooled);
    void playMessageSound(std::optional<QString> HomeState::*author, std::optional<qint64> HomeState::*at,
                          const QString &messageAuthor, bool hasAttachment);
    QCoro::Task<> runAppResumed();
    QCoro::Task<> publishStatusTask(QString status, quint64 sequence);
    void startPeriodic(std::shared_ptr<TimerHandle> &timer, std::chrono::milliseconds interval,
                       void (HomeController::*tick)());
    void lastSeenTick();
    void unreadRefreshTick();
    void voicePresenceTick();

    reactive::Subscription m_channelSoundSub;
    reactive::Subscription m_memberRemovedSub;
    reactive::Subscription m_memberUnbannedSub;
    reactive::Subscription m_memberJoinedSub;
    reactive::Subscription m_rolesUpdatedSub;
    reactive::Subscription m_memberUpdatedSub;
    reactive::Subscription m_voicePresenceSub;
    reactive::Subscription m_communitySocketSub;
    reactive::Subscription m_dmSoundSub;
    reactive::Subscription m_serversChangedSub;
    reactive::Subscription m_coreMemberUpdatedSub;
    reactive::Subscription m_sparksGiftSub;
    reactive::Subscription m_sparksCreditsSub;
    reactive::Subscription m_sparksGrantsSub;
    reactive::Subscription m_sparksFinishedSub;
    reactive::Subscription m_coreReconnectSub;
    reactive::Subscription m_poolMessageSub;
    reactive::Subscription m_readStateSub;
    reactive::Subscription m_friendStoreSub;
    DirectMessageHooks m_dmHooks;
    bool m_channelListMounted = false;
    std::shared_ptr<TimerHandle> m_lastSeenTimer;
    std::shared_ptr<TimerHandle> m_unreadRefreshTimer;
    std::shared_ptr<TimerHandle> m_voicePresenceTimer;
    bool m_leftForeground = false;
    quint64 m_statusSequence = 0;
    bool m_offlineUnsent = false;
    std::optional<bool> m_shownUnreadDot;
    std::function<void(bool)> m_unreadDot;

    // ======== left panel, links, payloads, share (E) ========
public:
    // -- home_left_panel.cpp --
    // The joined servers in rail order (position, then id): the one order of the rail, of its
    // tiles and of everything done "in rail order". And what each tile shows now.
    QList<Server> railOrder() const;
    home::RailTileState railTile(const Server &server) const;
    // Rail drop: moves `server` to `index` among the others and saves the order.
    QCoro::Task<> dropServer(Server server, int index);
    // The add-server button: another self-hosted server in offgrid mode, else the add menu.
    QCoro::Task<> onAddServerPressed();
    // The user panel's status: the menu, then the picked status.
    QCoro::Task<> onStatusPressed();
    void pickStatus(const QString &status);
    // The conversation list of the home view.
    void onOpenFriends(const std::function<void()> &onSelectionChanged = {});
    // The tab of the discover pane (servers, people, bots as the mode shows them).
    void onDiscoverTabPicked(int index);
    // The friends view on its pending tab (the directory's banner of incoming requests).
    void onReviewFriendRequests();
    // The conversation a list opened, with the other participant as it showed them.
    void onOpenConversation(const dm::OpenedConversation &opened, const std::function<void()> &onSelectionChanged = {});
    void onDmUnreadSeen();
    void onPartnerProfileChanged(const QString &userId, const User &profile);
    // The channel list of the selected server.
    void onVoicePresenceChanged(const QList<Channel> &channels, const home::VoicePresenceMap &presence);
    void onPermissionsChanged(qint64 bits);
    void onVoiceAvatars(const QHash<QString, QString> &avatars);
    void onServerLeft();
    QCoro::Task<> refreshVoiceSidebarAvatar();

    // -- home_links.cpp --
    // True when a joined server has `slug` (the link is taken); false sends it to the join preview.
    bool openMessageLink(const QString &slug, const QString &channelId, const QString &messageId);
    QCoro::Task<> jumpWithinServer(QString channelId, QString messageId);
    // The pet's egg game in the voice room of `serverId`.
    QCoro::Task<> playKessoTrail(QString serverId);
    // The push-to-talk key while the window has the focus; true when handled.
    bool handleKeyEvent(int key, home::KeyPhase phase, bool textFieldFocused);
    // The voice engine's push-to-talk, while one is there (none: the key is never handled).
    void setPushToTalk(home::PushToTalk *pushToTalk) { m_pushToTalk = pushToTalk; }

    // -- home_payloads.cpp --
    // Opens what a notification's payload names; each payload is applied once by the caller.
    void applyPushPayload(const Json &payload);
    QCoro::Task<> checkRoundResults();
    QCoro::Task<> openQuorinKingdom();
    // Sends the friends view to its pending tab (the caller shows the home area).
    static void openFriendsOn(HomeState &state);
    home::RoundResultsPresenter &roundResults();
    // Calls named by a payload go to the call service: (payload, accept). Without one they do
    // nothing.
    using CallOpener = std::function<void(const Json &payload, bool accept)>;
    void setCallOpener(CallOpener opener) { m_callOpener = std::move(opener); }

    // -- home_share.cpp --
    QCoro::Task<> maybeHandlePendingShare();
    // The conversations the window reads (made on first use); none once the session is gone.
    std::shared_ptr<home::ConversationsSource> sharedConversations();
    void setConversations(std::shared_ptr<home::ConversationsSource> source);

private:
    bool reorderUnchanged(const QList<Server> &order) const;
    // The home view on `conversation`: no server, channel, partner or unread count yet.
    void showConversation(HomeState &state, const Conversation &conversation);
    QCoro::Task<> openServerForShare(Server server, Channel channel);
    void openDmForShare(const Conversation &conversation);
    void scheduleShareDraftClear();
    QCoro::Task<> routeShare(PendingShare share);
    QCoro::Task<> showRoundResult(home::RoundResult result);
    QCoro::Task<> presentPayloadResults(QString gameId);
    // After openDmById's stand-in: the loaded conversation, unless another was opened meanwhile.
    QCoro::Task<> loadConversationById(QString conversationId);

    quint64 m_messageLinkToken = 0;
    std::shared_ptr<const std::function<void(QString)>> m_kessoTrailHook;
    home::PushToTalk *m_pushToTalk = nullptr;
    home::RoundResultsPresenter *m_roundResults = nullptr; // child, made on first use
    CallOpener m_callOpener;
    std::shared_ptr<home::ConversationsSource> m_conversations;
    reactive::Subscription m_pendingShareSub;
    reactive::Subscription m_roundResultsSub;

    // ======== calls between users ========
public:
    // -- home_calls.cpp --
    // Every change of the call service: a call that vanished while the user was in it ends the
    // session ("dm_call_ended"); the call ringing for the user becomes the card's call (its
    // conversation loaded once per call) unless it is the call the user is in; no call takes the
    // card away; then the tone follows.
    void onDmCallsChanged();
    // The card's answers. Accepting opens the ringing call's conversation in the home view and
    // starts the call there (none when nothing rings or the conversation cannot be loaded).
    // Declining tells the call service, which stops offering the call at once.
    QCoro::Task<std::optional<Conversation>> acceptIncomingCall(bool video = false);
    void declineIncomingCall();
    // Places or joins the call of `conversation` through the voice session (nothing while a join
    // runs); with `video` the camera comes on once in, when the user may use one.
    QCoro::Task<> startDmCall(Conversation conversation, bool video = false);
    // The ring while the card shows (unless notification sounds are muted), the ringback while the
    // user's call rings somebody and nobody else is in its room; silence otherwise.
    void updateCallTone();
    // A notification's call ("conversation_id", "call_id"): opens its conversation and, with
    // `accept`, joins it; an untrusted accept joins only while the call still rings for the user.
    QCoro::Task<> openCallFromPush(Json payload, bool accept, bool trusted = false);
    // A conversation as calls name it (a group's name, else the other participants).
    QString conversationTitle(const Conversation &conversation) const;
    // The voice panel's channel: {"id": "dm:<conversation>", "name": "dm_call_title"} during a
    // call, else the session's channel map.
    std::optional<Json> voicePanelChannel() const;
    // The conversation whose call the voice session is in, if any.
    std::optional<QString> callConversationId() const;

    // -- home_voice_pane.cpp --
    // Loads the name of the bot behind a "bot:<id>" identity of the open server's room into
    // voiceBotNames: nothing for other identities, in offgrid mode, or while the name is known or
    // being loaded; a failed load stores nothing.
    QCoro::Task<> fetchVoiceBotName(QString identity);

private:
    QCoro::Task<> loadIncomingCallConversation(QString callId, QString conversationId);
    QMetaObject::Connection m_callsChanged;
    QMetaObject::Connection m_voiceStateChanged;

    // ======== rail, status panes, server menu ========
public:
    // -- home_server_actions.cpp --
    // The gate of the hosting-state questions about the open server (one per window).
    home::HostingCheckGate &hostingGate() { return m_hostingGate; }
    // The suspended pane's first step: a hosting question after the next frame when the gate lets
    // one go out for the open server.
    void requestHostingCheck();
    QCoro::Task<> checkHostingWhenOffline(QString serverId);
    // Forgets the hosting answer and the suspended state (a retry, an online report).
    void resetHostingCheck();
    // Asks for the data export of the suspended open server and opens its https link.
    QCoro::Task<> exportSuspendedServer();
    QCoro::Task<> retryServerReachable();
    // The user's permission bits on `server`, read from that server's own "/members/me"; none
    // when it did not answer.
    QCoro::Task<std::optional<qint64>> loadPermissionsOn(Server server);
    // Opens `server` when it is not the open one, then runs `action` while this state lives.
    QCoro::Task<> onServer(Server server, std::function<void()> action);
    // The voice names of the open server's bots ("bot:<id>" -> name) replace the known ones; a
    // failed load keeps those known.
    QCoro::Task<> loadVoiceBotDisplayNames();

private:
    home::HostingCheckGate m_hostingGate;
};
