#include "app/hotkeys/hotkey_bindings.h"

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

std::optional<qint64> readInteger(const QString &setting)
{
    const std::optional<QString> text = Preferences::instance().string(preferenceKey(setting));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool writeInteger(const QString &setting, qint64 value)
{
    return Preferences::instance().setValue(preferenceKey(setting), Json(QString::number(value)));
}

bool removeSetting(const QString &setting)
{
    Preferences &prefs = Preferences::instance();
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

StoredHotkey storedHotkey(HotkeyAction action)
{
    return StoredHotkey{readInteger(keyIdSetting(action)), readInteger(physicalKeyCodeSetting(action))};
}

bool storeHotkey(HotkeyAction action, qint64 keyId, quint32 physicalKeyCode)
{
    const bool idStored = writeInteger(keyIdSetting(action), keyId);
    const bool codeStored = physicalKeyCode != 0 ? writeInteger(physicalKeyCodeSetting(action), physicalKeyCode)
                                                 : removeSetting(physicalKeyCodeSetting(action));
    return idStored && codeStored;
}

bool clearHotkey(HotkeyAction action)
{
    const bool idRemoved = removeSetting(keyIdSetting(action));
    const bool codeRemoved = removeSetting(physicalKeyCodeSetting(action));
    return idRemoved && codeRemoved;
}

HotkeyPause HotkeyPause::begin()
{
    HotkeyPause pause;
    pause.m_saved = currentRegistrations();
    pause.m_unregister = unregisterPttHotKey();
    pause.m_generation = registrationGeneration();
    return pause;
}

QCoro::Task<> HotkeyPause::restore(HotkeyPause pause)
{
    try {
        co_await std::move(pause.m_unregister);
    } catch (...) {
        // Nothing to undo: the saved keys are registered again below.
        qCWarning(lcHotkeys).noquote() << "[PTT] unregister before restore failed:"
                                       << async::describe(std::current_exception());
    }
    if (registrationGeneration() != pause.m_generation || pause.m_saved.empty())
        co_return;
    for (HotkeyRegistration &saved : pause.m_saved) {
        const StoredHotkey stored = storedHotkey(saved.action);
        if (!stored.isEmpty() && (!stored.physicalKeyCode || *stored.physicalKeyCode <= 0))
            continue; // the binding now has no physical key: nothing to watch
        const quint32 keycode = stored.isEmpty() ? saved.keycode : quint32(*stored.physicalKeyCode);
        try {
            QCoro::Task<> call = saved.action == HotkeyAction::ptt
                                     ? registerPttHotKey(keycode, std::move(saved.onDown), std::move(saved.onUp))
                                 : saved.action == HotkeyAction::mute
                                     ? registerMuteHotKey(keycode, std::move(saved.onDown))
                                     : registerDeafenHotKey(keycode, std::move(saved.onDown));
            co_await std::move(call);
        } catch (const std::exception &e) {
            qCWarning(lcHotkeys).noquote()
                << "[PTT] could not register the" << actionName(saved.action) << "key again:" << e.what();
        }
    }
}

} // namespace hotkeys
