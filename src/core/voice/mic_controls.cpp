/*
 * Decides whether the user's microphone is on, from the mute and deafen buttons, the push-to-talk
 * key and the server's mute and deafen, and carries that decision to the room. The handlers first
 * change the shared state, then refresh the host, announce and save the result, and leave the
 * room's microphone to a queue that holds one wish. A single coroutine works that queue off, so
 * room switches do not overlap and the newest wish wins. In push-to-talk the room microphone stays
 * on while the key may be used, and a gate on the track keeps it silent. Coroutines check their
 * owner guard after a wait before they touch members again.
 */
#include "core/voice/mic_controls.h"

#include <QtGlobal>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <exception>

#include "core/base/async.h"
#include "core/base/log.h"

namespace voice {
namespace {

const char *what(const std::exception &e)
{
    return e.what();
}

} // namespace

MicControls::MicControls(MicHost &host, QObject *parent) : QObject(parent), m_host(host) {}

void MicControls::toggleMic()
{
    MicState &s = m_state;
    if (!m_host.hasRoom() || !m_host.hasLocalParticipant() || (s.serverDeafened && s.deafened))
        return;
    if (s.pushToTalk && s.deafened) {
        // The button undeafens; the key opens the microphone again.
        s.deafened = false;
        // These flags must be set before pttRoomMic and updatePttGate, which read them: with both
        // cleared, the room microphone is wanted on and the gate gets its track, provided the user
        // may speak and is not server muted.
        s.pttMuted = false;
        s.micEnabled = false;
        pttRoomMic();
        m_host.applyDeafenedToRemote();
        m_host.applyVolumesToRemote();
        updatePttGate();
        m_host.refresh();
        m_host.play(SoundType::soundUndeafen);
        m_host.sendStateUpdate(true, false);
        m_host.saveDeafened(false);
        return;
    }
    if (!s.pushToTalk) {
        // Only turning on needs permission; turning off passes. While deafened the microphone is
        // off, so a server-muted user cannot undeafen with this button either.
        if (!s.micEnabled && (!m_host.maySpeak() || s.serverMuted))
            return;
        if (s.deafened) {
            s.deafened = false;
            // Unlike toggleDeafen, this ignores the state before deafening: a microphone that was
            // off when the user deafened comes on here, because its own button was pressed.
            s.micEnabled = true;
            m_host.refresh();
            m_host.play(SoundType::soundUndeafen);
            wantMic(true);
            m_host.applyDeafenedToRemote();
            m_host.applyVolumesToRemote();
            m_host.sendStateUpdate(s.micEnabled, false);
            m_host.saveDeafened(false);
            m_host.saveMicEnabled(true);
            return;
        }
        // The new state shows before the room has answered; runMicChanges turns it back if the
        // switch fails.
        s.micEnabled = !s.micEnabled;
        m_host.refresh();
        m_host.play(s.micEnabled ? SoundType::micUnmuted : SoundType::micMuted);
        wantMic(s.micEnabled);
        m_host.sendStateUpdate(s.micEnabled, false);
        m_host.saveMicEnabled(s.micEnabled);
        return;
    }
    // Push-to-talk mode: the button mutes the key.
    s.pttMuted = !s.pttMuted;
    m_host.play(s.pttMuted ? SoundType::micMuted : SoundType::micUnmuted);
    if (s.pttMuted) {
        // Muting while the key is held ends the transmission at once, and the later release then
        // finds nothing active and returns.
        s.pttActive = false;
        s.micEnabled = false;
    }
    pttRoomMic();
    updatePttGate();
    m_host.refresh();
    m_host.sendStateUpdate(!s.pttMuted, false);
}

void MicControls::toggleDeafen()
{
    MicState &s = m_state;
    if (!m_host.hasRoom() || (s.serverDeafened && s.deafened))
        return;
    s.deafened = !s.deafened;
    if (s.deafened)
        deafenMic();
    else
        undeafenMic();
    updatePttGate();
    m_host.refresh();
    m_host.play(s.deafened ? SoundType::soundDeafen : SoundType::soundUndeafen);
    m_host.applyDeafenedToRemote();
    if (!s.deafened)
        m_host.applyVolumesToRemote();
    if (s.pushToTalk)
        pttRoomMic();
    else if (m_host.hasLocalParticipant())
        wantMic(s.micEnabled);
    m_host.sendStateUpdate(s.reportedMic(), false);
    m_host.saveDeafened(s.deafened);
    // Saved only on undeafening. While deafened the microphone is forced off, and saving that
    // would overwrite the user's own choice.
    if (!s.deafened)
        m_host.saveMicEnabled(s.micEnabled);
}

// Must run only on the change from hearing to deafened. A second run would remember the forced-off
// state, and undeafening could no longer bring the microphone back.
void MicControls::deafenMic()
{
    MicState &s = m_state;
    s.micBeforeDeafen = s.micEnabled;
    s.pttMutedBeforeDeafen = s.pttMuted;
    s.micEnabled = false;
    if (s.pushToTalk) {
        s.pttMuted = true;
        s.pttActive = false;
    }
}

void MicControls::undeafenMic()
{
    MicState &s = m_state;
    // The microphone comes back as it was, but never open for someone who may not speak now.
    const bool mayOpen = m_host.maySpeak() && !s.serverMuted;
    // In push-to-talk this flag follows the key, so it stays off until the next press. Otherwise a
    // microphone that was on returns only with permission: on before, but server muted meanwhile,
    // gives off.
    s.micEnabled = !s.pushToTalk && s.micBeforeDeafen && mayOpen;
    if (s.pushToTalk)
        s.pttMuted = s.pttMutedBeforeDeafen;
}

// Marks the key as held and announces it. The room microphone is not switched here, since
// pttRoomMic already keeps it on; a repeated press while active is ignored.
void MicControls::activatePtt()
{
    MicState &s = m_state;
    if (!s.pushToTalk || !m_host.connected() || s.deafened || !m_host.maySpeak() || s.serverMuted || s.pttMuted ||
        !m_host.hasRoom() || !m_host.hasLocalParticipant() || s.pttActive)
        return;
    if (qEnvironmentVariableIsSet("VEBRIN_PTT_DEBUG"))
        qCInfo(lcVoice).noquote() << "activatePtt begin";
    s.pttActive = true;
    s.micEnabled = true;
    m_host.refresh();
    m_host.sendStateUpdate(!s.pttMuted, true);
}

void MicControls::deactivatePtt()
{
    MicState &s = m_state;
    // If a mute or deafen already cleared the active flag while the key was down, the release
    // sends no second update.
    if (!s.pushToTalk || !m_host.connected() || !s.pttActive || !m_host.hasRoom() || !m_host.hasLocalParticipant())
        return;
    s.pttActive = false;
    s.micEnabled = false;
    m_host.refresh();
    m_host.sendStateUpdate(!s.pttMuted, false);
}

QCoro::Task<> MicControls::setPttEnabled(bool enabled)
{
    async::OwnerGuard guard(this);
    MicState &s = m_state;
    s.pushToTalk = enabled;
    // Enabling while deafened starts with the key muted, and the remembered value below is false,
    // so undeafening makes the key usable.
    s.pttMuted = enabled ? s.deafened : false;
    s.pttMutedBeforeDeafen = false;
    m_host.refresh();
    m_host.pttHotkeySync();
    auto save = m_host.savePushToTalk(enabled);
    co_await std::move(save);
    if (!guard || !m_host.hasRoom() || !m_host.hasLocalParticipant())
        co_return;
    if (enabled) {
        auto saved = m_host.savedMicEnabled();
        const bool before = co_await std::move(saved);
        if (!guard)
            co_return;
        // Kept so that leaving push-to-talk restores the earlier microphone state; when it is
        // empty, the disabling branch reads the saved setting instead.
        s.micBeforePtt = before;
        s.pttActive = false;
        s.micEnabled = false;
        auto off = switchMicNow(false);
        co_await std::move(off);
        if (!guard)
            co_return;
        // The microphone stays published and unmuted: the gate keeps it silent.
        if (!s.deafened) {
            auto on = switchMicNow(true);
            co_await std::move(on);
            if (!guard)
                co_return;
        }
    } else {
        s.pttActive = false;
        bool mic = false;
        if (s.micBeforePtt) {
            mic = *s.micBeforePtt;
        } else {
            auto saved = m_host.savedMicEnabled();
            mic = co_await std::move(saved);
            if (!guard)
                co_return;
        }
        s.micEnabled = mic;
        s.micBeforePtt.reset();
        if (s.deafened) {
            // While deafened, the restored state is parked for undeafenMic instead of opening the
            // microphone now.
            s.micBeforeDeafen = s.micEnabled;
            s.micEnabled = false;
        }
        auto off = switchMicNow(false);
        co_await std::move(off);
        if (!guard)
            co_return;
        if (s.micEnabled) {
            auto on = switchMicNow(true);
            co_await std::move(on);
            if (!guard)
                co_return;
        }
    }
    applyMicGateForCurrentMode();
    m_host.sendStateUpdate(enabled ? !s.pttMuted : s.micEnabled, false);
    // While deafened the live flag is false, so the parked value is saved and the user's choice
    // survives.
    if (!enabled)
        m_host.saveMicEnabled(s.deafened ? s.micBeforeDeafen : s.micEnabled);
}

QCoro::Task<> MicControls::setMuteSoundsEnabled(bool enabled)
{
    m_state.muteSoundsEnabled = enabled;
    m_host.refresh();
    updatePttGate();
    auto save = m_host.saveMuteSounds(enabled);
    // No owner guard is needed, as nothing touches the object after this wait.
    co_await std::move(save);
}

QCoro::Task<> MicControls::setInputVolume(double volume)
{
    async::OwnerGuard guard(this);
    // Out-of-range input is limited, so 1.4 is kept and saved as 1.0.
    m_state.inputVolume = std::clamp(volume, 0.0, 1.0);
    m_host.refresh();
    auto save = m_host.saveInputVolume(m_state.inputVolume);
    co_await std::move(save);
    if (!guard)
        co_return;
    applyInputVolume();
    updatePttGate();
}

void MicControls::setMicMutedForMonitoring(bool muted)
{
    MicState &s = m_state;
    if (!m_host.hasLocalParticipant())
        return;
    if (muted) {
        // A repeated mute must not replace the remembered state: on, mute, mute would otherwise
        // store off and the microphone would stay off afterwards.
        if (s.micBeforeMonitoring)
            return;
        s.micBeforeMonitoring = s.micEnabled;
        if (s.micEnabled) {
            s.micEnabled = false;
            wantMic(false);
            m_host.refresh();
        }
        return;
    }
    const std::optional<bool> before = s.micBeforeMonitoring;
    s.micBeforeMonitoring.reset();
    if (before.value_or(false) && !s.micEnabled) {
        s.micEnabled = true;
        wantMic(true);
        m_host.refresh();
    }
}

// Lifting the mute does not reopen the microphone in open-mic mode; the user does that. In
// push-to-talk, pttRoomMic asks for it again if the other conditions allow.
void MicControls::setServerMuted(bool muted)
{
    MicState &s = m_state;
    s.serverMuted = muted;
    if (muted) {
        s.pttActive = false;
        if (s.micEnabled) {
            s.micEnabled = false;
            if (m_host.hasLocalParticipant() && !s.pushToTalk)
                wantMic(false);
        }
    }
    pttRoomMic();
    updatePttGate();
    m_host.refresh();
}

// Lifting this leaves the user deafened; it only unlocks the buttons, which refuse while both
// flags are set.
void MicControls::setServerDeafened(bool deafened)
{
    MicState &s = m_state;
    s.serverDeafened = deafened;
    if (deafened) {
        if (!s.deafened) {
            s.deafened = true;
            deafenMic();
        }
        s.micEnabled = false;
        if (m_host.hasLocalParticipant())
            wantMic(false);
        m_host.applyDeafenedToRemote();
    }
    updatePttGate();
    m_host.refresh();
}

void MicControls::sessionLeft()
{
    m_state.deafened = false;
    m_state.pttActive = false;
    m_state.serverMuted = false;
    m_state.serverDeafened = false;
    // Dropping the wish stops a running loop from going on to another switch, and forgetting the
    // room's state makes the first switch in the next room run.
    m_wish.reset();
    m_roomMic.reset();
    m_gateClosedOtherwise = false;
    m_host.setPttTrack(QString(), m_state.inputVolume, m_state.muteSoundsEnabled);
}

void MicControls::applyMicGateForCurrentMode()
{
    ++m_state.micGateSerial;
    if (m_state.pushToTalk) {
        // The track is shut and its gain zeroed before updatePttGate hands it to the gate, so
        // entering push-to-talk starts silent.
        setMicTrackEnabled(false);
        setMicGain(0.0);
    } else {
        setMicTrackEnabled(true);
        applyInputVolume();
    }
    updatePttGate();
}

void MicControls::micRestarted()
{
    applyInputVolume();
    if (m_state.pushToTalk) {
        setMicTrackEnabled(false);
        updatePttGate();
    }
}

void MicControls::pttRoomMic()
{
    const MicState &s = m_state;
    if (!s.pushToTalk || !m_host.hasLocalParticipant())
        return;
    // The key only opens what the room sends: the microphone stays on in the room whenever the
    // key may be used, the gate keeping it silent in between.
    wantMic(!s.deafened && !s.pttMuted && !s.serverMuted && m_host.maySpeak());
}

// An empty id means no track is gated. The call is made even then, so volume and sound settings
// still reach the host.
void MicControls::updatePttGate()
{
    const MicState &s = m_state;
    const QString track = m_host.micTrackId();
    QString gated;
    if (!track.isEmpty() && s.pushToTalk && m_host.connected()) {
        const bool mayOpen = m_host.maySpeak() && !s.serverMuted && !s.deafened && !s.pttMuted;
        if (mayOpen)
            gated = track;
    }
    m_host.setPttTrack(gated, s.inputVolume, s.muteSoundsEnabled);
}

void MicControls::setMicGain(double gain)
{
    if (m_host.micTrackId().isEmpty())
        return;
    // Stored before the call, so it holds the last requested gain even if the host throws; without
    // a track nothing is stored.
    m_state.micGain = gain;
    try {
        m_host.setMicTrackVolume(gain);
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[VOICE] mic setVolume ignored:" << what(e);
    }
}

void MicControls::setMicTrackEnabled(bool enabled)
{
    if (m_host.micTrackId().isEmpty())
        return;
    try {
        m_host.setMicTrackEnabled(enabled);
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "mediaStreamTrack.enabled set failed:" << what(e);
    }
}

void MicControls::wantMic(bool enabled)
{
    // A newer wish overwrites a waiting one. If on, off, on arrive while the first on is running,
    // only the last on remains, and it is skipped once the room is known to be on.
    m_wish = enabled;
    if (!m_switching)
        async::detach(this, runMicChanges(), "voice microphone change");
}

QCoro::Task<> MicControls::runMicChanges()
{
    async::OwnerGuard guard(this);
    m_switching = true;
    while (m_wish) {
        const bool want = *m_wish;
        m_wish.reset();
        // An empty room state equals neither value, so after a reset the switch runs whichever way
        // is asked.
        if (m_roomMic == want)
            continue;
        auto run = switchMic(want);
        const bool done = co_await std::move(run);
        if (!guard)
            co_return;
        if (done || m_wish)
            continue; // a newer wish goes on from whatever the room did
        // A refused mute still counts as done if the track itself can be silenced: the microphone
        // stays shown as off and no error appears.
        if (!want && closeGateOtherwise())
            continue;
        // The room kept the microphone as it was: show that.
        if (!m_state.pushToTalk)
            m_state.micEnabled = !want;
        m_host.refresh();
        m_host.showError(QStringLiteral("voice_mic_change_failed"));
    }
    m_switching = false;
    Q_EMIT switchesSettled();
}

QCoro::Task<bool> MicControls::switchMic(bool enabled)
{
    async::OwnerGuard guard(this);
    // With nothing published yet and the room reconnecting, publishing is left to the host. The
    // room state stays unrecorded, so a later wish is not skipped as already met.
    if (enabled && !m_host.roomSettled() && !m_host.hasMicPublication()) {
        qCInfo(lcVoice).noquote() << "[voice] mic publish waits for LiveKit to reconnect";
        m_host.publishMicAfterReconnect();
        co_return true;
    }
    try {
        auto call = m_host.setMicrophoneEnabled(enabled);
        co_await std::move(call);
    } catch (const std::exception &e) {
        if (guard)
            qCWarning(lcVoice).noquote() << "[VOICE] mic change failed:" << what(e);
        co_return false;
    }
    if (!guard)
        co_return true;
    m_roomMic = enabled;
    if (enabled && m_gateClosedOtherwise) {
        // The gate was shut around a refused mute: open it again as the mode wants it.
        m_gateClosedOtherwise = false;
        applyMicGateForCurrentMode();
    }
    co_return true;
}

// Silences the local track when the room refuses to mute. Returns false without a track or when
// the host throws, and the caller then shows the error.
bool MicControls::closeGateOtherwise()
{
    if (m_host.micTrackId().isEmpty())
        return false;
    try {
        m_host.setMicTrackEnabled(false);
        m_host.setMicTrackVolume(0.0);
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[VOICE] mic gate close failed:" << what(e);
        return false;
    }
    m_state.micGain = 0.0;
    m_gateClosedOtherwise = true;
    m_roomMic.reset(); // the room still sends: the next switch must run whatever it asks

    return true;
}

// Waits until the queue is idle, not for this wish alone: a newer wish may replace it, and a
// failed switch is not reported to the caller.
QCoro::Task<> MicControls::switchMicNow(bool enabled)
{
    async::OwnerGuard guard(this);
    wantMic(enabled);
    while (guard && m_switching)
        co_await qCoro(this, &MicControls::switchesSettled);
}

} // namespace voice
