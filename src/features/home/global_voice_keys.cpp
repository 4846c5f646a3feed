/*
 * Turns the stored bindings into key codes and hands them to the key hook in a fixed order: clear,
 * push-to-talk, mute, deafen. update() is a coroutine that waits for each hook call, then checks
 * that the object still exists and, through stillWanted(), that its own run still counts. Key
 * presses travel back through the m_voice callbacks, which whileAlive() wraps before the hook gets
 * them.
 */
#include "features/home/global_voice_keys.h"

#include "kit/hotkeys/hotkey_bindings.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "core/base/async.h"
#include "core/base/log.h"

namespace {
std::optional<quint32> physicalCode(const Preferences &prefs, hotkeys::HotkeyAction action)
{
    const hotkeys::StoredHotkey stored = hotkeys::storedHotkey(prefs, action);
    // The cast below has room for 32 bits only, so the range is checked first: 0xFFFFFFFF passes,
    // while 0 and 0x100000000 give no key.
    if (!stored.physicalKeyCode || *stored.physicalKeyCode <= 0 || *stored.physicalKeyCode > 0xFFFFFFFF)
        return std::nullopt;
    return quint32(*stored.physicalKeyCode);
}

// Callbacks that do nothing once the window is gone.
std::function<void()> whileAlive(QObject *owner, std::function<void()> fn)
{
    return [guard = QPointer<QObject>(owner), fn = std::move(fn)] {
        if (guard && fn)
            fn();
    };
}
} // namespace

GlobalVoiceKeys::GlobalVoiceKeys(hotkeys::PttHotkeys &hotkeys, Voice voice, QObject *parent)
    : QObject(parent), m_hotkeys(hotkeys), m_voice(std::move(voice))
{}

GlobalVoiceKeys::Keys GlobalVoiceKeys::storedKeys(const Preferences &prefs)
{
    return {physicalCode(prefs, hotkeys::HotkeyAction::ptt), physicalCode(prefs, hotkeys::HotkeyAction::mute),
            physicalCode(prefs, hotkeys::HotkeyAction::deafen)};
}

bool GlobalVoiceKeys::stillWanted(quint64 generation) const
{
    // A missing connected callback counts as not connected, so nothing is registered then.
    return generation == m_generation && m_voice.connected && m_voice.connected();
}

QCoro::Task<> GlobalVoiceKeys::update()
{
    async::OwnerGuard guard(this);
    // Raised before the first wait: if run 1 is waiting when run 2 starts, run 1 wakes to find 1
    // != 2 and registers nothing more.
    const quint64 generation = ++m_generation;
    // Without a source the keys last given to setKeys() stay in use.
    if (m_keySource)
        m_keys = m_keySource();
    try {
        auto clearing = m_hotkeys.unregisterPttHotKey();
        co_await std::move(clearing);
        if (!guard || !stillWanted(generation))
            co_return;
        // Push-to-talk first: registering it removes every other key in the hook.
        const Keys keys = m_keys;
        if (keys.ptt && m_voice.pushToTalk && m_voice.pushToTalk()) {
            auto registering = m_hotkeys.registerPttHotKey(*keys.ptt, whileAlive(this, m_voice.pttDown),
                                                           whileAlive(this, m_voice.pttUp));
            co_await std::move(registering);
            // Only the object's life is checked here; each step below asks stillWanted() itself,
            // which reads members and so needs a living object.
            if (!guard)
                co_return;
        }
        if (keys.mute && stillWanted(generation)) {
            auto registering = m_hotkeys.registerMuteHotKey(*keys.mute, whileAlive(this, m_voice.toggleMic));
            co_await std::move(registering);
            if (!guard)
                co_return;
        }
        if (keys.deafen && stillWanted(generation)) {
            auto registering = m_hotkeys.registerDeafenHotKey(*keys.deafen, whileAlive(this, m_voice.toggleDeafen));
            co_await std::move(registering);
            if (!guard)
                co_return;
        }
        // Voice ended during the last wait and no newer run took over: take the keys away again.
        if (generation == m_generation && !stillWanted(generation)) {
            auto clearingAgain = m_hotkeys.unregisterPttHotKey();
            co_await std::move(clearingAgain);
        }
    } catch (const std::exception &error) {
        // Uses no member, since the object may be gone when a wait throws.
        qCWarning(lcHotkeys).noquote() << "[PTT] global voice keys not registered:" << error.what();
    }
}
