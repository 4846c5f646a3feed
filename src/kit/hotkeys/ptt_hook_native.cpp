#include "kit/hotkeys/ptt_hook_native.h"

#include <QGuiApplication>

#include "kit/hotkeys/x11_ptt_hook.h"
#include "core/base/log.h"
#include "core/media/plugin/mic_gate.h"

namespace hotkeys {
namespace {

// "down" of an event call: a missing object, a missing key and null all count as a release.
Json eventArguments(bool down)
{
    return Json{{"down", down}};
}

} // namespace

PttHookException::PttHookException(QString code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(std::move(code))
{}

QString actionName(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::ptt:
        return QStringLiteral("ptt");
    case HotkeyAction::mute:
        return QStringLiteral("mute");
    case HotkeyAction::deafen:
        return QStringLiteral("deafen");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an action added without a name.
    return {};
}

// Compares with actionName, so the two directions cannot drift apart. The match is case-sensitive:
// "PTT" gives none.
std::optional<HotkeyAction> actionFromName(const QString &name)
{
    for (const HotkeyAction action : {HotkeyAction::ptt, HotkeyAction::mute, HotkeyAction::deafen}) {
        if (actionName(action) == name)
            return action;
    }
    return std::nullopt;
}

std::shared_ptr<PttHookNative> PttHookNative::createForPlatform()
{
    // Under Wayland an X connection (Xwayland) sees only the keys sent to X windows, so it is no
    // global hook there; only a real X session gets one.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto x11 = X11PttHook::open())
            return x11;
        qCWarning(lcHotkeys).noquote() << "[PTT] no XInput2 on this X display; global hot keys are off";
    }
    // The result is never null, so callers can use it without a check.
    return std::make_shared<UnavailablePttHook>();
}

// The work is done before the caller awaits, because a QCoro task starts at once. What the helpers
// throw is held in the task and raised at the caller's co_await.
QCoro::Task<> WatchedKeysHook::invokeMethod(QString method, Json arguments)
{
    if (method == QLatin1String("register"))
        registerKey(arguments);
    else if (method == QLatin1String("unregister"))
        unregisterAll();
    else if (method == QLatin1String("setPttTrack"))
        setTrack(arguments);
    else
        throw PttHookException(kErrorUnknownMethod, QStringLiteral("no method ") + method);
    co_return;
}

void WatchedKeysHook::registerKey(const Json &arguments)
{
    const Json *actionValue = json::member(arguments, "action");
    const Json *keycode = json::member(arguments, "keycode");
    const std::optional<HotkeyAction> action =
        actionValue ? actionFromName(json::text(*actionValue).value_or(QString())) : std::nullopt;
    // The type is tested before the value is read. The range 1 to 0xFFFFFFFF keeps out 0, which
    // means no usage, and anything the cast to quint32 would cut short.
    if (!action || !keycode || !keycode->is_number_integer() || keycode->get<qint64>() <= 0 ||
        keycode->get<qint64>() > 0xFFFFFFFFLL)
        throw PttHookException(kErrorBadArguments, QStringLiteral("register needs an action and a key code"));
    // The back end hears only of the change from no keys to some: registering push-to-talk and
    // then mute calls watchingChanged once.
    const bool wasWatching = !m_watched.empty();
    m_watched[*action] = quint32(keycode->get<qint64>());
    if (!wasWatching)
        watchingChanged(true);
}

void WatchedKeysHook::unregisterAll()
{
    const bool wasWatching = !m_watched.empty();
    m_watched.clear();
    // Releases of unwatched keys are dropped, so an entry left here would never go away and the
    // first press after a new registration would pass for a repeat.
    m_down.clear();
    setGateOpen(false);
    if (wasWatching)
        watchingChanged(false);
}

void WatchedKeysHook::setTrack(const Json &arguments)
{
    const Json *trackId = json::member(arguments, "trackId");
    const Json *gain = json::member(arguments, "gain");
    const Json *cue = json::member(arguments, "cue");
    if (!trackId || !trackId->is_string() || !gain || !gain->is_number() || !cue || !cue->is_boolean())
        throw PttHookException(kErrorBadArguments, QStringLiteral("setPttTrack needs trackId, gain and cue"));
    // The gain is limited to 0 through 1, so 1.7 is kept as 1.0. An empty trackId is valid and
    // means no track.
    m_track =
        PttTrack{json::text(*trackId).value_or(QString()), std::clamp(gain->get<double>(), 0.0, 1.0), cue->get<bool>()};
    // A held key follows the track: the old one shuts, a new one (or a new gain) applies at once.
    setGateOpen(pttKeyDown());
}

bool WatchedKeysHook::pttKeyDown() const
{
    const auto it = m_watched.find(HotkeyAction::ptt);
    return it != m_watched.end() && m_down.contains(it->second);
}

// Moves the gate from m_openTrack to the wanted track, shutting the old one before opening the
// new. With "a" open and "b" wanted, "a" shuts and "b" opens; when both are the same, the shut is
// skipped and only the gain is applied again.
void WatchedKeysHook::setGateOpen(bool open)
{
    try {
        media::MicGate *gate = m_gate.gate ? m_gate.gate() : nullptr;
        const QString wanted = open ? m_track.trackId : QString();
        if (!m_openTrack.isEmpty() && m_openTrack != wanted && gate)
            gate->setMicGateOpen(m_openTrack, false, 0.0);
        if (!wanted.isEmpty() && gate)
            gate->setMicGateOpen(wanted, true, m_track.gain);
        // Without a gate nothing is held open, whatever was wanted; deliverInput relies on this to
        // leave out the cue.
        m_openTrack = gate ? wanted : QString();
    } catch (const std::exception &e) {
        qCWarning(lcHotkeys).noquote() << "[PTT] gate failed:" << e.what();
    }
}

void WatchedKeysHook::deliverInput(quint32 usage, bool down)
{
    // Collected first because one key may serve several actions, and because a callback may
    // register or unregister keys, which would change m_watched during a loop over it.
    std::vector<HotkeyAction> actions;
    for (const auto &[action, code] : m_watched) {
        if (code == usage)
            actions.push_back(action);
    }
    if (actions.empty())
        return;
    if (down) {
        if (m_down.contains(usage))
            return;
        m_down.insert(usage);
    } else {
        // A release is passed on even when its press came before the key was watched, so a
        // push-to-talk key held across a re-registration still ends the transmission.
        m_down.remove(usage);
    }
    for (const HotkeyAction action : actions) {
        switch (action) {
        case HotkeyAction::ptt: {
            // Must be read before setGateOpen, which empties m_openTrack on a release.
            const bool wasOpen = !m_openTrack.isEmpty();
            setGateOpen(down);
            // A press sounds only if the gate really opened, a release only if it had been open. A
            // release without a press seen before it therefore makes no sound, though the program
            // still gets its "keyEvent".
            const bool cue = m_track.cue && (down ? !m_openTrack.isEmpty() : wasOpen);
            if (cue && m_gate.cue) {
                try {
                    m_gate.cue(down);
                } catch (const std::exception &e) {
                    qCWarning(lcHotkeys).noquote() << "[PTT] cue failed:" << e.what();
                }
            }
            callProgram("keyEvent", down);
            break;
        }
        case HotkeyAction::mute:
            callProgram("muteEvent", down);
            break;
        case HotkeyAction::deafen:
            callProgram("deafenEvent", down);
            break;
        }
    }
}

// Failures end here, so a refused call does not keep the other actions of the same key from
// running.
void WatchedKeysHook::callProgram(const char *method, bool down)
{
    if (!m_incoming)
        return;
    // Copied: the program may replace the receiver while it handles the call.
    const IncomingCall incoming = m_incoming;
    try {
        incoming(QString::fromLatin1(method), eventArguments(down));
    } catch (const std::exception &e) {
        qCWarning(lcHotkeys).noquote() << "[PTT]" << method << "failed:" << e.what();
    }
}

QCoro::Task<> UnavailablePttHook::invokeMethod(QString method, Json arguments)
{
    Q_UNUSED(arguments);
    if (method == QLatin1String("register"))
        throw PttHookException(kErrorUnavailable, QStringLiteral("no global key hook on this desktop"));
    if (method != QLatin1String("unregister") && method != QLatin1String("setPttTrack"))
        throw PttHookException(kErrorUnknownMethod, QStringLiteral("no method ") + method);
    co_return;
}

} // namespace hotkeys
