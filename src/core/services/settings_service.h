#pragma once
// The typed front of the device settings: voice and video devices, volumes, push-to-talk and hot
// keys, camera background, notification volume and the screen-share options. Values go to and
// come from DeviceSettingsStore as text; this adds key names, defaults, parsing and clamping.
//
// Before any operation the settings the account keeps on the central service are copied to this
// device, once per device (preference "device_settings_imported_v1"): a value already on the
// device wins. Not in offgrid mode, and not while nobody is signed in: the next operation tries
// again, as it does after a failed import. A reply that arrives after the account changed is
// dropped, so one account's settings never land while another is signed in.
//
// Getters answer their default when the value is absent or unreadable; setters answer what the
// store did (false when it refused or could not keep the write).
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/services/screen_share_options.h"

class ApiClient;
class AppModeState;
class DeviceSettingsStore;
class Preferences;
class TokenManager;

class SettingsService : public QObject
{
    Q_OBJECT
public:
    using Entries = QList<QPair<QString, QString>>;
    // The plain preference that records that this device imported the account's settings.
    static constexpr auto kImportedPreference = "device_settings_imported_v1";

    // The signed-in session (to guard on) and its central client; no session between accounts.
    struct Account
    {
        QObject *session = nullptr;
        std::shared_ptr<ApiClient> core;
    };
    // What the settings are kept and imported with: the program's mode, tokens, device settings and
    // preferences, and the account signed in at each moment.
    struct Services
    {
        const AppModeState &mode;
        const TokenManager &tokens;
        DeviceSettingsStore &deviceSettings;
        std::function<std::shared_ptr<Preferences>()> preferences;
        std::function<Account()> currentAccount;
    };

    explicit SettingsService(Services services, QObject *parent = nullptr);

    // Generic operations.
    // Every inline device setting (blob-backed ones are not in it).
    QCoro::Task<Entries> getAllSettings();
    QCoro::Task<bool> setSetting(QString key, QString value);
    QCoro::Task<bool> deleteSetting(QString key);
    // Values are turned into text (a missing one is the empty text); entries without a key are
    // skipped and a later entry of one key wins. Nothing to store answers true at once.
    QCoro::Task<bool> setSettingsBatch(QList<QPair<QString, std::optional<Json>>> entries);

    // Typed getters.
    QCoro::Task<std::optional<QString>> getVoiceOutputDeviceId();
    QCoro::Task<std::optional<QString>> getVoiceInputDeviceId();
    QCoro::Task<std::optional<QString>> getVoiceCameraDeviceId();
    QCoro::Task<QString> getVoiceInputProfile();
    QCoro::Task<double> getVoiceInputVolume();
    QCoro::Task<double> getVoiceOutputVolume();
    QCoro::Task<double> getVoiceScreenShareVolume();
    QCoro::Task<double> getNotificationSoundVolume();
    QCoro::Task<bool> getVoicePushToTalk();
    QCoro::Task<bool> getVoiceMuteSoundsEnabled();
    QCoro::Task<bool> getVoiceMicEnabled();
    QCoro::Task<bool> getVoiceDeafened();
    QCoro::Task<QString> getVoiceBackgroundEffect();
    QCoro::Task<std::optional<QString>> getVoiceBackgroundImage();
    QCoro::Task<std::optional<qint64>> getVoicePttKeyId();
    QCoro::Task<std::optional<qint64>> getVoicePttPhysicalKeyCode();
    QCoro::Task<std::optional<qint64>> getVoiceMuteKeyId();
    QCoro::Task<std::optional<qint64>> getVoiceMutePhysicalKeyCode();
    QCoro::Task<std::optional<qint64>> getVoiceDeafenKeyId();
    QCoro::Task<std::optional<qint64>> getVoiceDeafenPhysicalKeyCode();
    QCoro::Task<QString> getScreenShareResolution();
    QCoro::Task<int> getScreenShareMaxFps();
    QCoro::Task<int> getScreenShareBitrate();
    QCoro::Task<bool> getScreenShareBitrateAuto();
    QCoro::Task<bool> getScreenShareShowCursor();
    QCoro::Task<bool> getScreenShareAudio();
    QCoro::Task<ScreenShareOptimizeFor> getScreenShareOptimizeFor();
    QCoro::Task<ScreenShareOptions> getScreenShareOptions();

    // Setters: each answers what the store did. An empty id or picture removes the key.
    QCoro::Task<bool> setVoiceOutputDeviceId(QString id);
    QCoro::Task<bool> setVoiceInputDeviceId(QString id);
    QCoro::Task<bool> setVoiceCameraDeviceId(QString id);
    QCoro::Task<bool> setVoiceInputVolume(double volume);        // clamped to 0.0-1.0
    QCoro::Task<bool> setVoiceOutputVolume(double volume);       // clamped to 0.0-2.0
    QCoro::Task<bool> setVoiceScreenShareVolume(double volume);  // clamped to 0.0-2.0
    QCoro::Task<bool> setNotificationSoundVolume(double volume); // clamped to 0.0-1.0
    QCoro::Task<bool> setVoicePushToTalk(bool on);
    QCoro::Task<bool> setVoiceMuteSoundsEnabled(bool on);
    QCoro::Task<bool> setVoiceMicEnabled(bool on);
    QCoro::Task<bool> setVoiceDeafened(bool on);
    QCoro::Task<bool> setVoicePttKeyId(qint64 id);
    QCoro::Task<bool> setVoicePttPhysicalKeyCode(qint64 code);
    QCoro::Task<bool> setVoiceMuteKeyId(qint64 id);
    QCoro::Task<bool> setVoiceMutePhysicalKeyCode(qint64 code);
    QCoro::Task<bool> setVoiceDeafenKeyId(qint64 id);
    QCoro::Task<bool> setVoiceDeafenPhysicalKeyCode(qint64 code);
    // Removes the key id, then the physical key code of the binding; true when both went.
    QCoro::Task<bool> clearVoicePttKey();
    QCoro::Task<bool> clearVoiceMuteKey();
    QCoro::Task<bool> clearVoiceDeafenKey();
    // The audio reset: automatic sensitivity on, threshold -40 dB.
    QCoro::Task<bool> setVoiceAutoSensitivity();
    QCoro::Task<bool> setVoiceSensitivityThreshold();
    QCoro::Task<bool> setVoiceBackgroundEffect(QString effect);
    QCoro::Task<bool> setVoiceBackgroundImage(QString dataUri);
    QCoro::Task<bool> setScreenShareOptions(ScreenShareOptions options);

    // Whether this process has imported (or found the device had imported) the account's settings.
    bool imported() const { return m_imported; }

private:
    QCoro::Task<> ensureImported();
    QCoro::Task<> runImport();
    // The inline value of `key`, read through getAllSettings (blob-backed values are not seen).
    QCoro::Task<std::optional<QString>> listValue(QString key);
    // The value of `key` read by key (blob-backed values too).
    QCoro::Task<std::optional<QString>> directValue(QString key);
    QCoro::Task<std::optional<qint64>> listInteger(QString key);
    QCoro::Task<bool> setOrDelete(QString key, QString value);
    QCoro::Task<bool> clearPair(QString keyId, QString physicalCode);

    Services m_services;
    bool m_imported = false;
    async::SharedTask<void> m_import;
};
