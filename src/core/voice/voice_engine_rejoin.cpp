// Reconnects and rejoins of the voice engine: the room's own resume (with a watchdog for a lost
// "reconnected" event and the microphone published again), and the rejoin loop for a room that is
// gone for good.
#include "core/voice/voice_engine.h"

#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace voice {

// Gate for the room's event handlers, which carry the generation they belong to. An event counts
// only while that generation is current, the user is not leaving and a room is still held, so a
// late event from a replaced room changes nothing.
bool VoiceEngine::roomEventCurrent(int generation) const
{
    return m_guard.isCurrent(generation) && !m_guard.userLeaving() && m_room;
}

void VoiceEngine::onRoomReconnecting(int generation)
{
    if (!roomEventCurrent(generation))
        return;
    qCInfo(lcVoice).noquote() << "[VOICE] room reconnecting";
    apply([](VoiceSessionState &s) { s.rejoining = true; });
    // When it fires, the watchdog runs the same handler as the real event, so both ways of coming
    // back end in the same state. The generation is tested again because the session may have been
    // left or replaced since arming.
    m_watchdog.arm([this, generation] {
        if (!roomEventCurrent(generation))
            return;
        qCInfo(lcVoice).noquote() << "[voice] reconnected without its event; republishing the mic";
        onRoomReconnected(generation);
    });
}

// Reached from the room's event or from the watchdog. The watchdog is cancelled early so that it
// does not run this a second time, and the rejoining flag is cleared before republishMic because
// the loop's settled test reads it and would otherwise wait a second for nothing.
void VoiceEngine::onRoomReconnected(int generation)
{
    if (!roomEventCurrent(generation))
        return;
    qCInfo(lcVoice).noquote() << "[VOICE] room reconnected";
    m_watchdog.cancel();
    apply([](VoiceSessionState &s) { s.rejoining = false; });
    republishMic(generation);
    if (state().target)
        sendVoiceJoin();
    if (const QString output = m_routing->outputDeviceId(); !output.isEmpty())
        async::detach(this, m_media.selectAudioOutput(output), "voice output after reconnect");
}

// Keeps one republish loop per generation: a second call for the same generation returns while the
// first loop runs. A newer generation starts its own loop, and the older one ends at its stale
// check.
void VoiceEngine::republishMic(int generation)
{
    if (m_republishGeneration == generation)
        return;
    m_republishGeneration = generation;
    // The engine and the generation are parameters, not captures: a coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at its first
    // suspension.
    async::detach(
        this,
        [](VoiceEngine *self, int gen) -> QCoro::Task<> {
            async::OwnerGuard owner(self);
            auto looping = caught(self->republishMicLoop(gen));
            co_await std::move(looping);
            // The engine may be gone after the wait, so the guard is tested first. The marker is
            // cleared only if it still names this loop; a newer generation may have put its own
            // there.
            if (owner && self->m_republishGeneration == gen)
                self->m_republishGeneration.reset();
        }(this, generation),
        "voice mic republish");
}

