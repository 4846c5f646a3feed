// Socket subscriptions and event reactions of the home state: messages elsewhere (unread counts
// and the message sound), removals from the open server, member changes, voice presence of every
// joined server, the changed server list, Sparks gifts and credits.
#include "core/home/home_controller.h"

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/community_ws_pool.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_view.h"
#include "core/home/voice_session.h"
#include "core/models/record_rules.h"
#include "core/rewards/rewards_state.h"
#include "core/services/app_mode.h"
#include "core/services/community/server_service.h"
#include "core/services/friend_service.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/pending_server_url.h"
#include "core/services/profile_service.h"
#include "core/services/reward_service.h"
#include "core/services/voice_presence_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/supporter_levels.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/imported_history.h"

namespace {

// These four names become the key of a home::Snack, filled with named arguments by
// onSparksReceived and onSparksGranted. The argument names inserted there (amount, name, people,
// server, n, note) belong to the text behind each key, so a rename has to be made on both sides.
constexpr auto kSparksGiftKey = "sparks_gift_toast";
constexpr auto kSparksGiftsKey = "sparks_gifts_toast";
constexpr auto kSparksGrantKey = "sparks_granted_toast";
constexpr auto kSparksGrantNoteKey = "sparks_granted_toast_note";
constexpr std::chrono::milliseconds kSparksGiftDuration{6000};

// A field read as text whatever its JSON kind (none and null: empty).
QString textOf(const Json &object, const char *key)
{
    // Because a missing field and a null both read as empty, callers test isEmpty() instead of
    // handling an absent value. An id sent as a number still compares equal to the same id held as
    // text: 42 reads as "42".
    return rules::anyAsText(object, key).value_or(QString());
}

// The "message" object of a frame, or null.
const Json *messageOf(const Json &frame)
{
    // The returned pointer points into the frame, so it may be used only while that frame lives.
    // The handlers here use it synchronously and copy out the texts they keep.
    const Json *message = json::member(frame, "message");
    return message && message->is_object() ? message : nullptr;
}

// Empty when the session has no user id yet. Comparing an author with it then matches nobody,
// because the message handlers have already turned away empty authors.
QString ownUserId(SessionContext &session)
{
    return session.identity().userId.value_or(QString());
}

bool hasAttachment(const Json &message)
{
    return !textOf(message, "attachment_url").isEmpty();
}

} // namespace

// ---- start and stop --------------------------------------------------------------------------

void HomeController::startEvents()
{
    // Without a session there is nothing to listen to. Each subscription below is cancelled before
    // it is made anew, so a second call replaces the listeners instead of doubling the reactions.
    if (!m_session)
        return;
    SessionContext &session = *m_session;
    // Every replacement of the community socket (an open or restore of a server) renews the
    // subscriptions on it, bound to the server open at that moment.
    m_communitySocketSub.cancel();
    // The listener hangs on the epoch and not on the socket, since a replaced socket takes its own
    // listeners out of use. subscribeCommunity then reads communityWs again and attaches to the
    // new one.
    m_communitySocketSub =
        session.api().communityWsEpoch.listen(this, [this](const qint64 &) { subscribeCommunity(); });
    m_readStateSub.cancel();
    // Read state lives outside HomeState, so no setState announces its changes; changed() is
    // emitted by hand to have the views read the counts again. The badge waits for the first
    // frame, and the QPointer covers a controller destroyed before that callback runs.
    m_readStateSub = session.readState().onChange().listen(this, [this](const std::monostate &) {
        Q_EMIT changed();
        m_view.afterFirstFrame([guard = QPointer<HomeController>(this)] {
            if (guard)
                guard->updateTaskbarBadge();
        });
    });
    // This also subscribes the community message sound and voice presence. Together with
    // subscribeMemberRemoved at the end it covers what subscribeCommunity renews later, so a
    // socket that already exists at start is not missed.
    subscribeGlobalSounds();
    async::detach(this, fetchDmUnreadCount(), "fetching the direct-message unread count");
    m_friendStoreSub.cancel();
    m_friendStoreSub = session.friends().listen(this, [this] {
        if (!m_session)
            return;
        // The count is read from the store at each notice instead of being added up, so a missed
        // or repeated notice cannot make it drift.
        const int incoming = int(m_session->friends().incomingCount());
        setState([incoming](HomeState &s) { s.incomingFriendRequests = incoming; });
    });
    async::detach(this, session.friends().ensureLoaded(), "loading the friends");
    // The rewards holder listens for granted rewards from its first load on.
    session.rewards().ensureLoaded();
    subscribeMemberRemoved();
}

