#pragma once
// The native side of the "vebrin/ptt_hook" channel: the part that watches keys system-wide.
//
// The program calls it with "register" {"action", "keycode"}, "unregister" and "setPttTrack"
// {"trackId", "gain", "cue"}; it calls the program back with "keyEvent", "muteEvent" and
// "deafenEvent" {"down": bool}. Everything runs on the UI thread: a back end that reads input
// elsewhere hands its events to the UI thread before calling back.
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/base/json.h"

namespace media {
class MicGate;
}

namespace hotkeys {

inline constexpr char kPttHookChannel[] = "vebrin/ptt_hook";

// Codes of PttHookException.
inline constexpr char kErrorUnavailable[] = "unavailable"; // no global key hook on this desktop
inline constexpr char kErrorBadArguments[] = "bad_arguments";
inline constexpr char kErrorUnknownMethod[] = "unknown_method";

// A failed call on the channel, in either direction.
class PttHookException : public std::runtime_error
{
public:
    PttHookException(QString code, const QString &message);
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The three actions a key can be watched for.
enum class HotkeyAction { ptt, mute, deafen };
QString actionName(HotkeyAction action);
std::optional<HotkeyAction> actionFromName(const QString &name);

// What "setPttTrack" last said.
struct PttTrack
{
    QString trackId;
    double gain = 1.0;
    bool cue = false;
};

// Where the push-to-talk key acts by itself: the gate of the microphone track (asked for at each
// press, since the media engine may come later or go), and the cue sound of a press (true) and a
// release (false).
struct PttGate
{
    std::function<media::MicGate *()> gate;
    std::function<void(bool down)> cue;
};

class PttHookNative
{
public:
    // Receives the native side's calls; throws PttHookException when a call is refused.
    using IncomingCall = std::function<void(const QString &method, const Json &arguments)>;

    virtual ~PttHookNative() = default;

    // A call from the program. Fails with PttHookException (the failure reaches the caller).
    virtual QCoro::Task<> invokeMethod(QString method, Json arguments) = 0;
    // Where the native side's calls go; an empty function stops them. One receiver at a time.
    virtual void setIncoming(IncomingCall handler) = 0;
    // False where no global hook can exist (Wayland, no X display).
    virtual bool isAvailable() const = 0;
    // What the key opens while it is held; a side without a key of its own ignores it.
    virtual void setGate(PttGate gate) { Q_UNUSED(gate); }

    // X11 when the program runs on an X display that has XInput2; otherwise unavailable.
    static std::shared_ptr<PttHookNative> createForPlatform();
};

// The part every back end shares: the table of watched keys, the push-to-talk track, and the
// turning of raw presses and releases into channel calls. A key press while that key is already
// down (auto-repeat, a second device) is not passed on, so a held mute key toggles once. Keys that
// nobody watches are neither kept nor passed on. While the push-to-talk key is held the track that
// "setPttTrack" named is open through the gate (with its cue sounds when "cue" is set); it shuts
// when the key comes up, the track changes or the keys are unregistered.
class WatchedKeysHook : public PttHookNative
{
public:
    QCoro::Task<> invokeMethod(QString method, Json arguments) override;
    void setIncoming(IncomingCall handler) override { m_incoming = std::move(handler); }
    bool isAvailable() const override { return true; }
    void setGate(PttGate gate) override { m_gate = std::move(gate); }

    // The key watched for each action (a HID usage).
    const std::map<HotkeyAction, quint32> &watched() const { return m_watched; }
    const PttTrack &pttTrack() const { return m_track; }

protected:
    // One physical key (or mouse button) went down or up.
    void deliverInput(quint32 usage, bool down);
    // The back end starts or stops reading input as keys are watched or no longer watched.
    virtual void watchingChanged(bool /*watching*/) {}

private:
    void registerKey(const Json &arguments);
    void unregisterAll();
    void setTrack(const Json &arguments);
    void callProgram(const char *method, bool down);
    // Opens the current track (when there is one) or shuts the one that is open.
    void setGateOpen(bool open);
    bool pttKeyDown() const;

    IncomingCall m_incoming;
    PttGate m_gate;
    QString m_openTrack; // the track the gate holds open
    std::map<HotkeyAction, quint32> m_watched;
    QSet<quint32> m_down;
    PttTrack m_track;
};

// The native side where the desktop gives no global hook: registering fails with "unavailable";
// unregistering and the push-to-talk track are accepted and do nothing.
class UnavailablePttHook final : public PttHookNative
{
public:
    QCoro::Task<> invokeMethod(QString method, Json arguments) override;
    void setIncoming(IncomingCall) override {}
    bool isAvailable() const override { return false; }
};

} // namespace hotkeys