// Each pass decides afresh from the current state, because the room, the user's wish and the
// connection can all change during a co_await. Waiting for the room to settle does not count as an
// attempt.
QCoro::Task<> VoiceEngine::republishMicLoop(int generation)
{
    async::OwnerGuard owner(this);
    int attempts = 0;
    std::chrono::seconds waited{0};
    for (;;) {
        if (stale(generation, owner) || m_guard.userLeaving() || !m_room || !m_room->hasLocalParticipant())
            co_return;
        const auto settled = [this] {
            return m_room && m_room->state() == VoiceRoom::State::Connected && !state().rejoining;
        };
        const MicRepublishStep step = micRepublishStep(micPublishWanted(), !m_room->publishedMic(), settled());
        if (step == MicRepublishStep::none)
            co_return;
        if (step == MicRepublishStep::waitForSettle) {
            // The waited time adds up over the whole loop and is not reset by a failed attempt;
            // the delays between retries are not counted in it.
            if (waited >= ReconnectWatchdog::kGiveUpAfter)
                co_return;
            auto waiting = wait(std::chrono::seconds(1));
            co_await std::move(waiting);
            waited += std::chrono::seconds(1);
            continue;
        }
        const int attempt = attempts + 1;
        // This copy keeps the room alive while the publish is pending, even if teardownDeadRoom
        // drops m_room meanwhile.
        const std::shared_ptr<VoiceRoom> room = m_room;
        auto publishing = caught(room->setMicrophoneEnabled(true));
        const Caught<void> published = co_await std::move(publishing);
        if (stale(generation, owner))
            co_return;
        if (!published.error) {
            // The publish asks for an enabled microphone whatever the voice mode, so the current
            // mode's gate has to be applied again afterwards.
            m_mic->applyMicGateForCurrentMode();
            if (attempt > 1)
                qCInfo(lcVoice).noquote()
                    << QStringLiteral("[voice] mic republished after reconnect, attempt %1").arg(attempt);
            updateParticipants();
            co_return;
        }
        const QString text = async::describe(published.error);
        // settled() is read again here, after the publish, so a failure caused by another
        // connection drop is judged by the state it left. A result that is neither giveUp nor
        // retry goes straight back to the top, where the next step is chosen without a delay.
        const MicRepublishFailure failure = micRepublishFailure(isPublisherResetError(text), settled(), attempt);
        qCWarning(lcVoice).noquote() << QStringLiteral(
                                            "[voice] mic republish after reconnect failed, attempt %1, %2: %3")
                                            .arg(attempt)
                                            .arg(toString(failure), text);
        attempts = attempt;
        if (failure == MicRepublishFailure::giveUp) {
            showMicLost(generation);
            co_return;
        }
        if (failure == MicRepublishFailure::retry) {
            auto waiting = wait(micRepublishRetryDelay(attempt));
            co_await std::move(waiting);
        }
    }
}

// The session stays connected for listening. The microphone's own state and the session record are
// both switched off so that they agree, and the server is told unless the target is a call.
void VoiceEngine::showMicLost(int generation)
{
    if (!m_guard.isCurrent(generation))
        return;
    m_mic->state().micEnabled = false;
    apply([](VoiceSessionState &s) { s.micEnabled = false; });
    const VoiceSessionState &s = state();
    if (s.target && !s.target->isCall())
        m_services.sendVoiceStateUpdate({s.target->id, false, s.deafened, s.screenSharing, s.cameraEnabled, false});
    m_services.showSnack({QStringLiteral("voice_mic_unavailable_listening"), {}});
}

void VoiceEngine::onRoomDisconnected(DisconnectReason reason, int generation)
{
    qCInfo(lcVoice).noquote() << "[VOICE] room disconnected reason=" + toString(reason);
    // While the rejoin loop runs, a disconnect belongs to one of its own attempts; acting on it
    // here would compete with the loop's next round.
    if (!m_guard.isCurrent(generation) || m_guard.userLeaving() || m_guard.rejoining())
        return;
    switch (disconnectEffect(reason, state().connected || m_room)) {
    case DisconnectEffect::none:
        return;
    case DisconnectEffect::rejoin:
        if (m_target)
            async::detach(this, startAutoRejoin(m_target), "voice rejoin");
        return;
    case DisconnectEffect::movedAway:
        async::detach(this, disconnectSession(true), "voice moved away");
        m_services.showSnack({QStringLiteral("voice_moved_to_other_device"), {}});
        return;
    case DisconnectEffect::ended:
        async::detach(this, disconnectSession(false), "voice call ended");
        m_services.showSnack({reason == DisconnectReason::roomFlooded ? QStringLiteral("voice_room_flooded")
                                                                      : QStringLiteral("voice_call_ended"),
                              {}});
        return;
    }
}

