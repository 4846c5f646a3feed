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

    // X11 when the program runs on an X display that has XInput2; otherwise unavailable.
    static std::shared_ptr<PttHookNative> createForPlatform();
};

// The part every back end shares: the table of watched keys, the push-to-talk track, and the
// turning of raw presses and releases into channel calls. A key press while that key is already
// down (auto-repeat, a second device) is not passed on, so a held mute key toggles once. Keys that
// nobody watches are neither kept nor passed on.
class WatchedKeysHook : public PttHookNative
{
public:
    QCoro::Task<> invokeMethod(QString method, Json arguments) override;
    void setIncoming(IncomingCall handler) override { m_incoming = std::move(handler); }
    bool isAvailable() const override { return true; }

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

    IncomingCall m_incoming;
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
