/*
 * Reads and writes the two numbers of each key binding as preferences text, and carries the global
 * keys over a pause. During a pause the keys in force are copied out of PttHotkeys before they are
 * unregistered; restore later joins those copies, which hold the callbacks, with the codes then in
 * the preferences. The registration generation links the two halves: if it has moved, restore
 * leaves the keys alone.
 */
#include "kit/hotkeys/hotkey_bindings.h"

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/preferences.h"

namespace hotkeys {
namespace {

// Device settings live in the preferences under this prefix.
constexpr char kSettingPrefix[] = "setting.";

QString preferenceKey(const QString &setting)
{
    return QLatin1String(kSettingPrefix) + setting;
}

// Spaces around the number are accepted, but only base 10 is: "458756" reads as the A key's
// 0x00070004, while "0x70004" reads as none.
std::optional<qint64> readInteger(const Preferences &prefs, const QString &setting)
{
    const std::optional<QString> text = prefs.string(preferenceKey(setting));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool writeInteger(Preferences &prefs, const QString &setting, qint64 value)
{
    return prefs.setValue(preferenceKey(setting), Json(QString::number(value)));
}

// A setting that is already absent counts as removed, so clearing twice still succeeds.
bool removeSetting(Preferences &prefs, const QString &setting)
{
    const QString key = preferenceKey(setting);
    return !prefs.contains(key) || prefs.remove(key);
}

} // namespace

QString keyIdSetting(HotkeyAction action)
{
    return QStringLiteral("voice_%1_key_id").arg(actionName(action));
}

QString physicalKeyCodeSetting(HotkeyAction action)
{
    return QStringLiteral("voice_%1_physical_key_code").arg(actionName(action));
}

StoredHotkey storedHotkey(const Preferences &prefs, HotkeyAction action)
{
    return StoredHotkey{readInteger(prefs, keyIdSetting(action)), readInteger(prefs, physicalKeyCodeSetting(action))};
}

bool storeHotkey(Preferences &prefs, HotkeyAction action, qint64 keyId, quint32 physicalKeyCode)
{
    // Both writes run before the results are joined; a failed first write does not skip the
    // second.
    const bool idStored = writeInteger(prefs, keyIdSetting(action), keyId);
    const bool codeStored = physicalKeyCode != 0 ? writeInteger(prefs, physicalKeyCodeSetting(action), physicalKeyCode)
                                                 : removeSetting(prefs, physicalKeyCodeSetting(action));
    return idStored && codeStored;
}

bool clearHotkey(Preferences &prefs, HotkeyAction action)
{
    const bool idRemoved = removeSetting(prefs, keyIdSetting(action));
    const bool codeRemoved = removeSetting(prefs, physicalKeyCodeSetting(action));
    return idRemoved && codeRemoved;
}

HotkeyPause HotkeyPause::begin(PttHotkeys &keys)
{
    HotkeyPause pause(keys);
    // The copy must come before the unregister call, which clears the registered keys and their
    // callbacks.
    pause.m_saved = keys.currentRegistrations();
    pause.m_unregister = keys.unregisterPttHotKey();
    // Read after the unregister has begun, since that call raises the generation itself. QCoro
    // tasks start running at once, so its own step is already counted here.
    pause.m_generation = keys.registrationGeneration();
    return pause;
}

QCoro::Task<> HotkeyPause::restore(const Preferences &prefs, HotkeyPause pause)
{
    try {
        co_await std::move(pause.m_unregister);
    } catch (...) {
        // Nothing to undo: the saved keys are registered again below.
        qCWarning(lcHotkeys).noquote() << "[PTT] unregister before restore failed:"
                                       << async::describe(std::current_exception());
    }
    PttHotkeys &keys = *pause.m_keys;
    // Checked after the wait, so that a registration made during it is noticed too. It must also
    // precede the loop, whose own registrations raise the generation.
    if (keys.registrationGeneration() != pause.m_generation || pause.m_saved.empty())
        co_return;
    // The saved order matters: registering push-to-talk first unregisters everything, so a mute or
    // deafen key restored before it would be lost again.
    for (HotkeyRegistration &saved : pause.m_saved) {
        const StoredHotkey stored = storedHotkey(prefs, saved.action);
        if (!stored.isEmpty() && (!stored.physicalKeyCode || *stored.physicalKeyCode <= 0))
            continue; // the binding now has no physical key: nothing to watch
        // A stored binding wins over the saved code; the saved one serves only when neither value
        // is stored.
        const quint32 keycode = stored.isEmpty() ? saved.keycode : quint32(*stored.physicalKeyCode);
        try {
            QCoro::Task<> call = saved.action == HotkeyAction::ptt
                                     ? keys.registerPttHotKey(keycode, std::move(saved.onDown), std::move(saved.onUp))
                                 : saved.action == HotkeyAction::mute
                                     ? keys.registerMuteHotKey(keycode, std::move(saved.onDown))
                                     : keys.registerDeafenHotKey(keycode, std::move(saved.onDown));
            // Awaited inside the try, so one key's failure is logged and the loop goes on to the
            // next.
            co_await std::move(call);
        } catch (const std::exception &e) {
            qCWarning(lcHotkeys).noquote()
                << "[PTT] could not register the" << actionName(saved.action) << "key again:" << e.what();
        }
    }
}

} // namespace hotkeys
