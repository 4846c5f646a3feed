#pragma once
// What the voice, video and notification settings hand to a live call: the home window fills
// these from its voice session when it opens the settings. The settings store each value first and
// never touch the call themselves; an empty callback means there is no call side to tell.
#include <QString>

#include <functional>
#include <optional>

namespace user_settings {

struct VoiceCallbacks
{
    std::function<void()> onInputProfileChanged;
    std::function<void(double volume)> onInputVolumeChanged;  // 0..1
    std::function<void(double volume)> onOutputVolumeChanged; // 0..2
    std::function<void(bool on)> onPushToTalkChanged;
    std::function<void(bool on)> onMuteSoundsChanged;
    std::function<void(std::optional<qint64> keyId)> onPttKeyChanged;
    std::function<void(std::optional<qint64> keyId)> onMuteKeyChanged;
    std::function<void(std::optional<qint64> keyId)> onDeafenKeyChanged;
    std::function<void(const QString &deviceId)> onCameraDeviceChanged;
    // The camera track of a live call, if one is out (its id).
    std::function<std::optional<QString>()> liveCameraTrack;
    std::function<void(const QString &deviceId)> onInputDeviceChanged;  // "" for the default
    std::function<void(const QString &deviceId)> onOutputDeviceChanged; // "" for the default
    std::function<void(bool monitoring)> onMicMonitoringChanged;
    std::function<void(const QString &effect)> onBackgroundEffectChanged;
};

// Calls `callback` with `args` when it is set.
template <typename F, typename... Args> void tell(const F &callback, Args &&...args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
}

} // namespace user_settings