// Cancels what startEvents and the functions it calls have subscribed. Tasks already detached are
// not stopped here; they rely on their own owner guards after each wait. The subscribe functions
// that test m_stopped keep a late call from attaching listeners again.
void HomeController::stopEvents()
{
    m_communitySocketSub.cancel();
    m_readStateSub.cancel();
    m_friendStoreSub.cancel();
    m_dmSoundSub.cancel();
    m_serversChangedSub.cancel();
    m_coreMemberUpdatedSub.cancel();
    m_sparksGiftSub.cancel();
    m_sparksCreditsSub.cancel();
    m_sparksGrantsSub.cancel();
    m_sparksFinishedSub.cancel();
    m_coreReconnectSub.cancel();
    m_poolMessageSub.cancel();
    cancelCommunitySubscriptions();
}

// Holds the subscriptions that depend on the open server, apart from those on the core socket, the
// pool and the stores. A new listener on the community socket belongs here too, or it would
// outlive stopEvents.
void HomeController::cancelCommunitySubscriptions()
{
    m_channelSoundSub.cancel();
    m_memberRemovedSub.cancel();
    m_memberUnbannedSub.cancel();
    m_memberJoinedSub.cancel();
    m_rolesUpdatedSub.cancel();
    m_memberUpdatedSub.cancel();
    m_voicePresenceSub.cancel();
}

// ---- subscriptions ---------------------------------------------------------------------------

void HomeController::subscribeGlobalSounds()
{
    if (!m_session || m_stopped)
        return;
    SessionContext &session = *m_session;
    // The core socket may be null. Each old subscription is cancelled before that test, so without
    // a socket the previous listener is gone as well and does not linger on an earlier one.
    WsClient *core = session.api().coreWs.get();

    // Direct messages on the core socket.
    m_dmSoundSub.cancel();
    if (core)
        m_dmSoundSub =
            core->on(QStringLiteral("new_message")).listen(this, [this](const Json &frame) { onDirectMessage(frame); });

    // The server list and members.
    m_serversChangedSub.cancel();
    if (core)
        m_serversChangedSub = core->on(QStringLiteral("servers_changed")).listen(this, [this](const Json &) {
            // The frame carries no change that is read here; it is only a signal, and the list is
            // loaded whole.
            async::detach(this, loadServers(), "reloading the servers after servers_changed");
        });
    m_coreMemberUpdatedSub.cancel();
    if (core)
        m_coreMemberUpdatedSub = core->on(QStringLiteral("member_updated")).listen(this, [this](const Json &frame) {
            onMemberUpdated(frame);
        });

    // Sparks gifts.
    m_sparksGiftSub.cancel();
    if (core)
        m_sparksGiftSub = core->on(QStringLiteral("sparks_received")).listen(this, [this](const Json &frame) {
            onSparksReceived(frame);
        });

    // Sparks credited to the user.
    m_sparksCreditsSub.cancel();
    if (core)
        m_sparksCreditsSub = core->on(QStringLiteral("sparks_credited")).listen(this, [this](const Json &frame) {
            onSparksCredited(frame);
        });

    // Sparks granted to the user, with their note.
    m_sparksGrantsSub.cancel();
    if (core)
        m_sparksGrantsSub = core->on(QStringLiteral("sparks_granted")).listen(this, [this](const Json &frame) {
            onSparksGranted(frame);
        });

    // A quest pays Sparks and rewards: once its strike has ended, the rewards are read again and
    // celebrated.
    m_sparksFinishedSub.cancel();
    if (m_session)
        m_sparksFinishedSub = m_session->sparksCelebrations().finished().listen(this, [this](const SparksCredit &done) {
            // The celebration's end is the trigger, not the credit frame, so the reward
            // celebration does not start over a running strike. The rewards are marked as changed
            // before maybeCelebrateRewards looks at them. Credits that are not from a quest pass
            // without effect.
            if (done.isQuest() && m_session) {
                m_session->app().rewards().notifyChanged(false);
                maybeCelebrateRewards();
            }
        });

    // The core socket coming back reloads the servers.
    m_coreReconnectSub.cancel();
    if (core)
        m_coreReconnectSub = core->connectionStateStream().listen(this, [this](const WsConnectionState &state) {
            // Only the step to connected matters. Frames sent while the socket was down are not
            // replayed by this code, so a servers_changed missed in that time is made good by
            // loading the list again.
            if (state == WsConnectionState::connected)
                async::detach(this, loadServers(), "reloading the servers after the core socket came back");
        });

    subscribeGlobalChannelSound();

    // Messages of the other joined servers (each message id once).
    m_poolMessageSub.cancel();
    // The pool event brings its own server URL, which becomes the read-state key. The community
    // socket's frames have none, so onCommunityNewMessage works the key out from the selected
    // server.
    m_poolMessageSub = session.communityPool().onNewMessage().listen(
        this, [this](const PooledNewMessageEvent &e) { onPoolNewMessage(e.serverUrl, e.frame); });

    subscribeSelectedServerVoicePresence();
}

