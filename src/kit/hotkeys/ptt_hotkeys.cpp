/*
 * Registers the global keys with a native hook and routes the hook's events to the stored
 * callbacks. The hook is made on first need, and a binding connects its receiver to the shared
 * State; unregistering drops that binding and the next call makes a new one. Registering
 * push-to-talk starts by unregistering everything, so it has to come before mute and deafen.
 * Coroutines hold State by shared pointer and may outlive the PttHotkeys object. Each registration
 * or unregistration raises a generation number, by which others can tell that the keys have
 * changed.
 */
#include "kit/hotkeys/ptt_hotkeys.h"

#include <QDateTime>

#include <map>
#include <optional>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/sound/sound_notification_service.h"

namespace hotkeys {

struct Binding
{
    QString channel;
    std::shared_ptr<PttHookNative> native;
};

struct PttHotkeys::State
{
    std::shared_ptr<PttHookNative> native;
    // Used up by the first nativeSide call that finds no native.
    NativeMaker makeNative;
    // Present while the native's receiver points at this State.
    std::optional<Binding> binding;
    KeyCallback pttDown;
    KeyCallback pttUp;
    KeyCallback mute;
    KeyCallback deafen;
    // Only keys the native side accepted; a callback can be set without an entry here.
    std::map<HotkeyAction, quint32> registered;
    quint64 generation = 0;
    // Unset until first asked for, then fixed: a later change of the environment variable has no
    // effect.
    mutable std::optional<bool> debug;

