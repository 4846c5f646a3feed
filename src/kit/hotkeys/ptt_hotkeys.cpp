#include "kit/hotkeys/ptt_hotkeys.h"

#include <QDateTime>

#include <map>
#include <optional>

#include "core/base/clock.h"
#include "core/base/log.h"

namespace hotkeys {
namespace {

struct Binding
{
    QString channel;
    std::shared_ptr<PttHookNative> native;
};

struct State
{
    std::optional<Binding> binding;
    KeyCallback pttDown;
    KeyCallback pttUp;
    KeyCallback mute;
    KeyCallback deafen;
    std::map<HotkeyAction, quint32> registered;
    quint64 generation = 0;
    std::optional<bool> debug;
};

State &state()
{
    static State s;
    return s;
}

void runCallback(const KeyCallback &callback, const char *what)
{
    if (!callback)
        return;
    // Copied: the callback may register other keys, replacing the stored one while it runs.
    const KeyCallback run = callback;
    try {
        run();
    } catch (const std::exception &e) {
        qCWarning(lcHotkeys).noquote() << "[PTT]" << what << "handler failed:" << e.what();
    }
}

// Calls from the native side. "down" counts as false when the arguments are no object or it is
// missing or null; any other kind fails the call.
void handleNativeCall(const QString &method, const Json &arguments)
{
    const Json *downValue = json::member(arguments, "down");
    const bool invalid = downValue && !downValue->is_null() && !downValue->is_boolean();
    const bool down = downValue && downValue->is_boolean() && downValue->get<bool>();
    pttLog(QStringLiteral("%1 down=%2")
               .arg(method, invalid ? QStringLiteral("invalid")
                            : down  ? QStringLiteral("true")
                                    : QStringLiteral("false")));

    const bool known = method == QLatin1String("keyEvent") || method == QLatin1String("muteEvent") ||
                       method == QLatin1String("deafenEvent");
    if (!known)
        return;
    if (invalid)
        throw PttHookException(kErrorBadArguments, QStringLiteral("down must be a bool"));

    State &s = state();
    if (method == QLatin1String("keyEvent"))
        runCallback(down ? s.pttDown : s.pttUp, "push-to-talk");
    else if (down && method == QLatin1String("muteEvent"))
        runCallback(s.mute, "mute");
    else if (down)
        runCallback(s.deafen, "deafen");
}

std::shared_ptr<PttHookNative> ensureBinding()
{
    State &s = state();
    if (!s.binding) {
        auto native = PttHookNative::sharedInstance();
        native->setIncoming(handleNativeCall);
        s.binding = Binding{QString::fromLatin1(kPttHookChannel), native};
    }
    return s.binding->native;
}

QCoro::Task<> sendRegister(HotkeyAction action, quint32 keycode)
{
    const std::shared_ptr<PttHookNative> native = ensureBinding();
    const Json arguments{{"action", actionName(action)}, {"keycode", keycode}};
    auto call = native->invokeMethod(QStringLiteral("register"), arguments);
    co_await std::move(call);
    state().registered[action] = keycode;
}

} // namespace

QCoro::Task<> registerPttHotKey(quint32 keycode, KeyCallback onDown, KeyCallback onUp)
{
    ++state().generation;
    co_await unregisterPttHotKey();
    State &s = state();
    s.pttDown = std::move(onDown);
    s.pttUp = std::move(onUp);
    co_await sendRegister(HotkeyAction::ptt, keycode);
}

QCoro::Task<> registerMuteHotKey(quint32 keycode, KeyCallback onMute)
{
    State &s = state();
    ++s.generation;
    s.mute = std::move(onMute);
    co_await sendRegister(HotkeyAction::mute, keycode);
}

QCoro::Task<> registerDeafenHotKey(quint32 keycode, KeyCallback onDeafen)
{
    State &s = state();
    ++s.generation;
    s.deafen = std::move(onDeafen);
    co_await sendRegister(HotkeyAction::deafen, keycode);
}

QCoro::Task<> unregisterPttHotKey()
{
    ++state().generation;
    if (state().binding) {
        const std::shared_ptr<PttHookNative> native = state().binding->native;
        try {
            auto call = native->invokeMethod(QStringLiteral("unregister"), Json());
            co_await std::move(call);
        } catch (const std::exception &e) {
            qCWarning(lcHotkeys).noquote() << "[PTT] unregister failed (ignored):" << e.what();
        }
        State &s = state();
        if (s.binding && s.binding->native == native) {
            native->setIncoming({});
            s.binding.reset();
        }
    }
    State &s = state();
    s.pttDown = {};
    s.pttUp = {};
    s.mute = {};
    s.deafen = {};
    s.registered.clear();
}

QCoro::Task<> setPttMicTrack(QString trackId, bool active, bool cue, double gain)
{
    const std::shared_ptr<PttHookNative> native = ensureBinding();
    const Json arguments{{"trackId", active ? trackId : QString()}, {"gain", gain}, {"cue", cue}};
    auto call = native->invokeMethod(QStringLiteral("setPttTrack"), arguments);
    co_await std::move(call);
}

bool globalHotKeysAvailable()
{
    return PttHookNative::instance().isAvailable();
}

bool pttDebugEnabled()
{
    std::optional<bool> &debug = state().debug;
    if (!debug)
        debug = qEnvironmentVariableIsSet("VEBRIN_PTT_DEBUG");
    return *debug;
}

void pttLog(const QString &message)
{
    if (!pttDebugEnabled())
        return;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    qCInfo(lcHotkeys).noquote() << QStringLiteral("[PTT %1] %2").arg(time, message);
}

std::vector<HotkeyRegistration> currentRegistrations()
{
    const State &s = state();
    std::vector<HotkeyRegistration> result;
    for (const auto &[action, keycode] : s.registered) {
        switch (action) {
        case HotkeyAction::ptt:
            result.push_back({action, keycode, s.pttDown, s.pttUp});
            break;
        case HotkeyAction::mute:
            result.push_back({action, keycode, s.mute, {}});
            break;
        case HotkeyAction::deafen:
            result.push_back({action, keycode, s.deafen, {}});
            break;
        }
    }
    return result;
}

quint64 registrationGeneration()
{
    return state().generation;
}

void resetForTesting()
{
    State &s = state();
    if (s.binding && s.binding->native)
        s.binding->native->setIncoming({});
    const quint64 generation = s.generation;
    s = State{};
    s.generation = generation + 1;
}

} // namespace hotkeys