// Runs on every new community socket epoch. The three calls each cancel their old subscription
// first and then test the session, m_stopped and, for the two that need it, the socket; a closed
// socket therefore leaves them unsubscribed until the next epoch.
void HomeController::subscribeCommunity()
{
    subscribeGlobalChannelSound();
    subscribeSelectedServerVoicePresence();
    subscribeMemberRemoved();
}

void HomeController::subscribeGlobalChannelSound()
{
    m_channelSoundSub.cancel();
    if (!m_session || m_stopped || !m_session->api().communityWs)
        return;
    m_channelSoundSub =
        m_session->api().communityWs->on(QStringLiteral("new_message")).listen(this, [this](const Json &frame) {
            onCommunityNewMessage(frame);
        });
}

void HomeController::subscribeSelectedServerVoicePresence()
{
    // Cancelling comes before the early return, so a stopped controller or a lost session also
    // ends the old subscription. The other subscribe functions for the open server keep the same
    // order.
    m_voicePresenceSub.cancel();
    if (!m_session || m_stopped)
        return;
    m_voicePresenceSub = m_session->voicePresence().subscribe(
        this, [this](const QString &channelId, const QList<Json> &users) { onVoicePresenceUpdate(channelId, users); });
}

void HomeController::subscribeMemberRemoved()
{
    m_memberRemovedSub.cancel();
    m_memberUnbannedSub.cancel();
    m_memberJoinedSub.cancel();
    m_rolesUpdatedSub.cancel();
    m_memberUpdatedSub.cancel();
    if (!m_session || m_stopped || !m_session->api().communityWs)
        return;
    // The reference is used only while subscribing. The listeners capture this and, where needed,
    // the server id, but never the socket, which may be replaced later.
    WsClient &socket = *m_session->api().communityWs;
    // The socket belongs to the server open now; a removal naming another server is not ours.
    const QString socketServerId = m_state.selectedServer ? m_state.selectedServer->id() : QString();
    // The server id is captured by value at this moment. Reading the selected server when the
    // frame arrives could name a server opened since, and a late removal from the old socket would
    // then be booked on the new one.
    m_memberRemovedSub =
        socket.on(QStringLiteral("member_removed")).listen(this, [this, socketServerId](const Json &f) {
            onMemberRemoved(f, socketServerId);
        });
    // An unban changes the bans list but not the member count, so the open server's record is not
    // fetched again as it is for a join or a removal.
    m_memberUnbannedSub =
        socket.on(QStringLiteral("member_unbanned")).listen(this, [this](const Json &) { reloadMemberState(); });
    m_memberJoinedSub =
        socket.on(QStringLiteral("member_joined")).listen(this, [this](const Json &) { onMembershipCounted(); });
    m_rolesUpdatedSub =
        socket.on(QStringLiteral("roles_updated")).listen(this, [this](const Json &) { reloadMemberRows(); });
    m_memberUpdatedSub =
        socket.on(QStringLiteral("member_updated")).listen(this, [this](const Json &f) { onMemberUpdated(f); });
}

// ---- message sounds and unread counts --------------------------------------------------------

