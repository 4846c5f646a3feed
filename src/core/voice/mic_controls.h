#pragma once
// The user's own sending and hearing switches in a voice session: the microphone, deafen,
// push-to-talk mode and its key, the input volume and gate, the cue switch, the microphone test's
// pause, and what a moderator's server mute and server deafen do to them. The session composes
// one and gives it a MicHost: the room, the media calls, the view, the sounds, the reports to the
// channel and the saved settings. Every operation changes the fields first, refreshes the view,
// plays its sound, then reports and saves.
//
// The room's microphone switches run one at a time, always toward the latest wish: presses that
// come while one runs only replace the wish. A mute the room refuses closes the microphone another
// way (track off, gain 0); when that fails too, or an unmute is refused, the switch shows the
// microphone's real state and the user is told.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/home/link_rules.h"
#include "core/sound/sound_types.h"

namespace voice {

// The fields of the session these switches own.
struct MicState
{
    bool micEnabled = true;        // meant to be on; in push-to-talk mode it follows the key
    bool deafened = false;         // hear nothing, send nothing
    bool pushToTalk = false;
    bool pttActive = false;        // the key is held
    bool pttMuted = false;         // push-to-talk mode's mute: the key does nothing
    bool micBeforeDeafen = true;
    bool pttMutedBeforeDeafen = false;
    std::optional<bool> micBeforePtt;        // the saved microphone while push-to-talk is on
    std::optional<bool> micBeforeMonitoring; // while the settings' microphone test holds it
    bool serverMuted = false;
    bool serverDeafened = false;
    bool muteSoundsEnabled = true; // the key's cue sounds
    double inputVolume = 1.0;      // 0..1, the microphone's gain while open
    double micGain = 0.0;          // the gain last applied
    int micGateSerial = 0;         // applications of the gate

    // What the channel is told about the microphone.
    bool reportedMic() const { return pushToTalk ? !pttMuted : micEnabled; }
};

// What the switches act on. Calls that can fail throw; the controls log and go on.
class MicHost
{
public:
    virtual ~MicHost() = default;

    virtual bool hasRoom() const = 0;
    virtual bool hasLocalParticipant() const = 0;
    virtual bool connected() const = 0;
    // The channel's bits hold administrator or speak.
    virtual bool maySpeak() const = 0;
    // False while the room reconnects.
    virtual bool roomSettled() const = 0;
    virtual bool hasMicPublication() const = 0;

    // The room's local microphone switch.
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled) = 0;
    // Publishes the microphone once the room has reconnected.
    virtual void publishMicAfterReconnect() = 0;
    // The microphone's media track id; empty without one.
    virtual QString micTrackId() const = 0;
    virtual void setMicTrackEnabled(bool enabled) = 0;
    virtual void setMicTrackVolume(double gain) = 0;
    // Tells the push-to-talk hook which track its key opens ("" for none).
    virtual void setPttTrack(const QString &trackId, double gain, bool cue) = 0;
    virtual void applyDeafenedToRemote() = 0;
    virtual void applyVolumesToRemote() = 0;

    virtual void refresh() = 0;
    virtual void play(SoundType sound) = 0;
    // "voice_state_update" with these two values (the session adds the rest; channels only).
    virtual void sendStateUpdate(bool micEnabled, bool pttActive) = 0;
    // A translation key, shown for 4 s.
    virtual void showError(const QString &key) = 0;
    // Registers or releases the global keys after a mode switch.
    virtual void pttHotkeySync() = 0;

    // Saved settings: the switches write without waiting (a failure is the host's to log).
    virtual void saveMicEnabled(bool on) = 0;
    virtual void saveDeafened(bool on) = 0;
    virtual QCoro::Task<> savePushToTalk(bool on) = 0;
    virtual QCoro::Task<> saveMuteSounds(bool on) = 0;
    virtual QCoro::Task<> saveInputVolume(double volume) = 0;
    virtual QCoro::Task<bool> savedMicEnabled() = 0;
};

// Also the push-to-talk the home window's key handling drives (home::PushToTalk).
class MicControls : public QObject, public home::PushToTalk
{
    Q_OBJECT
public:
    // `host` outlives the controls.
    explicit MicControls(MicHost &host, QObject *parent = nullptr);

    bool pttMode() const override { return m_state.pushToTalk; }
    void activate() override { activatePtt(); }
    void deactivate() override { deactivatePtt(); }

    MicState &state() { return m_state; }
    const MicState &state() const { return m_state; }

    void toggleMic();
    void toggleDeafen();
    void activatePtt();
    void deactivatePtt();
    QCoro::Task<> setPttEnabled(bool enabled);
    QCoro::Task<> setMuteSoundsEnabled(bool enabled);
    QCoro::Task<> setInputVolume(double volume);
    void setMicMutedForMonitoring(bool muted);

    // A moderator's switches, as the voice socket reports them.
    void setServerMuted(bool muted);
    void setServerDeafened(bool deafened);
    // The session ended: not deafened, the key up, no track for the hook.
    void sessionLeft();

    // Track off and gain 0 in push-to-talk mode, else track on and the input volume.
    void applyMicGateForCurrentMode();
    void updatePttGate();
    void applyInputVolume() { setMicGain(m_state.inputVolume); }
    // The microphone track was restarted on another device: its gain again, and in push-to-talk
    // mode shut until the key is held.
    void micRestarted();

    // True while a microphone switch of the room runs.
    bool switching() const { return m_switching; }

Q_SIGNALS:
    // The room's switches ran out of wishes.
    void switchesSettled();

private:
    void deafenMic();
    void undeafenMic();
    void setMicGain(double gain);
    // In push-to-talk mode: the room's microphone on exactly while the key may be used.
    void pttRoomMic();
    void setMicTrackEnabled(bool enabled);
    // The microphone switch in the background, toward the latest wish.
    void wantMic(bool enabled);
    QCoro::Task<> runMicChanges();
    // One switch; false when it was refused.
    QCoro::Task<bool> switchMic(bool enabled);
    // Closes the microphone without the room: track off, gain 0. False when that fails.
    bool closeGateOtherwise();
    // A switch of the mode change: joins the queue of switches and waits until it ran dry.
    QCoro::Task<> switchMicNow(bool enabled);

    MicHost &m_host;
    MicState m_state;
    std::optional<bool> m_wish;
    std::optional<bool> m_roomMic; // what the room's last completed switch left
    bool m_switching = false;
    bool m_gateClosedOtherwise = false;
};

} // namespace voice
