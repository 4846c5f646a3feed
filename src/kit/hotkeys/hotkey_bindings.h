#pragma once
// The stored key bindings of push-to-talk, mute and deafen: device settings kept as decimal text
// under "setting." in the preferences ("setting.voice_ptt_key_id", ...). Each binding has the
// logical key id (the in-window handling compares it with key events) and the physical key code,
// a HID usage (the global hook watches it).
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "kit/hotkeys/ptt_hotkeys.h"

class Preferences;

namespace hotkeys {

struct StoredHotkey
{
    std::optional<qint64> keyId;
    std::optional<qint64> physicalKeyCode;
    bool isEmpty() const { return !keyId && !physicalKeyCode; }
};

// "voice_ptt_key_id", "voice_mute_key_id", "voice_deafen_key_id".
QString keyIdSetting(HotkeyAction action);
// "voice_ptt_physical_key_code", "voice_mute_physical_key_code", "voice_deafen_physical_key_code".
QString physicalKeyCodeSetting(HotkeyAction action);

// The binding kept in `prefs`. A setting that is missing, empty or not a decimal integer reads as
// none.
StoredHotkey storedHotkey(const Preferences &prefs, HotkeyAction action);
// Stores both values; a `physicalKeyCode` of 0 (key without a known usage) removes the stored code,
// so the key bound before it is not watched for the new one. False when a write failed.
bool storeHotkey(Preferences &prefs, HotkeyAction action, qint64 keyId, quint32 physicalKeyCode);
// Removes the key id, then the physical code; true only when both went.
bool clearHotkey(Preferences &prefs, HotkeyAction action);

// Lifts every global key while the user picks a new one and puts them back afterwards.
class HotkeyPause
{
public:
    // Notes the keys in force in `keys` and starts unregistering them (not awaited). `keys`
    // outlives the pause.
    static HotkeyPause begin(PttHotkeys &keys);

    // Waits for that unregister, then registers again every key that was in force, push-to-talk
    // first, each with its code stored in `prefs` (the one just picked, when the picker stored it)
    // or, when nothing is stored for it, the code it had. Does nothing when someone registered or
    // unregistered keys in the meantime: their newer choice stands. Never throws. `prefs` outlives
    // the wait.
    static QCoro::Task<> restore(const Preferences &prefs, HotkeyPause pause);

    HotkeyPause(HotkeyPause &&) = default;
    HotkeyPause &operator=(HotkeyPause &&) = default;

private:
    explicit HotkeyPause(PttHotkeys &keys) : m_keys(&keys) {}

    PttHotkeys *m_keys;
    std::vector<HotkeyRegistration> m_saved;
    QCoro::Task<> m_unregister;
    quint64 m_generation = 0;
};

} // namespace hotkeys