void HomeController::playMessageSound(std::optional<QString> HomeState::*author, std::optional<qint64> HomeState::*at,
                                      const QString &messageAuthor, bool attachment)
{
    // The two member pointers choose which remembered pair of author and time is used, so one
    // function serves direct messages, the open server's channels and pooled servers. A sound in
    // one of these groups does not hold back a sound in another.
    if (!m_session)
        return;
    AppContext &app = m_session->app();
    bool sounds = false;
    const qint64 now = app.nowMs();
    // The decision is made inside setState because it works on the remembered author and time held
    // in the state. It comes back through a captured local, so the lambda must have run by the
    // time setState returns; the sound is played afterwards, outside the state change.
    setState([&](HomeState &s) { sounds = message_sound::take(s.*author, s.*at, messageAuthor, attachment, now); });
    if (sounds)
        app.sounds().play(SoundType::newMessage);
}

void HomeController::onCommunityNewMessage(const Json &frame)
{
    // While a server is shown its channel list counts and sounds. The socket is the open server's.
    if (m_state.showHome && m_state.selectedServer)
        onChannelMessage(frame, ReadStateService::keyOf(CommunityTarget::of(*m_state.selectedServer).baseUrl), false);
}

// Hands the frame on with the pool's own key. There is no check for the shown server here: the
// pool covers the other joined servers.
void HomeController::onPoolNewMessage(const QString &serverKey, const Json &frame)
{
    onChannelMessage(frame, serverKey, true);
}

// Shared path of the open server's frames and the pooled ones. It first sorts out what must not
// count, then counts, then decides on the sound; pooled selects only which sound memory is used.
void HomeController::onChannelMessage(const Json &frame, const QString &serverKey, bool pooled)
{
    if (!m_session)
        return;
    const Json *message = messageOf(frame);
    // Imported history arrives as new messages but is old text, so it neither counts as unread nor
    // sounds.
    if (!message || messages::isImportedHistory(*message))
        return;
    const QString author = textOf(*message, "author_id");
    // A message without an author cannot be told apart from an own one, so both are left out. Own
    // messages also arrive here, for example those sent from another device.
    if (author.isEmpty() || author == ownUserId(*m_session))
        return;
    ReadStateService &readState = m_session->readState();
    const QString channelId = textOf(*message, "channel_id");
    // Counting comes before shouldNotify and does not depend on it, so a channel that stays silent
    // still gains its unread message.
    if (!channelId.isEmpty())
        readState.incrementUnreadForServer(serverKey, channelId);
    // The text is lowered once and serves both mention checks. The plain search for '@' is a cheap
    // first test: "Hi @Ann" schedules a refresh of the server's mention counts even if Ann is
    // someone else, while "hi all" costs no request.
    const QString content = textOf(*message, "content").toLower();
    if (content.contains(QLatin1Char('@')))
        readState.scheduleMentionRefreshForServer(serverKey);
    const bool mentioned = m_session->mentionPatterns().isMentioned(serverKey, content);
    // The mention is passed along because it can change the answer for a channel. Without a
    // channel id there is no setting to ask for, and no sound is played.
    if (channelId.isEmpty() || !readState.shouldNotify(serverKey, channelId, mentioned))
        return;
    if (pooled)
        playMessageSound(&HomeState::lastPoolSoundAuthor, &HomeState::lastPoolSoundAtMs, author,
                         hasAttachment(*message));
    else
        playMessageSound(&HomeState::lastChannelSoundAuthor, &HomeState::lastChannelSoundAtMs, author,
                         hasAttachment(*message));
}

void HomeController::onDirectMessage(const Json &frame)
{
    if (!m_session)
        return;
    const Json *message = messageOf(frame);
    if (!message)
        return;
    const QString sender = textOf(*message, "sender_id");
    if (sender.isEmpty() || sender == ownUserId(*m_session))
        return;
    const QString conversationId = textOf(*message, "conversation_id");
    // Home must be showing as well as the conversation selected: a conversation left selected
    // behind another view is not being read, so its messages still count and sound.
    const bool open =
        m_state.showHome && m_state.selectedConversation && m_state.selectedConversation->id() == conversationId;
    // An open or muted conversation leaves both the count and the sound untouched. The mute hook
    // is optional; while it is not set, no conversation is treated as muted.
    if (open || (m_dmHooks.isMuted && m_dmHooks.isMuted(conversationId)))
        return;
    // Adds to the count that fetchDmUnreadCount loads at start; onDmUnreadSeen sets it back to
    // zero.
    setState([](HomeState &s) { ++s.dmUnreadCount; });
    m_view.afterFirstFrame([guard = QPointer<HomeController>(this)] {
        if (guard)
            guard->updateTaskbarBadge();
    });
    playMessageSound(&HomeState::lastDmSoundSender, &HomeState::lastDmSoundAtMs, sender, hasAttachment(*message));
}

