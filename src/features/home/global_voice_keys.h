#pragma once
// The global push-to-talk, mute and deafen keys of the home window: registered with the native
// key hook only while a voice session is connected, from the stored bindings. Runs of update()
// may overlap (start-up, a changed key, a join, a leave, a push-to-talk switch); each run starts
// by removing every key and raises a generation number, so an older run stops at its next wait,
// and the connection is asked again after every wait: no key outlives voice.
#include <QObject>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class Preferences;

namespace hotkeys {
class PttHotkeys;
}

class GlobalVoiceKeys : public QObject
{
    Q_OBJECT
public:
    // Physical key codes (HID usages); none leaves that key out.
    struct Keys
    {
        std::optional<quint32> ptt;
        std::optional<quint32> mute;
        std::optional<quint32> deafen;
    };
    struct Voice
    {
        std::function<bool()> connected;
        std::function<bool()> pushToTalk;
        std::function<void()> pttDown;
        std::function<void()> pttUp;
        std::function<void()> toggleMic;
        std::function<void()> toggleDeafen;
    };

    // `hotkeys`: the app's global keys (they outlive this object).
    GlobalVoiceKeys(hotkeys::PttHotkeys &hotkeys, Voice voice, QObject *parent = nullptr);

    // The physical codes of the bindings stored in `prefs` (missing or not a number: none).
    static Keys storedKeys(const Preferences &prefs);
    void setKeys(Keys keys) { m_keys = keys; }
    // Where each run reads the bindings first (the stored ones): a key bound in the settings
    // while voice is connected is registered by the run that follows.
    void setKeySource(std::function<Keys()> source) { m_keySource = std::move(source); }
    const Keys &keys() const { return m_keys; }

    // One registration run (see above). Never throws: a hook that refuses is logged.
    QCoro::Task<> update();
    quint64 generation() const { return m_generation; }

private:
    // False when a newer run started, the owner went, or voice is no longer connected.
    bool stillWanted(quint64 generation) const;

    hotkeys::PttHotkeys &m_hotkeys;
    Voice m_voice;
    Keys m_keys;
    std::function<Keys()> m_keySource;
    quint64 m_generation = 0;
};