// Clears what hung on the lost room but leaves the target and the rejoining flag alone, since the
// rejoin loop still needs them. It runs at the start of every round and copes with there being no
// room or ping timer.
void VoiceEngine::teardownDeadRoom()
{
    // m_room is emptied first so that anything called during the teardown already finds no room;
    // the local pointer keeps the object alive until it is disposed of below.
    const std::shared_ptr<VoiceRoom> room = std::exchange(m_room, nullptr);
    m_watchdog.cancel();
    m_playout->stop();
    m_routing->stopWatch();
    if (m_pingTimer)
        m_pingTimer->cancel();
    m_pingTimer.reset();
    m_socketStateSub.cancel();
    m_participantsSeen.clear();
    // The share went with the room; a rejoin does not bring it back.
    m_share->teardown();
    m_remote->attach(nullptr);
    m_stats->stop();
    (void)m_stats->take(std::nullopt, {}); // a torn-down share asks no survey
    apply([](VoiceSessionState &s) {
        s.connected = false;
        s.connecting = false;
        s.screenSharing = false;
        s.participants.clear();
    });
    if (room) {
        // Cut the signals before disposal so that closing the room cannot call back into the
        // engine.
        QObject::disconnect(room.get(), nullptr, this, nullptr);
        disposeRoom(*room);
    }
}

// Tries until it is connected, refused, superseded by another join or the user leaves; the loop
// itself sets no limit on rounds. The target is held by value, so it survives m_target being reset
// during a wait.
QCoro::Task<> VoiceEngine::startAutoRejoin(std::shared_ptr<VoiceTarget> target)
{
    if (m_guard.rejoining())
        co_return;
    async::OwnerGuard owner(this);
    m_guard.setRejoining(true);
    apply([](VoiceSessionState &s) { s.rejoining = true; });
    bool superseded = false;
    std::optional<QString> refused;
    for (int round = 0;; ++round) {
        if (!owner || m_guard.userLeaving())
            break;
        // Another join is under way and owns the session now. This is tested before the teardown,
        // which would otherwise take down that join's room.
        if (m_guard.joiningKey()) {
            superseded = true;
            break;
        }
        teardownDeadRoom();
        // Cleared before the join so that a refusal read after it cannot be left over from an
        // earlier round.
        m_rejoinRefusal.reset();
        auto joining = caught(connectToVoiceTarget(target, m_avatarUrl, true));
        co_await std::move(joining);
        if (!owner)
            co_return;
        if (m_guard.userLeaving() || state().connected)
            break;
        refused = std::exchange(m_rejoinRefusal, std::nullopt);
        if (refused)
            break;
        // Taken after the failed join, so a generation change made by the join itself does not
        // look like someone else's. A change during the delay means the session was taken over.
        const int generation = m_guard.generation();
        auto waiting = wait(rejoinDelay(round));
        co_await std::move(waiting);
        if (!owner)
            co_return;
        if (!m_guard.isCurrent(generation)) {
            superseded = true;
            break;
        }
    }
    if (!owner)
        co_return;
    m_guard.setRejoining(false);
    if (superseded) {
        // If the other join has connected or is still running, the state is its own and stays
        // untouched. Otherwise nobody holds the session, and the target is dropped.
        if (!state().connected && !m_guard.joiningKey()) {
            m_target.reset();
            apply([](VoiceSessionState &s) {
                s.rejoining = false;
                s.target.reset();
            });
        }
        co_return;
    }
    if (refused) {
        // No later round can mend this: the session ends here, with one message.
        m_target.reset();
        apply([](VoiceSessionState &s) {
            s.rejoining = false;
            s.target.reset();
        });
        m_services.showSnack({*refused, {}});
        notifySessionChanged();
        co_return;
    }
    // The user may leave while a join is finishing; a session that connected all the same is
    // closed here.
    if (m_guard.userLeaving() && state().connected) {
        auto leaving = disconnectSession(false);
        co_await std::move(leaving);
    } else if (!state().connected) {
        apply([](VoiceSessionState &s) { s.rejoining = false; });
    }
}

} // namespace voice
