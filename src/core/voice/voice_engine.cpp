/*
 * Runs the voice session around a room: it starts joins and leaves, obeys the server's moderation
 * frames, and copies what the room reports into the session state. Joins build a target and pass
 * it to one shared path, and leaves mark the guard before tearing down. Work that can finish late
 * is checked against the guard's generation or the current room, so that a replaced session does
 * not change the present one. State changes go through apply(), and the soundboard follows the
 * record's change signal.
 */
#include "core/voice/voice_engine.h"

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/soundboard/soundboard_voice_link.h"
#include "core/voice/voice_room_members.h"

namespace voice {

VoiceEngine::VoiceEngine(VoiceServices &services, VoiceMediaClient &media, TimerSource &timers, const Clock &clock,
                         QObject *parent)
    : QObject(parent), m_services(services), m_media(media), m_timers(timers), m_clock(clock),
      m_prewarm([&media]() -> QCoro::Task<> {
          // The device list is thrown away; the prewarm only needs the listing to have run.
          auto listing = media.audioInputs();
          co_await std::move(listing);
      }),
      m_watchdog(this, timers, [this] { return m_room && m_room->state() == VoiceRoom::State::Connected; })
{
    makeControls();
    makeMediaControls();
    makeShareControls();
    m_soundboardSync = connect(&record(), &VoiceStateRecord::changed, this, [this] { syncSoundboard(); });
}

// Cuts incoming callbacks first, then announces the leave, and disposes of the room last. Nothing
// here can be awaited, so the leave is only sent and not confirmed.
VoiceEngine::~VoiceEngine()
{
    // The call's sounds end with the engine; nothing after this tells the soundboard.
    disconnect(m_soundboardSync);
    if (m_soundboard)
        m_soundboard->dispose();
    // The media client is borrowed and can outlive the engine, so its callbacks are emptied here.
    m_media.setDevicesChanged({});
    m_media.setMediaFaults({});
    // The engine going away (with its session) ends a call still live like the program's own
    // disconnect; nothing waits for the room.
    const VoiceSessionState &s = state();
    // A room that is still held needs disposal even when the state is neither connected nor
    // connecting.
    if (!s.connected && !s.connecting && !m_room)
        return;
    m_guard.beginUserLeave();
    // Has to come before the voice socket is closed, because a channel's leave is a voice message.
    // A join that never reached connected sends no leave.
    if (s.target && s.connected)
        s.target->isCall() ? m_services.leaveCall(s.target->id) : m_services.sendVoiceLeave(s.target->id);
    m_services.closeVoiceSocket();
    if (m_room) {
        // Disposing of the room may make it emit signals, and their handlers must not run on an
        // engine that is being destroyed.
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
        disposeRoom(*m_room);
    }
}

std::optional<Json> VoiceEngine::channel() const
{
    const std::optional<VoiceTargetInfo> &target = state().target;
    if (!target || target->isCall())
        return std::nullopt;
    return target->channel;
}

bool VoiceEngine::stale(int generation, const async::OwnerGuard &owner) const
{
    // The owner is tested first: once the engine is gone, m_guard must not be read.
    return !owner || !m_guard.isCurrent(generation);
}

// Push to talk wants a published microphone even while micEnabled is false, so pressing the key
// needs no new publish. With pushToTalk on and micEnabled off this gives true; add deafened and it
// gives false.
bool VoiceEngine::micPublishWanted() const
{
    const VoiceSessionState &s = state();
    if (!s.canSpeak() || s.serverMuted || s.deafened)
        return false;
    return s.pushToTalk || s.micEnabled;
}

QCoro::Task<> VoiceEngine::connectToVoice(Json channel, CommunityTarget server, std::optional<QString> avatarUrl)
{
    // A channel without an id, or with a null one, ends the join quietly before a target is made.
    const Json *id = json::member(channel, "id");
    if (!id || id->is_null())
        co_return;
    std::shared_ptr<VoiceTarget> target = m_services.channelTarget(std::move(channel), std::move(server));
    auto joining = connectToVoiceTarget(std::move(target), std::move(avatarUrl));
    co_await std::move(joining);
}

QCoro::Task<> VoiceEngine::connectToCall(QString conversationId, QString title, std::optional<QString> avatarUrl)
{
    std::shared_ptr<VoiceTarget> target = m_services.callTarget(std::move(conversationId), std::move(title));
    auto joining = connectToVoiceTarget(std::move(target), std::move(avatarUrl));
    co_await std::move(joining);
}

// For callers that need the teardown finished; disconnectVoice() starts the same work and returns
// at once.
QCoro::Task<> VoiceEngine::leaveVoice()
{
    auto leaving = disconnectSession(false);
    co_await std::move(leaving);
}

void VoiceEngine::disconnectVoice()
{
    async::detach(this, disconnectSession(false), "voice disconnect");
}

QCoro::Task<> VoiceEngine::disconnectSession(bool skipBeacon)
{
    qCInfo(lcVoice).noquote() << QStringLiteral("[VOICE] disconnectVoice (skipBeacon=%1)")
                                     .arg(skipBeacon ? QStringLiteral("true") : QStringLiteral("false"));
    // Marked before the first suspension, so a resync() that arrives during the teardown sees the
    // user leaving and does not rejoin.
    m_guard.beginUserLeave();
    auto tearing = teardown(skipBeacon);
    co_await std::move(tearing);
}

void VoiceEngine::resumeAudioPlayback()
{
    if (m_room && state().audioPlaybackBlocked)
        async::detach(this, m_playout->resumeAudioPlayback(), "voice audio resume");
}

// Rejoins only if the session should be live but its room is lost. A missing room counts as lost;
// a room in a state other than Disconnected is left alone, and so is a leave or rejoin already
// under way.
void VoiceEngine::resync(const QString &reason)
{
    const VoiceSessionState &s = state();
    if (!m_target || !s.connected || m_guard.userLeaving() || m_guard.rejoining())
        return;
    if (m_room && m_room->state() != VoiceRoom::State::Disconnected)
        return;
    qCInfo(lcVoice).noquote() << "[VOICE] room is " +
                                     QString(m_room ? QStringLiteral("disconnected") : QStringLiteral("gone")) +
                                     " after " + reason + ", rejoining";
    async::detach(this, startAutoRejoin(m_target), "voice rejoin");
}

// The coroutine frame holds both the signal and the timer handle for the whole wait, which keeps
// the raw pointer in the callback valid when the timer fires.
QCoro::Task<> VoiceEngine::wait(std::chrono::milliseconds delay)
{
    auto done = std::make_shared<async::CompletionSignal>();
    const auto timer = m_timers.start(done.get(), delay, [signal = done.get()] { signal->complete(); });
    co_await done->wait();
}

void VoiceEngine::sendVoiceJoin()
{
    // The force disconnect handler measures from this moment to recognise the echo of our own
    // join, so it is set before the join is sent.
    m_joinSentAtMs = m_clock.nowMs();
    const VoiceSessionState &s = state();
    if (!s.target || s.target->isCall())
        return;
    m_services.sendVoiceJoin({s.target->id, m_displayName.value_or(i18n::tr(QStringLiteral("user"))), m_avatarUrl,
                              s.micEnabled, s.deafened});
}

// Cancels the old subscriptions first, so calling this again for a new session does not handle a
// frame twice. The handlers ignore frames that arrive while the session is not connected.
void VoiceEngine::subscribeModeration()
{
    m_forceDisconnectSub.cancel();
    m_moveSub.cancel();
    m_kickSub.cancel();
    m_removedSub.cancel();
    m_serverMuteSub.cancel();
    m_serverDeafenSub.cancel();
    m_forceDisconnectSub =
        m_services.onVoiceFrame(this, QStringLiteral("voice_force_disconnect"), [this](const Json &frame) {
            if (!state().connected)
                return;
            // A force disconnect that comes sooner than kOwnEchoWindow after our join is only
            // logged, since acting on it would end the session that the join just announced. A
            // frame exactly at the window's end is obeyed, and so is one when no join was sent.
            const bool ownEcho =
                m_joinSentAtMs && m_clock.nowMs() - *m_joinSentAtMs < std::chrono::milliseconds(kOwnEchoWindow).count();
            qCInfo(lcVoice).noquote() << "[VOICE] voice_force_disconnect received data=" + json::dumpText(frame) +
                                             " ownEcho=" + (ownEcho ? "true" : "false") + " connected=true";
            if (!ownEcho)
                async::detach(this, disconnectSession(true), "voice force disconnect");
        });
    m_moveSub = m_services.onVoiceFrame(this, QStringLiteral("voice_move"), [this](const Json &frame) {
        if (!state().connected)
            return;
        const Json *id = json::member(frame, "channel_id");
        const QString to = id ? json::text(*id).value_or(QString()) : QString();
        qCInfo(lcVoice).noquote() << "[VOICE] voice_move received to=" + to;
        // A move stays on the call's server, whichever server is open.
        const CommunityTarget *server = m_target ? m_target->community() : nullptr;
        // A move is dropped when it names no channel or the present one, when the target has no
        // community, as a call may not, or when no handler is set.
        if (!to.isEmpty() && to != state().channelId() && server && m_moveRequested) {
            const CommunityTarget at = *server; // the join it starts replaces the target
            m_moveRequested(to, at);
        }
    });
    m_kickSub = m_services.onVoiceFrame(this, QStringLiteral("voice_kick"), [this](const Json &frame) {
        if (!state().connected)
            return;
        qCInfo(lcVoice).noquote() << "[VOICE] voice_kick received data=" + json::dumpText(frame);
        async::detach(this, disconnectSession(false), "voice kick");
        m_services.showSnack({QStringLiteral("voice_kicked"), {}});
    });
    // Removed from the call's server (kicked or banned there): the call goes with the membership,
    // and the user is told why rather than that it ended.
    m_removedSub = m_services.onVoiceFrame(this, QStringLiteral("member_removed"), [this](const Json &frame) {
        if (!state().connected)
            return;
        const Json *user = json::member(frame, "user_id");
        const std::optional<QString> me = m_services.currentUserId();
        // Frames about other members end here, as do frames without a user id and those that come
        // while nobody is signed in.
        if (!user || !me || json::text(*user).value_or(QString()) != *me)
            return;
        const Json *reason = json::member(frame, "reason");
        // Only "ban" is told as a ban; a missing or different reason is shown as a kick.
        const bool banned = reason && json::text(*reason).value_or(QString()) == QLatin1String("ban");
        qCInfo(lcVoice).noquote() << "[VOICE] removed from the call's server reason=" +
                                         (banned ? QStringLiteral("ban") : QStringLiteral("kick"));
        async::detach(this, disconnectSession(false), "voice removed from the server");
        m_services.showSnack(
            {banned ? QStringLiteral("banned_from_server") : QStringLiteral("kicked_from_server"), {}});
    });
    m_serverMuteSub = m_services.onVoiceFrame(this, QStringLiteral("voice_server_mute"), [this](const Json &frame) {
        if (!state().connected)
            return;
        const Json *flag = json::member(frame, "server_muted");
        // A missing or non-boolean flag reads as unmuted.
        const bool muted = flag && flag->is_boolean() && flag->get<bool>();
        m_mic->setServerMuted(muted);
        m_services.showSnack(
            {muted ? QStringLiteral("voice_server_muted_you") : QStringLiteral("voice_server_unmuted_you"), {}});
    });
    m_serverDeafenSub = m_services.onVoiceFrame(this, QStringLiteral("voice_server_deafen"), [this](const Json &frame) {
        if (!state().connected)
            return;
        const Json *flag = json::member(frame, "server_deafened");
        const bool deafened = flag && flag->is_boolean() && flag->get<bool>();
        // Deafening has two sides: the microphone controls learn of it, and the room stops or
        // resumes listening.
        m_mic->setServerDeafened(deafened);
        if (m_room)
            m_room->setListening(!deafened);
        m_services.showSnack(
            {deafened ? QStringLiteral("voice_server_deafened_you") : QStringLiteral("voice_server_undeafened_you"),
             {}});
    });
}

// Connects the room's signals to the engine. The generation is captured at wiring time, so a
// handler can tell a signal of this join from one that arrives after a newer join has begun.
void VoiceEngine::wireRoom(VoiceRoom &room, int generation)
{
    watchShare(room, generation);
    connect(&room, &VoiceRoom::reconnecting, this, [this, generation] { onRoomReconnecting(generation); });
    connect(&room, &VoiceRoom::reconnected, this, [this, generation] { onRoomReconnected(generation); });
    connect(&room, &VoiceRoom::disconnected, this,
            [this, generation](DisconnectReason reason) { onRoomDisconnected(reason, generation); });
    connect(&room, &VoiceRoom::participantConnected, this,
            [this] { m_services.playSound(SoundType::userJoinedChannel); });
    connect(&room, &VoiceRoom::participantDisconnected, this,
            [this] { m_services.playSound(SoundType::userLeftChannel); });
    connect(&room, &VoiceRoom::connectionQualityChanged, this,
            [this](const QString &identity, ConnectionQuality quality) {
                apply([&](VoiceSessionState &s) { s.connectionQualities.insert(identity, quality); });
            });
    connect(&room, &VoiceRoom::audioPlaybackChanged, this, [this, generation](bool playing) {
        // Passes only real changes. With playback already blocked, playing=false is skipped, while
        // playing=true goes on and clears the block.
        if (!m_guard.isCurrent(generation) || !m_room || state().audioPlaybackBlocked == !playing)
            return;
        apply([&](VoiceSessionState &s) { s.audioPlaybackBlocked = !playing; });
    });
    // Deafened: a remote track that arrives now is silenced by the volume rules (VoiceVolumes).
    connect(&room, &VoiceRoom::changed, this, [this, r = &room] {
        // The captured pointer is only compared, never dereferenced, so a late signal from a
        // replaced room is ignored.
        if (m_room.get() != r)
            return;
        applyDeafenedToRemote();
        updateParticipants();
        applyVolumesToRemote();
        syncSoundboard(); // the others' clip attributes are the room's, not the state's
    });
}

void VoiceEngine::updateParticipants(bool force)
{
    if (!m_room)
        return;
    QList<VoiceParticipant> now = roomMembers(*m_room);
    // The room's changed signal can fire without altering the member list; an equal list is
    // dropped here unless the caller forces the update.
    if (!force && now == m_participantsSeen)
        return;
    // The copy has to be made before the list is moved into the state below.
    m_participantsSeen = now;
    // A share the session watched ends with its sharer's share.
    QStringList sharing;
    for (const VoiceParticipant &p : std::as_const(now))
        if (p.screenSharing)
            sharing << p.identity;
    streamWatch().keepOnly(sharing);
    apply([&](VoiceSessionState &s) { s.participants = std::move(now); });
}

// Returns at once and lets a detached coroutine wait for the track. The track and the engine are
// passed to the lambda as parameters because those are copied into the coroutine's frame, while
// captures would vanish with the temporary lambda.
void VoiceEngine::discardPreMic(const std::shared_ptr<PreMic> &preMic) const
{
    if (!preMic || !preMic->track.isValid())
        return;
    // The track may still be coming: stop it whenever it arrives, unless it became the room's.
    [](async::SharedTask<std::shared_ptr<MicTrack>> track, QPointer<const VoiceEngine> engine) -> QCoro::Task<> {
        auto waiting = caught(track.result());
        const Caught<std::shared_ptr<MicTrack>> got = co_await std::move(waiting);
        if (got.error || !got.value || !*got.value)
            co_return;
        const std::shared_ptr<MicTrack> &mic = *got.value;
        // The same track may have been published by now, and stopping it would silence the live
        // call. If the engine is gone, no room can claim the track and it is stopped.
        if (engine && engine->m_room && engine->m_room->publishedMic() == mic)
            co_return;
        mic->stop();
    }(preMic->track, QPointer<const VoiceEngine>(this));
}

void VoiceEngine::listenOnly(const QString &why)
{
    qCWarning(lcVoice).noquote() << why;
    // The microphone controls and the session state each keep this flag, so both are cleared to
    // stay in step.
    m_mic->state().micEnabled = false;
    apply([](VoiceSessionState &s) { s.micEnabled = false; });
    const VoiceSessionState &s = state();
    if (s.target && !s.target->isCall())
        m_services.sendVoiceStateUpdate({s.target->id, false, s.deafened, false, false, false});
    m_services.showSnack({QStringLiteral("voice_mic_unavailable_listening"), {}});
}

// Drops the earlier subscriptions and ping before making new ones, so a second start does not
// double them.
void VoiceEngine::startSessionTimers()
{
    m_socketStateSub.cancel();
    m_authSub.cancel();
    if (m_pingTimer)
        m_pingTimer->cancel();
    m_pingTimer.reset();
    startPing();
    // Announces the join again whenever the voice socket connects during a live session, which
    // also restarts the echo window.
    m_socketStateSub = m_services.onVoiceSocketConnected(this, [this] {
        if (state().connected && state().target)
            sendVoiceJoin();
    });
    m_authSub = m_services.onSignedOut(this, [this] {
        if (state().connected)
            disconnectVoice();
    });
}

void VoiceEngine::startPing()
{
    // Arms itself again even when no ping was due, so the chain survives a spell without a
    // connection and pings resume when the state allows. Calls are never pinged.
    m_pingTimer = m_timers.start(this, kPingPeriod, [this] {
        const VoiceSessionState &s = state();
        if (s.connected && s.target && !s.target->isCall())
            m_services.sendVoicePing(s.target->id);
        startPing();
    });
}

} // namespace voice