// ---- members ---------------------------------------------------------------------------------

void HomeController::onMemberRemoved(const Json &frame, const QString &socketServerId)
{
    if (!m_session)
        return;
    const QString userId = textOf(frame, "user_id");
    // A frame without a usable reason counts as a kick, so the stored record and the dialog always
    // have a reason to show.
    const QString reason = rules::lenientText(frame, "reason").value_or(QStringLiteral("kick"));
    const QString banReason = textOf(frame, "ban_reason");
    // Someone else's removal only changes the list and the count. The rest of the method deals
    // with the user's own removal.
    if (userId != ownUserId(*m_session)) {
        onMembershipCounted();
        return;
    }
    // Only the server this socket belongs to: a frame naming another one changes nothing.
    const QString named = textOf(frame, "server_id");
    // A frame that names no server takes the socket's. With the socket bound to S1, an unnamed
    // frame and one naming S1 go on, one naming S2 is dropped, and so is an unnamed one on a
    // socket bound while no server was selected.
    const QString serverId = named.isEmpty() ? socketServerId : named;
    if (serverId.isEmpty() || serverId != socketServerId)
        return;
    // Taken before the state change, and used both there and for the dialog. If the user has moved
    // to another server, the removal is still recorded for the rail, but the selected channel
    // stays and no dialog appears.
    const bool open = m_state.selectedServer && m_state.selectedServer->id() == serverId;
    setState([&](HomeState &s) {
        s.kickedBanned.insert(serverId, home::KickedBanned{reason, banReason});
        if (open)
            s.selectedChannel.reset();
    });
    if (open)
        m_view.showKickedBannedDialog(reason, banReason);
}

void HomeController::onMembershipCounted()
{
    // The member list, and the server's record with its member count.
    reloadMemberState();
    async::detach(this, refreshOpenServerRecord(), "reloading the open server after a member came or went");
}

// Reads one server's record instead of the whole list. The id is kept across the wait, because by
// the time the answer comes the selection may have changed.
QCoro::Task<> HomeController::refreshOpenServerRecord()
{
    async::OwnerGuard guard(this);
    if (!m_session || !m_state.selectedServer)
        co_return;
    const QString id = m_state.selectedServer->id();
    // The task is held in a local and then moved into co_await. After it the controller may be
    // gone, so guard is tested before any member is read.
    auto fetching = m_session->servers().getServerResult(id);
    const ServerFetch fetch = co_await std::move(fetching);
    // Another server opened meanwhile, or no record came: nothing to take.
    if (!guard || !fetch.server || !m_state.selectedServer || m_state.selectedServer->id() != id)
        co_return;
    setState([&](HomeState &s) {
        for (qsizetype i = 0; i < s.servers.size(); ++i)
            if (s.servers[i].id() == id) {
                // The fetched record is combined with the membership of the row it replaces, since
                // a plain overwrite would lose what the list knows about the user's own place in
                // the server. The row and the selected server get the same record, so they cannot
                // disagree; an id no longer listed changes neither.
                const Server fresh = fetch.server->withMembershipOf(s.servers[i]);
                QList<Server> list = s.servers;
                list[i] = fresh;
                s.servers = list;
                setSelectedServer(s, fresh);
                break;
            }
    });
}

void HomeController::onMemberUpdated(const Json &frame)
{
    if (!m_session)
        return;
    const QString userId = textOf(frame, "user_id");
    if (!userId.isEmpty()) {
        // The cached profile is dropped before the lookup starts, otherwise the lookup could be
        // answered with the outdated copy. A frame without a user id skips this but still reloads
        // the member rows.
        m_session->profiles().invalidateCache(userId);
        async::detach(this, refreshChangedProfile(userId), "reading a changed profile");
    }
    reloadMemberRows();
}

