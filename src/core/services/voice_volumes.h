#pragma once
// Three small keepers of one number or date each: how loud this user hears each other user in
// voice (VoiceVolumeService, per session), the playback volume of audio and video attachments
// (MediaVolume, process-wide and observable) and when the survey after a screen share may be
// offered (ScreenShareSurvey).
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

#include "core/base/reactive.h"

class ApiClients;
class AppModeState;
class Clock;
class DeviceSettingsStore;
class Preferences;

// Per-user voice volumes, 0.0-2.0 (1.0 unchanged). With the central service they belong to the
// account and live on the server ("/settings/voice/volumes"), read and written through this
// session's own client; in offgrid mode they are the device settings "voice_volume.<user id>".
class VoiceVolumeService
{
public:
    static constexpr auto kDevicePrefix = "voice_volume.";

    VoiceVolumeService(ApiClients &api, const AppModeState &mode, DeviceSettingsStore &deviceSettings);

    // User id to volume; empty on any error (one malformed record drops the whole answer).
    QCoro::Task<QHash<QString, double>> loadPreferences();
    // True when the value was saved; failures are swallowed.
    QCoro::Task<bool> setPreference(QString userId, double volume);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
    DeviceSettingsStore &m_deviceSettings;
};

// The playback volume of attachments, shared by every player: sliders preview while dragged
// and save when released. Preference "media_playback_volume", 0.0-1.0.
class MediaVolume
{
public:
    static constexpr auto kPreference = "media_playback_volume";

    // `preferences`: the program's preferences as they are now (tests replace them).
    explicit MediaVolume(std::function<Preferences &()> preferences);

    reactive::ValueNotifier<double> &volume() { return m_volume; }
    // Reads the stored volume once (the first call; a save before it makes it a no-op).
    QCoro::Task<> ensureLoaded();
    // Sets and keeps the volume (NaN counts as 1.0; clamped to 0.0-1.0).
    void save(double value);
    // Sets the volume for this run only.
    void preview(double value);

private:
    std::function<Preferences &()> m_preferences;
    reactive::ValueNotifier<double> m_volume{1.0};
    bool m_loaded = false;
};

// Whether the short survey after a screen share may be offered: at most once a day, never to
// guests or in offgrid mode, never after a share under 30 s, and never again once declined.
class ScreenShareSurvey
{
public:
    static constexpr auto kAskedAt = "screen_share_survey_asked_at"; // ms since the epoch
    static constexpr auto kNever = "screen_share_survey_never";
    static constexpr auto kOldVersion = "screen_share_survey_version"; // left by an older survey
    static constexpr std::chrono::seconds kMinimumShare{30};
    static constexpr std::chrono::hours kInterval{24};

    ScreenShareSurvey(std::function<Preferences &()> preferences, const Clock &clock)
        : m_preferences(std::move(preferences)), m_clock(clock)
    {}

    QCoro::Task<bool> shouldAsk(bool isGuest, bool isOffgrid, std::chrono::microseconds shareDuration);
    void markAsked();
    void neverAskAgain();

private:
    std::function<Preferences &()> m_preferences;
    const Clock &m_clock;
};
