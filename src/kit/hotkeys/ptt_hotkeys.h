#pragma once
// The program's side of the global hot keys: push-to-talk, mute and deafen keys that work while
// the window is not focused, watched by the native side of the "vebrin/ptt_hook" channel
// (ptt_hook_native.h). Key codes are HID usages (hid_usage.h). Everything runs on the UI thread.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "kit/hotkeys/ptt_hook_native.h"

class AppContext;

namespace hotkeys {

using KeyCallback = std::function<void()>;

// A key in force, as its last successful register left it.
struct HotkeyRegistration
{
    HotkeyAction action;
    quint32 keycode = 0;
    KeyCallback onDown; // the press callback of mute and deafen
    KeyCallback onUp;   // push-to-talk only
};

// The keys in force, their callbacks and the binding to one native side. The program has one, on
// its AppContext (globalHotkeys); a test makes its own over a fake native side.
class PttHotkeys
{
public:
    using NativeMaker = std::function<std::shared_ptr<PttHookNative>()>;

    // `native`: the side the keys go to; none: one that refuses every key (no global hook), until
    // setNative or setNativeMaker gives another.
    explicit PttHotkeys(std::shared_ptr<PttHookNative> native = nullptr);
    // Stops the native side calling in (the keys it watches stay with it).
    ~PttHotkeys();
    PttHotkeys(const PttHotkeys &) = delete;
    PttHotkeys &operator=(const PttHotkeys &) = delete;

    // Replaces the native side; a binding to the previous one is dropped with its callbacks' way in.
    void setNative(std::shared_ptr<PttHookNative> native);
    // The native side is made by `make` on first use (the program's: the platform's own hook, so a
    // start that never needs one never connects to the display).
    void setNativeMaker(NativeMaker make);

    // Unregisters every key first (to its end), then keeps the two callbacks and watches `keycode`
    // for push-to-talk. Register push-to-talk before mute and deafen: it removes them.
    QCoro::Task<> registerPttHotKey(quint32 keycode, KeyCallback onDown, KeyCallback onUp);
    // Keeps the callback and watches `keycode` for mute; its presses call `onMute`.
    QCoro::Task<> registerMuteHotKey(quint32 keycode, KeyCallback onMute);
    QCoro::Task<> registerDeafenHotKey(quint32 keycode, KeyCallback onDeafen);
    // Stops watching every key (a failure of the native side is ignored), drops the channel
    // binding and forgets all four callbacks.
    QCoro::Task<> unregisterPttHotKey();
    // Tells the native side which microphone track push-to-talk gates: `trackId` while `active`,
    // else none (""), with the input volume (0..1) and whether the mute cue sounds play.
    QCoro::Task<> setPttMicTrack(QString trackId, bool active, bool cue, double gain);

    // False where the desktop offers no global key hook (Wayland): registering then fails with
    // PttHookException "unavailable".
    bool globalHotKeysAvailable();

    // True when the environment variable VEBRIN_PTT_DEBUG exists (even empty); read once.
    bool pttDebugEnabled() const;
    // When enabled, one console line "[PTT hh:mm:ss.mmm] message" in local time.
    void pttLog(const QString &message) const;

    // In the order they must be registered again: push-to-talk, mute, deafen.
    std::vector<HotkeyRegistration> currentRegistrations() const;
    // Counts register and unregister calls, so a caller can tell whether anyone changed the keys
    // since it last looked.
    quint64 registrationGeneration() const;

    struct State;

private:
    // Shared with the calls in progress, so one that is resumed late finds its state whole.
    std::shared_ptr<State> m_state;
};

// The program's hot keys: one per AppContext, made on first use and gone with it.
PttHotkeys &globalHotkeys(AppContext &app);

// The platform's key hook (PttHookNative::createForPlatform) whose push-to-talk key opens the
// microphone through the gate of `app`'s media plug-in and plays the cue sounds on `app`'s sounds.
PttHotkeys::NativeMaker platformHookMaker(AppContext &app);

} // namespace hotkeys