// userId is taken by value because the coroutine outlives the frame handler that starts it.
QCoro::Task<> HomeController::refreshChangedProfile(QString userId)
{
    // The session is held by its own QPointer: it can end during the wait while the controller
    // lives on, so both are tested before the cache is written. A failed lookup leaves the cached
    // user as it is.
    const QPointer<SessionContext> session = m_session;
    if (!session)
        co_return;
    async::OwnerGuard guard(this);
    auto reading = session->profiles().lookupProfile(userId);
    const ProfileService::Lookup found = co_await std::move(reading);
    if (!guard || !session || !found.user)
        co_return;
    // The shared users cache tells every view that draws the person (message rows, conversations).
    session->caches().users.put(userId, *found.user);
}

void HomeController::reloadMemberRows()
{
    // The member list and the own membership are keyed on the tick: they are read again.
    setState([](HomeState &s) { ++s.membersReloadTick; });
}

void HomeController::reloadMemberState()
{
    // The member list, and for those who may see it the bans list, are read again by the views
    // keyed on their ticks.
    const bool seesBans = (m_state.myPermissions & (permissions::kAdministrator | permissions::kManageMembers)) != 0;
    setState([seesBans](HomeState &s) {
        ++s.membersReloadTick;
        if (seesBans)
            ++s.bansReloadTick;
    });
}

// ---- Sparks ----------------------------------------------------------------------------------