    // Takes the maker out before calling it, so it runs at most once. With no maker, or one that
    // returns null, the unavailable hook steps in and the reference is valid in every case.
    PttHookNative &nativeSide()
    {
        if (!native) {
            NativeMaker make = std::exchange(makeNative, {});
            native = make ? make() : nullptr;
            if (!native)
                native = std::make_shared<UnavailablePttHook>();
        }
        return *native;
    }
    // The receiver is emptied as well, since the native may be shared and live on after this State
    // lets go of it.
    void dropBinding()
    {
        if (binding && binding->native)
            binding->native->setIncoming({});
        binding.reset();
    }
    bool debugEnabled() const
    {
        if (!debug)
            debug = qEnvironmentVariableIsSet("VEBRIN_PTT_DEBUG");
        return *debug;
    }
    void log(const QString &message) const
    {
        if (!debugEnabled())
            return;
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        qCInfo(lcHotkeys).noquote() << QStringLiteral("[PTT %1] %2").arg(time, message);
    }
};

namespace {

using State = PttHotkeys::State;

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
void handleNativeCall(State &s, const QString &method, const Json &arguments)
{
    const Json *downValue = json::member(arguments, "down");
    const bool invalid = downValue && !downValue->is_null() && !downValue->is_boolean();
    const bool down = downValue && downValue->is_boolean() && downValue->get<bool>();
    s.log(QStringLiteral("%1 down=%2")
              .arg(method, invalid ? QStringLiteral("invalid")
                           : down  ? QStringLiteral("true")
                                   : QStringLiteral("false")));

    const bool known = method == QLatin1String("keyEvent") || method == QLatin1String("muteEvent") ||
                       method == QLatin1String("deafenEvent");
    // Unknown methods are logged and ignored, even with a bad "down"; only the three known ones
    // can be refused.
    if (!known)
        return;
    if (invalid)
        throw PttHookException(kErrorBadArguments, QStringLiteral("down must be a bool"));

    // Push-to-talk needs both edges. Mute and deafen act on the press alone, so their releases
    // fall through without a call.
    if (method == QLatin1String("keyEvent"))
        runCallback(down ? s.pttDown : s.pttUp, "push-to-talk");
    else if (down && method == QLatin1String("muteEvent"))
        runCallback(s.mute, "mute");
    else if (down)
        runCallback(s.deafen, "deafen");
}

std::shared_ptr<PttHookNative> ensureBinding(const std::shared_ptr<State> &s)
{
    if (!s->binding) {
        s->nativeSide();
        std::shared_ptr<PttHookNative> native = s->native;
        // A weak pointer, because State owns the native and the native keeps this handler; a
        // shared one would close a cycle and neither would be freed.
        native->setIncoming([weak = std::weak_ptr<State>(s)](const QString &method, const Json &arguments) {
            if (const auto state = weak.lock())
                handleNativeCall(*state, method, arguments);
        });
        s->binding = Binding{QString::fromLatin1(kPttHookChannel), native};
    }
    return s->binding->native;
}

QCoro::Task<> sendRegister(std::shared_ptr<State> s, HotkeyAction action, quint32 keycode)
{
    const std::shared_ptr<PttHookNative> native = ensureBinding(s);
    const Json arguments{{"action", actionName(action)}, {"keycode", keycode}};
    auto call = native->invokeMethod(QStringLiteral("register"), arguments);
    co_await std::move(call);
    // Set only after the call succeeded, so currentRegistrations does not report a refused key.
    s->registered[action] = keycode;
}

// A native failure is logged and the callbacks are still cleared, so the local side ends up with
// no keys either way. Without a binding there is nothing to tell the native side and no wait.
QCoro::Task<> unregisterAll(std::shared_ptr<State> s)
{
    // Raised before the wait, so HotkeyPause::begin can read the new value as soon as the call
    // returns.
    ++s->generation;
    if (s->binding) {
        const std::shared_ptr<PttHookNative> native = s->binding->native;
        try {
            auto call = native->invokeMethod(QStringLiteral("unregister"), Json());
            co_await std::move(call);
        } catch (const std::exception &e) {
            qCWarning(lcHotkeys).noquote() << "[PTT] unregister failed (ignored):" << e.what();
        }
        // The binding may have been replaced during the wait; only the one this call used is
        // dropped.
        if (s->binding && s->binding->native == native)
            s->dropBinding();
    }
    s->pttDown = {};
    s->pttUp = {};
    s->mute = {};
    s->deafen = {};
    s->registered.clear();
}

QCoro::Task<> registerPtt(std::shared_ptr<State> s, quint32 keycode, KeyCallback onDown, KeyCallback onUp)
{
    ++s->generation;
    co_await unregisterAll(s);
    // Stored after the unregister, which would clear them, and before the register call, so that
    // an event arriving during that call finds them.
    s->pttDown = std::move(onDown);
    s->pttUp = std::move(onUp);
    co_await sendRegister(s, HotkeyAction::ptt, keycode);
}

QCoro::Task<> sendTrack(std::shared_ptr<State> s, Json arguments)
{
    const std::shared_ptr<PttHookNative> native = ensureBinding(s);
    auto call = native->invokeMethod(QStringLiteral("setPttTrack"), arguments);
    co_await std::move(call);
}

} // namespace

PttHotkeys::PttHotkeys(std::shared_ptr<PttHookNative> native) : m_state(std::make_shared<State>())
{
    m_state->native = std::move(native);
}

PttHotkeys::~PttHotkeys()
{
    // A running coroutine may still hold State, so its end alone would not cut off the native's
    // events in time.
    m_state->dropBinding();
}

// Passing the native already bound keeps its binding. For another one the old receiver is
// disconnected here, and the new one is connected by the next call that needs a binding.
void PttHotkeys::setNative(std::shared_ptr<PttHookNative> native)
{
    if (m_state->binding && m_state->binding->native != native)
        m_state->dropBinding();
    m_state->native = std::move(native);
    // An explicit choice overrides a pending maker; passing null therefore leads to the
    // unavailable hook.
    m_state->makeNative = {};
}

// Has an effect only while no native is set.
void PttHotkeys::setNativeMaker(NativeMaker make)
{
    m_state->makeNative = std::move(make);
}

QCoro::Task<> PttHotkeys::registerPttHotKey(quint32 keycode, KeyCallback onDown, KeyCallback onUp)
{
    return registerPtt(m_state, keycode, std::move(onDown), std::move(onUp));
}

QCoro::Task<> PttHotkeys::registerMuteHotKey(quint32 keycode, KeyCallback onMute)
{
    ++m_state->generation;
    // Replaces the callback without unregistering first, so the other keys stay in force.
    m_state->mute = std::move(onMute);
    return sendRegister(m_state, HotkeyAction::mute, keycode);
}

QCoro::Task<> PttHotkeys::registerDeafenHotKey(quint32 keycode, KeyCallback onDeafen)
{
    ++m_state->generation;
    m_state->deafen = std::move(onDeafen);
    return sendRegister(m_state, HotkeyAction::deafen, keycode);
}

QCoro::Task<> PttHotkeys::unregisterPttHotKey()
{
    return unregisterAll(m_state);
}

QCoro::Task<> PttHotkeys::setPttMicTrack(QString trackId, bool active, bool cue, double gain)
{
    // An inactive track is sent as an empty id, which makes WatchedKeysHook shut the gate even
    // while the key is held.
    return sendTrack(m_state, Json{{"trackId", active ? trackId : QString()}, {"gain", gain}, {"cue", cue}});
}

bool PttHotkeys::globalHotKeysAvailable()
{
    // May create the hook, so the first call can cost more than a simple query.
    return m_state->nativeSide().isAvailable();
}

bool PttHotkeys::pttDebugEnabled() const
{
    return m_state->debugEnabled();
}

void PttHotkeys::pttLog(const QString &message) const
{
    m_state->log(message);
}

std::vector<HotkeyRegistration> PttHotkeys::currentRegistrations() const
{
    const State &s = *m_state;
    std::vector<HotkeyRegistration> result;
    // The map follows the enum's order: push-to-talk, mute, deafen. HotkeyPause::restore depends
    // on push-to-talk coming first. The callbacks are copied, so they survive the unregister that
    // follows.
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

quint64 PttHotkeys::registrationGeneration() const
{
    return m_state->generation;
}

PttHotkeys &globalHotkeys(AppContext &app)
{
    return app.attachment<PttHotkeys>();
}

PttHotkeys::NativeMaker platformHookMaker(AppContext &app)
{
    // The app is captured by reference here and in both gate functions, so it must outlive the
    // maker and the hook.
    return [&app] {
        std::shared_ptr<PttHookNative> hook = PttHookNative::createForPlatform();
        // The gate is set before the hook is handed out, and so before any key can be registered
        // on it.
        hook->setGate({[&app] { return app.media().micGate(); },
                       [&app](bool down) { app.sounds().play(down ? SoundType::pttOn : SoundType::pttOff); }});
        return hook;
    };
}

} // namespace hotkeys