// A Sparks frame of the wrong shape is logged and dropped; the next one is read as usual.
template <typename Record> std::optional<Record> HomeController::sparksRecordOf(const Json &frame, const char *event)
{
    // Parsing throws on a bad shape, and the exception is caught here so that it does not leave
    // the socket's listener. The event name serves only the log line.
    try {
        return Record::fromEvent(frame);
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << QStringLiteral("Dropped a malformed \"%1\" frame: %2")
                                           .arg(QLatin1String(event), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void HomeController::onSparksReceived(const Json &frame)
{
    const std::optional<SparksGift> gift = sparksRecordOf<SparksGift>(frame, "sparks_received");
    if (!gift)
        return;
    // The giver's total on that server grew: its levels are read again (the pane shows their chip).
    if (m_session)
        m_session->supporterLevels().forget(gift->serverId);
    home::Snack snack;
    const QString amount = QString::number(gift->amount);
    // One giver is named, several are only counted: with givers 1 the text gets the name, with
    // givers 3 it gets people "3". Zero also takes the wording with the name.
    if (gift->givers < 2) {
        snack.key = QString::fromLatin1(kSparksGiftKey);
        snack.args = {{QStringLiteral("amount"), amount},
                      {QStringLiteral("name"), gift->fromName},
                      {QStringLiteral("server"), gift->serverName}};
    } else {
        snack.key = QString::fromLatin1(kSparksGiftsKey);
        snack.args = {{QStringLiteral("amount"), amount},
                      {QStringLiteral("people"), QString::number(gift->givers)},
                      {QStringLiteral("server"), gift->serverName}};
    }
    snack.duration = kSparksGiftDuration;
    m_view.showSnack(snack);
}

// Shows no snack: the credit is queued with the celebrations, whose finished() stream later
// reaches the listener set in subscribeGlobalSounds.
void HomeController::onSparksCredited(const Json &frame)
{
    const std::optional<SparksCredit> credit = sparksRecordOf<SparksCredit>(frame, "sparks_credited");
    if (!credit || !m_session)
        return;
    m_session->sparksCelebrations().add(*credit);
}

void HomeController::onSparksGranted(const Json &frame)
{
    const std::optional<SparksGrant> grant = sparksRecordOf<SparksGrant>(frame, "sparks_granted");
    if (!grant || !m_session)
        return;
    SparksCelebrations &queue = m_session->sparksCelebrations();
    // The number itself has no meaning; raising it by one makes each grant a new value, so
    // listeners are told even when two grants have the same amount.
    queue.walletChanges().set(queue.walletChanges().value() + 1);
    home::Snack snack;
    // The key and the note argument hang on the same test, so the text with a note is never shown
    // without one.
    snack.key = QString::fromLatin1(grant->note.isEmpty() ? kSparksGrantKey : kSparksGrantNoteKey);
    snack.args = {{QStringLiteral("n"), QString::number(grant->amount)}};
    if (!grant->note.isEmpty())
        snack.args.insert(QStringLiteral("note"), grant->note);
    snack.duration = kSparksGiftDuration;
    m_view.showSnack(snack);
}

// ---- voice presence --------------------------------------------------------------------------

std::optional<home::VoicePresenceMap>
HomeController::presenceWithoutStaleSelf(std::optional<home::VoicePresenceMap> presence, const QString &serverId) const
{
    // Takes the own user out of a server's presence when the voice session here is not connected
    // to that server. Such a row is left over from a connection that has ended. Without a session
    // or an own id nobody can be singled out, and the map passes unchanged.
    if (!presence || !m_session)
        return presence;
    const QString me = ownUserId(*m_session);
    if (me.isEmpty())
        return presence;
    // Connected to this very server, the own row is genuine and stays. Being connected to another
    // server does not count, so the row on this one is still removed.
    if (m_voice.isConnected() && m_state.voiceServerId == serverId)
        return presence;
    home::VoicePresenceMap cleaned;
    for (auto it = presence->cbegin(); it != presence->cend(); ++it) {
        QList<Json> kept;
        for (const Json &participant : it.value())
            if (textOf(participant, "user_id") != me)
                kept.append(participant);
        // Channels left empty are dropped, and a map left empty becomes nullopt. With "me" as the
        // own id, {A: [me], B: [me, x]} gives {B: [x]}, and {A: [me]} gives nullopt.
        if (!kept.isEmpty())
            cleaned.insert(it.key(), kept);
    }
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

void HomeController::onVoicePresenceUpdate(const QString &channelId, const QList<Json> &listed)
{
    // While the channel list is mounted it reports the presence itself through
    // onVoicePresenceChanged, which writes the same state fields; two writers would overwrite each
    // other.
    if (!m_session || channelListIsMounted() || !m_state.selectedServer)
        return;
    const QList<Json> users = VoicePresenceService::boundedUsers(listed);
    const QString serverId = m_state.selectedServer->id();
    // The update concerns one channel, so it is laid over a copy of the known map and the other
    // channels keep their participants. An empty user list removes the channel's entry instead of
    // storing an empty one.
    home::VoicePresenceMap copy = m_state.selectedVoicePresence.value_or(home::VoicePresenceMap());
    if (users.isEmpty())
        copy.remove(channelId);
    else
        copy.insert(channelId, users);
    const std::optional<home::VoicePresenceMap> cleaned = presenceWithoutStaleSelf(copy, serverId);
    // Avatars are gathered before the state change. The participant's own avatar_url wins, then
    // the one known from the member list; with neither, nothing is inserted, so an avatar already
    // in voiceAvatars is not wiped.
    QHash<QString, QString> found;
    for (const Json &participant : users) {
        const QString userId = textOf(participant, "user_id");
        if (userId.isEmpty())
            continue;
        QString avatar = rules::lenientText(participant, "avatar_url").value_or(QString());
        if (avatar.isEmpty())
            avatar = m_state.memberAvatars.value(userId);
        if (!avatar.isEmpty())
            found.insert(userId, avatar);
    }
    // The selected presence and the entry kept per server are written in one change, so the rail
    // and the open server show the same people.
    setState([&](HomeState &s) {
        s.selectedVoicePresence = cleaned;
        if (cleaned)
            s.voicePresenceByServer.insert(serverId, *cleaned);
        else
            s.voicePresenceByServer.remove(serverId);
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            s.voiceAvatars.insert(it.key(), it.value());
    });
    // The voice session names its participants by identity; in the own channel each identity is
    // the user id of one participant listed there.
    if (m_voice.channelId() != channelId)
        return;
    // Read from the state just written, so the own user is missing if the cleaning above took them
    // out. The new map replaces the whole old one, which also drops participants who have left; an
    // empty channel gives an empty map.
    QHash<QString, QString> identities;
    if (m_state.selectedVoicePresence)
        for (const Json &participant : m_state.selectedVoicePresence->value(channelId)) {
            const QString userId = textOf(participant, "user_id");
            if (!userId.isEmpty())
                identities.insert(userId, userId);
        }
    m_voice.setIdentityToUserId(std::move(identities));
}

namespace {

// Carries the server id along with the answer, because the polls finish in any order and the
// position in the list says nothing about the server.
struct PresenceAnswer
{
    QString serverId;
    // None when the poll failed, in contrast to a presence with no channels, which is a real
    // answer and clears the server's entry.
    std::optional<VoicePresence> presence;
};

// A free function with parameters taken by value: the coroutine keeps its own copies, so it needs
// neither the controller nor the lambda that started it. The shared list stays alive as long as a
// poll holds it.
QCoro::Task<> pollOne(QPointer<SessionContext> session, QString serverId, QString apiUrl,
                      std::shared_ptr<QList<PresenceAnswer>> answers)
{
    if (!session)
        co_return;
    auto fetch = session->voicePresence().fetchPresenceDetailFor(apiUrl);
    std::optional<VoicePresence> presence = co_await std::move(fetch);
    answers->append(PresenceAnswer{serverId, std::move(presence)});
}

} // namespace

QCoro::Task<> HomeController::pollVoicePresenceOfAllServers()
{
    if (!m_session)
        co_return;
    std::vector<std::function<QCoro::Task<>()>> polls;
    auto answers = std::make_shared<QList<PresenceAnswer>>();
    const QPointer<SessionContext> session = m_session;
    for (const Server &server : std::as_const(m_state.servers)) {
        // Servers that are offline or have no final address yet are not asked. They give no
        // answer, so their known presence stays as it is.
        if (!server.online() || server.apiUrl().isEmpty() || server_urls::isPendingUrl(server.apiUrl()))
            continue;
        // The id and URL are copied now, so a change of the server list during the polls does no
        // harm. The lambda only starts the coroutine and is not one itself.
        polls.emplace_back(
            [session, id = server.id(), url = server.apiUrl(), answers] { return pollOne(session, id, url, answers); });
    }
    if (polls.empty())
        co_return;
    async::OwnerGuard guard(this);
    // The limit equals the number of polls, so one slow server does not hold back the start of the
    // others. The count has to be taken before polls is moved from.
    const int count = int(polls.size());
    auto all = async::runLimited(std::move(polls), count);
    co_await std::move(all);
    if (!guard)
        co_return;

    // A failed poll gives nothing for its server: those keep what they had.
    QList<PresenceAnswer> answered;
    for (const PresenceAnswer &a : std::as_const(*answers))
        if (a.presence)
            answered.append(a);
    // Finds out whether a state change is needed, so a regular poll without news does not redraw
    // the views. changedAny is assigned anew on each pass; the break on the first true is what
    // keeps a later unchanged server from resetting it.
    bool changedAny = false;
    for (const PresenceAnswer &a : std::as_const(answered)) {
        const bool empty = a.presence->channels.isEmpty();
        if (empty) {
            // An empty answer is a change only if the server still has an entry to remove.
            changedAny = m_state.voicePresenceByServer.contains(a.serverId);
        } else {
            changedAny = m_state.voicePresenceByServer.value(a.serverId) != a.presence->channels ||
                         m_state.voiceChannelNamesByServer.value(a.serverId) != a.presence->channelNames;
        }
        if (changedAny)
            break;
    }
    const QString openId = m_state.selectedServer ? m_state.selectedServer->id() : QString();
    const auto openAnswer = std::find_if(answered.cbegin(), answered.cend(),
                                         [&openId](const PresenceAnswer &a) { return a.serverId == openId; });
    const bool openAnswered = !openId.isEmpty() && openAnswer != answered.cend();
    // Without a change the method still goes on when the open server answered and its channel list
    // is not mounted: selectedVoicePresence is a field of its own, and it may differ from the map
    // even when the map is current.
    if (!changedAny && !(openAnswered && !channelListIsMounted()))
        co_return;
    std::optional<home::VoicePresenceMap> openPresence;
    // Prepared outside the state change because it reads the voice session and m_state. There is
    // no wait between here and setState, so both tests of the channel list give the same result.
    if (openAnswered && !channelListIsMounted())
        openPresence = presenceWithoutStaleSelf(openAnswer->presence->channels, openId);
    setState([&](HomeState &s) {
        for (const PresenceAnswer &a : std::as_const(answered)) {
            // Presence and channel names are removed or written as a pair, so no names stay behind
            // for a server without voice participants.
            if (a.presence->channels.isEmpty()) {
                s.voicePresenceByServer.remove(a.serverId);
                s.voiceChannelNamesByServer.remove(a.serverId);
            } else {
                s.voicePresenceByServer.insert(a.serverId, a.presence->channels);
                s.voiceChannelNamesByServer.insert(a.serverId, a.presence->channelNames);
            }
        }
        if (openAnswered && !channelListIsMounted())
            s.selectedVoicePresence = openPresence;
    });
}
