/*
 * Reads and writes the settings kept on this device, after a one-time import of those the
 * account's server holds. Every operation first passes ensureImported, where concurrent callers
 * share one running import. Getters then fetch the text, from the whole list or by key, and hand
 * it to a parser that supplies the default and the range; setters turn values into text and end in
 * a set, a delete or a batch write. Waits can outlast the service, so resumed code checks an
 * OwnerGuard, or relies on ensureImported throwing, before it touches members.
 */
#include "core/services/settings_service.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <functional>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/api/token_manager.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"

namespace {

namespace key {
// These strings are the stored names, on the device and in the imported list. Changing one leaves
// the values already stored under the old name unread.
const QString outputDevice = QStringLiteral("voice_output_device_id");
const QString inputDevice = QStringLiteral("voice_input_device_id");
const QString cameraDevice = QStringLiteral("voice_camera_device_id");
const QString inputProfile = QStringLiteral("voice_input_profile");
const QString inputVolume = QStringLiteral("voice_input_volume");
const QString outputVolume = QStringLiteral("voice_output_volume");
const QString screenShareVolume = QStringLiteral("voice_screen_share_volume");
const QString pushToTalk = QStringLiteral("voice_push_to_talk");
const QString muteSounds = QStringLiteral("voice_mute_sounds_enabled");
const QString micEnabled = QStringLiteral("voice_mic_enabled");
const QString deafened = QStringLiteral("voice_deafened");
const QString autoSensitivity = QStringLiteral("voice_auto_sensitivity");
const QString sensitivityThreshold = QStringLiteral("voice_sensitivity_threshold");
const QString backgroundEffect = QStringLiteral("voice_background_effect");
const QString backgroundImage = QStringLiteral("voice_background_image");
const QString pttKeyId = QStringLiteral("voice_ptt_key_id");
const QString pttPhysical = QStringLiteral("voice_ptt_physical_key_code");
const QString muteKeyId = QStringLiteral("voice_mute_key_id");
const QString mutePhysical = QStringLiteral("voice_mute_physical_key_code");
const QString deafenKeyId = QStringLiteral("voice_deafen_key_id");
const QString deafenPhysical = QStringLiteral("voice_deafen_physical_key_code");
const QString notificationVolume = QStringLiteral("notification_sound_volume");
// The same seven keys as in screen_share_options.cpp. setScreenShareOptions writes with those and
// the single getters below read with these, so both lists must change together.
const QString resolution = QStringLiteral("screen_share_resolution");
const QString maxFps = QStringLiteral("screen_share_max_fps");
const QString bitrate = QStringLiteral("screen_share_bitrate");
const QString bitrateMode = QStringLiteral("screen_share_bitrate_mode");
const QString optimizeFor = QStringLiteral("screen_share_optimize_for");
const QString showCursor = QStringLiteral("screen_share_show_cursor");
const QString audio = QStringLiteral("screen_share_audio");
} // namespace key

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

QString settingFlag(bool value)
{
    return value ? kTrue : kFalse;
}

// A decimal clamped to [low, high]; the default when the text does not read as a number.
double decimal(const std::optional<QString> &text, double fallback, double low, double high)
{
    if (!text)
        return fallback;
    bool ok = false;
    // "1.5" with a high of 1.0 gives 1.0, and "loud" gives the fallback.
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || std::isnan(value))
        return fallback;
    return std::clamp(value, low, high);
}

// None for a missing text and for one that is not a whole decimal number in the qint64 range, such
// as "12.5" or "0x41".
std::optional<qint64> integer(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// "true" / "false" in any case; the default for anything else.
bool looseFlag(const std::optional<QString> &text, bool fallback)
{
    if (!text)
        return fallback;
    const QString lower = text->toLower();
    if (lower == kTrue)
        return true;
    if (lower == kFalse)
        return false;
    return fallback;
}

// Treats an empty text as unset. setOrDelete never stores one, but the import can bring one in.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// A reply value as settings text: strings as they are, numbers and booleans in their JSON form.
std::optional<QString> settingText(const Json &value)
{
    // JSON null is "no value": the import skips such an element, while setSettingsBatch stores an
    // empty text for it.
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // 0.5 becomes "0.5" and true becomes "true", the forms that decimal and looseFlag read back.
    return QString::fromStdString(value.dump());
}

// The client is taken by value, so this coroutine's frame keeps it alive until the request has
// ended.
QCoro::Task<std::optional<Json>> fetchUserSettings(std::shared_ptr<ApiClient> client)
{
    auto request = client->get(QStringLiteral("/settings"));
    co_return co_await std::move(request);
}

// Awaits a read and parses what it gave (a plain coroutine: the parser is a parameter, copied
// into the frame, never a lambda inside an awaited expression).
template <typename T>
QCoro::Task<T> parsed(QCoro::Task<std::optional<QString>> read, std::function<T(const std::optional<QString> &)> parse)
{
    // If the read throws, as ensureImported does once the service is gone, the parser does not run
    // and the exception reaches the getter's caller.
    const std::optional<QString> text = co_await std::move(read);
    co_return parse(text);
}

void settingsLog(const QString &line)
{
    qCInfo(lcPrefs).noquote() << QStringLiteral("[prefs] ") + line;
}

} // namespace

SettingsService::SettingsService(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {}

// ---- import ---------------------------------------------------------------------------------

QCoro::Task<> SettingsService::ensureImported()
{
    // In offgrid mode no import is attempted, and operations work on the device's values alone.
    // m_imported stays false, so the import can still happen after leaving that mode.
    if (m_imported || m_services.mode.offgrid())
        co_return;
    // A finished import that did not succeed is forgotten: this operation tries again.
    if (!m_import.isValid() || m_import.isDone())
        m_import = async::SharedTask<void>::start(runImport());
    // A local copy is awaited, because m_import may be replaced by a later caller or go away with
    // the service during the wait.
    const auto import = m_import;
    async::OwnerGuard guard(this);
    co_await import.result();
    // The import may end after the application's services are gone (a read begun just before
    // the program or a test ended): the read that waited for it must not go on.
    if (!guard)
        throw std::runtime_error("the settings closed while they were read");
}

// Copies the server's settings to the device, adding only keys the device does not have yet. The
// early exits return normally without setting m_imported, except where the preference says the
// import was done before. The waiting operation then carries on with what the device holds, and a
// later one starts a new import.
QCoro::Task<> SettingsService::runImport()
{
    async::OwnerGuard guard(this);
    // Held as a shared_ptr across the waits below, since the flag is written to it only at the
    // end.
    std::shared_ptr<Preferences> preferences = m_services.preferences();
    // The preference remembers a finished import across program runs; m_imported spares later
    // operations this look-up.
    if (preferences->flag(QString::fromLatin1(kImportedPreference))) {
        m_imported = true;
        co_return;
    }
    if (!m_services.tokens.currentUserId())
        co_return; // signed out: the next operation tries again
    const Account account = m_services.currentAccount();
    QObject *session = account.session;
    const std::shared_ptr<ApiClient> client = account.core;
    if (!session || !client)
        co_return;
    // `session` is a raw pointer, so its destruction during the request has to be noticed
    // separately.
    async::OwnerGuard sessionGuard(session);

    // Made before the co_await: GCC 12 destroys a lambda temporary of an awaited expression twice.
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [client] { return fetchUserSettings(client); }, QStringLiteral("importSettings"));
    const std::optional<Json> reply = co_await std::move(call);
    if (!reply)
        co_return; // logged by safeApiCall; the next operation tries again
    // The order matters: m_services may be read only after `guard` has shown that this object
    // still exists. The session guard is needed besides the pointer comparison, because a new
    // session could be created at the address of a destroyed one.
    if (!guard || !sessionGuard || m_services.currentAccount().session != session)
        co_return; // another account by now: its own import comes with its next operation

    // A missing or null "data" counts as an empty list, so the import completes with nothing to
    // write. Any other value that is not an array is refused below and leaves the import open.
    const Json data = reply->is_object() ? reply->value("data", Json()) : Json();
    if (!data.is_null() && !data.is_array()) {
        settingsLog(QStringLiteral("settings import failed: the reply holds no list; it is tried again with the "
                                   "next settings operation"));
        co_return;
    }
    DeviceSettingsStore &store = m_services.deviceSettings;
    DeviceSettingsStore::Entries collected;
    if (data.is_array()) {
        for (const Json &element : data) {
            if (!element.is_object())
                continue;
            const auto k = settingText(element.value("key", Json()));
            const auto v = element.contains("value") ? settingText(element.at("value")) : std::nullopt;
            // An element without a key, with an empty key or with a null value is skipped. An
            // empty string is a value and is imported.
            if (!k || k->isEmpty() || !v)
                continue;
            // The device's own value wins: a key that is already stored is never collected.
            auto known = store.has(*k);
            const bool onDevice = co_await std::move(known);
            if (!onDevice)
                collected.append({*k, *v});
        }
    }
    if (!collected.isEmpty()) {
        auto write = store.setMany(collected);
        co_await std::move(write);
        // The write was another wait, and m_imported below is a member.
        if (!guard)
            co_return;
    }
    (void)preferences->setValue(QString::fromLatin1(kImportedPreference), Json(true));
    // Set only at the end, so operations that arrive earlier join the running import and do not
    // read a half-filled store.
    m_imported = true;
}

// ---- generic operations ---------------------------------------------------------------------

QCoro::Task<SettingsService::Entries> SettingsService::getAllSettings()
{
    auto import = ensureImported();
    co_await std::move(import);
    auto all = m_services.deviceSettings.all();
    co_return co_await std::move(all);
}

// The import goes first: a write landing between its has() check and its setMany could be replaced
// by the server's value.
QCoro::Task<bool> SettingsService::setSetting(QString key, QString value)
{
    auto import = ensureImported();
    co_await std::move(import);
    auto write = m_services.deviceSettings.set(std::move(key), std::move(value));
    co_return co_await std::move(write);
}

// Here too the import goes first. Were the key removed before it, has() would find nothing and the
// import would put the server's value back.
QCoro::Task<bool> SettingsService::deleteSetting(QString key)
{
    auto import = ensureImported();
    co_await std::move(import);
    auto removal = m_services.deviceSettings.remove(std::move(key));
    co_return co_await std::move(removal);
}

QCoro::Task<bool> SettingsService::setSettingsBatch(QList<QPair<QString, std::optional<Json>>> entries)
{
    auto import = ensureImported();
    co_await std::move(import);
    DeviceSettingsStore::Entries usable;
    // Maps each key to its index in `usable`, so the store gets each key once. A repeated key
    // keeps its first position and takes its last value: a=1, b=2, a=3 becomes a=3, b=2.
    QHash<QString, qsizetype> at;
    for (const auto &[k, v] : entries) {
        if (k.isEmpty())
            continue;
        // A missing value and JSON null both become an empty text; the key is written, not
        // deleted.
        const QString text = v ? settingText(*v).value_or(QString()) : QString();
        if (const auto found = at.constFind(k); found != at.constEnd()) {
            usable[*found].second = text;
        } else {
            at.insert(k, usable.size());
            usable.append({k, text});
        }
    }
    // Nothing to write counts as success, and the store is not called.
    if (usable.isEmpty())
        co_return true;
    auto write = m_services.deviceSettings.setMany(std::move(usable));
    co_return co_await std::move(write);
}

// ---- reading --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> SettingsService::listValue(QString key)
{
    auto read = getAllSettings();
    const Entries all = co_await std::move(read);
    for (const auto &[k, v] : all)
        if (k == key)
            co_return std::optional<QString>(v);
    co_return std::nullopt;
}

// Asks the store for this one key without loading the list, after the same wait for the import.
QCoro::Task<std::optional<QString>> SettingsService::directValue(QString key)
{
    auto import = ensureImported();
    co_await std::move(import);
    auto read = m_services.deviceSettings.get(std::move(key));
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<qint64>> SettingsService::listInteger(QString key)
{
    auto read = listValue(std::move(key));
    const auto text = co_await std::move(read);
    co_return integer(text);
}

// Not a coroutine itself: it passes on the task from parsed, whose frame owns the pending read and
// the parser. The other getters built on parsed work the same way.
QCoro::Task<std::optional<QString>> SettingsService::getVoiceOutputDeviceId()
{
    return parsed<std::optional<QString>>(listValue(key::outputDevice), nonEmpty);
}
QCoro::Task<std::optional<QString>> SettingsService::getVoiceInputDeviceId()
{
    return parsed<std::optional<QString>>(listValue(key::inputDevice), nonEmpty);
}
QCoro::Task<std::optional<QString>> SettingsService::getVoiceCameraDeviceId()
{
    return parsed<std::optional<QString>>(listValue(key::cameraDevice), nonEmpty);
}
QCoro::Task<QString> SettingsService::getVoiceInputProfile()
{
    return parsed<QString>(listValue(key::inputProfile), [](const std::optional<QString> &text) {
        // "isolation" is read as "isolation_expensive", which is also the default. Other texts are
        // returned as stored, without a check against known profiles.
        if (!text || text->isEmpty() || *text == QLatin1String("isolation"))
            return QStringLiteral("isolation_expensive");
        return *text;
    });
}
QCoro::Task<double> SettingsService::getVoiceInputVolume()
{
    // Input stops at 1.0, while the output and screen-share volumes go up to 2.0: a stored "1.5"
    // reads as 1.0 here and as 1.5 there.
    return parsed<double>(listValue(key::inputVolume), [](const auto &text) { return decimal(text, 1.0, 0.0, 1.0); });
}
QCoro::Task<double> SettingsService::getVoiceOutputVolume()
{
    return parsed<double>(listValue(key::outputVolume), [](const auto &text) { return decimal(text, 1.0, 0.0, 2.0); });
}
QCoro::Task<double> SettingsService::getVoiceScreenShareVolume()
{
    return parsed<double>(listValue(key::screenShareVolume),
                          [](const auto &text) { return decimal(text, 1.0, 0.0, 2.0); });
}
QCoro::Task<double> SettingsService::getNotificationSoundVolume()
{
    // Starts at 0.5 when unset, unlike the voice volumes, which start at 1.0.
    return parsed<double>(directValue(key::notificationVolume),
                          [](const auto &text) { return decimal(text, 0.5, 0.0, 1.0); });
}
QCoro::Task<bool> SettingsService::getVoicePushToTalk()
{
    // Flags read with looseFlag accept any letter case and fall back to the default on other text:
    // "TRUE" is on, "1" gives off here and on for the mute sounds.
    return parsed<bool>(listValue(key::pushToTalk), [](const auto &text) { return looseFlag(text, false); });
}
QCoro::Task<bool> SettingsService::getVoiceMuteSoundsEnabled()
{
    return parsed<bool>(listValue(key::muteSounds), [](const auto &text) { return looseFlag(text, true); });
}
QCoro::Task<bool> SettingsService::getVoiceMicEnabled()
{
    // Strict, unlike looseFlag: a missing entry means on, but any stored text other than exactly
    // "true" means off.
    return parsed<bool>(directValue(key::micEnabled), [](const auto &text) { return !text || *text == kTrue; });
}
QCoro::Task<bool> SettingsService::getVoiceDeafened()
{
    // Only an exact "true" deafens; a missing or unknown text does not.
    return parsed<bool>(directValue(key::deafened), [](const auto &text) { return text && *text == kTrue; });
}
QCoro::Task<QString> SettingsService::getVoiceBackgroundEffect()
{
    return parsed<QString>(listValue(key::backgroundEffect), [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? *text : QStringLiteral("none");
    });
}
QCoro::Task<std::optional<QString>> SettingsService::getVoiceBackgroundImage()
{
    return parsed<std::optional<QString>>(directValue(key::backgroundImage), nonEmpty);
}
// None when no key is stored or the text is not a whole number. The other key getters below share
// this path.
QCoro::Task<std::optional<qint64>> SettingsService::getVoicePttKeyId()
{
    return listInteger(key::pttKeyId);
}
QCoro::Task<std::optional<qint64>> SettingsService::getVoicePttPhysicalKeyCode()
{
    return listInteger(key::pttPhysical);
}
QCoro::Task<std::optional<qint64>> SettingsService::getVoiceMuteKeyId()
{
    return listInteger(key::muteKeyId);
}
QCoro::Task<std::optional<qint64>> SettingsService::getVoiceMutePhysicalKeyCode()
{
    return listInteger(key::mutePhysical);
}
QCoro::Task<std::optional<qint64>> SettingsService::getVoiceDeafenKeyId()
{
    return listInteger(key::deafenKeyId);
}
QCoro::Task<std::optional<qint64>> SettingsService::getVoiceDeafenPhysicalKeyCode()
{
    return listInteger(key::deafenPhysical);
}
QCoro::Task<QString> SettingsService::getScreenShareResolution()
{
    // Returns any stored text that is not empty. Only getScreenShareOptions checks it against the
    // known presets, so "480p" comes back as "480p" here and as "720p" there.
    return parsed<QString>(listValue(key::resolution), [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? *text : ScreenShareSettings().resolution;
    });
}
QCoro::Task<int> SettingsService::getScreenShareMaxFps()
{
    // Falls back to 30 only when the text is no whole number; a stored "45" is returned as 45,
    // where getScreenShareOptions gives 30.
    return parsed<int>(listValue(key::maxFps),
                       [](const auto &text) { return int(integer(text).value_or(ScreenShareSettings::kDefaultFps)); });
}
QCoro::Task<int> SettingsService::getScreenShareBitrate()
{
    return parsed<int>(listValue(key::bitrate), [](const auto &text) {
        return int(integer(text).value_or(ScreenShareSettings::kDefaultBitrateKbps));
    });
}
QCoro::Task<bool> SettingsService::getScreenShareBitrateAuto()
{
    // Same rule as in ScreenShareOptions::fromEntries: everything but an exact "manual" is
    // automatic.
    return parsed<bool>(listValue(key::bitrateMode),
                        [](const auto &text) { return !text || *text != QLatin1String("manual"); });
}
QCoro::Task<bool> SettingsService::getScreenShareShowCursor()
{
    // Off unless exactly "true", whereas the audio flag below is on unless exactly "false"; both
    // match ScreenShareOptions::fromEntries.
    return parsed<bool>(listValue(key::showCursor), [](const auto &text) { return text && *text == kTrue; });
}
QCoro::Task<bool> SettingsService::getScreenShareAudio()
{
    return parsed<bool>(listValue(key::audio), [](const auto &text) { return !text || *text != kFalse; });
}
QCoro::Task<ScreenShareOptimizeFor> SettingsService::getScreenShareOptimizeFor()
{
    return parsed<ScreenShareOptimizeFor>(listValue(key::optimizeFor), [](const auto &text) {
        // A missing entry is passed on as an empty text, which parseOptimizeFor reads as motion.
        return ScreenShareSettings::parseOptimizeFor(text.value_or(QString()));
    });
}
QCoro::Task<ScreenShareOptions> SettingsService::getScreenShareOptions()
{
    // One read serves all seven values, so they come from the same list and a write in between
    // cannot mix old and new ones.
    auto read = getAllSettings();
    const Entries all = co_await std::move(read);
    co_return ScreenShareOptions::fromEntries(all);
}

// ---- writing --------------------------------------------------------------------------------

QCoro::Task<bool> SettingsService::setOrDelete(QString key, QString value)
{
    // Clearing a choice removes its key, so the getter reports none again.
    if (value.isEmpty())
        return deleteSetting(std::move(key));
    return setSetting(std::move(key), std::move(value));
}

// Removes the two entries that describe one shortcut, one after the other. The second removal is
// attempted even when the first answers false, and the result is true only if both succeeded.
QCoro::Task<bool> SettingsService::clearPair(QString keyId, QString physicalCode)
{
    auto first = deleteSetting(std::move(keyId));
    const bool idRemoved = co_await std::move(first);
    auto second = deleteSetting(std::move(physicalCode));
    const bool codeRemoved = co_await std::move(second);
    co_return idRemoved &&codeRemoved;
}

QCoro::Task<bool> SettingsService::setVoiceOutputDeviceId(QString id)
{
    return setOrDelete(key::outputDevice, id);
}
QCoro::Task<bool> SettingsService::setVoiceInputDeviceId(QString id)
{
    return setOrDelete(key::inputDevice, id);
}
QCoro::Task<bool> SettingsService::setVoiceCameraDeviceId(QString id)
{
    return setOrDelete(key::cameraDevice, id);
}
QCoro::Task<bool> SettingsService::setVoiceInputVolume(double volume)
{
    // Clamped to the range the getter uses, so what is stored reads back unchanged by its limits:
    // 1.4 is stored as 1.0.
    return setSetting(key::inputVolume, device_settings::formatDecimal(std::clamp(volume, 0.0, 1.0)));
}
QCoro::Task<bool> SettingsService::setVoiceOutputVolume(double volume)
{
    return setSetting(key::outputVolume, device_settings::formatDecimal(std::clamp(volume, 0.0, 2.0)));
}
QCoro::Task<bool> SettingsService::setVoiceScreenShareVolume(double volume)
{
    return setSetting(key::screenShareVolume, device_settings::formatDecimal(std::clamp(volume, 0.0, 2.0)));
}
QCoro::Task<bool> SettingsService::setNotificationSoundVolume(double volume)
{
    return setSetting(key::notificationVolume, device_settings::formatDecimal(std::clamp(volume, 0.0, 1.0)));
}
QCoro::Task<bool> SettingsService::setVoicePushToTalk(bool on)
{
    return setSetting(key::pushToTalk, settingFlag(on));
}
QCoro::Task<bool> SettingsService::setVoiceMuteSoundsEnabled(bool on)
{
    return setSetting(key::muteSounds, settingFlag(on));
}
QCoro::Task<bool> SettingsService::setVoiceMicEnabled(bool on)
{
    return setSetting(key::micEnabled, settingFlag(on));
}
QCoro::Task<bool> SettingsService::setVoiceDeafened(bool on)
{
    return setSetting(key::deafened, settingFlag(on));
}
QCoro::Task<bool> SettingsService::setVoicePttKeyId(qint64 id)
{
    // Plain decimal text, the form that integer() reads back in the getter.
    return setSetting(key::pttKeyId, QString::number(id));
}
QCoro::Task<bool> SettingsService::setVoicePttPhysicalKeyCode(qint64 code)
{
    return setSetting(key::pttPhysical, QString::number(code));
}
QCoro::Task<bool> SettingsService::setVoiceMuteKeyId(qint64 id)
{
    return setSetting(key::muteKeyId, QString::number(id));
}
QCoro::Task<bool> SettingsService::setVoiceMutePhysicalKeyCode(qint64 code)
{
    return setSetting(key::mutePhysical, QString::number(code));
}
QCoro::Task<bool> SettingsService::setVoiceDeafenKeyId(qint64 id)
{
    return setSetting(key::deafenKeyId, QString::number(id));
}
QCoro::Task<bool> SettingsService::setVoiceDeafenPhysicalKeyCode(qint64 code)
{
    return setSetting(key::deafenPhysical, QString::number(code));
}
QCoro::Task<bool> SettingsService::clearVoicePttKey()
{
    // Both entries go together, since a remaining half would still be returned by its own getter.
    return clearPair(key::pttKeyId, key::pttPhysical);
}
QCoro::Task<bool> SettingsService::clearVoiceMuteKey()
{
    return clearPair(key::muteKeyId, key::mutePhysical);
}
QCoro::Task<bool> SettingsService::clearVoiceDeafenKey()
{
    return clearPair(key::deafenKeyId, key::deafenPhysical);
}
QCoro::Task<bool> SettingsService::setVoiceAutoSensitivity()
{
    // Takes no argument: every call stores "true".
    return setSetting(key::autoSensitivity, kTrue);
}
QCoro::Task<bool> SettingsService::setVoiceSensitivityThreshold()
{
    // Also a fixed value, written as text whatever the caller's situation.
    return setSetting(key::sensitivityThreshold, QStringLiteral("-40.0"));
}
QCoro::Task<bool> SettingsService::setVoiceBackgroundEffect(QString effect)
{
    // An empty effect is stored, not deleted; the getter reads it as "none".
    return setSetting(key::backgroundEffect, std::move(effect));
}
QCoro::Task<bool> SettingsService::setVoiceBackgroundImage(QString dataUri)
{
    // An empty text deletes the stored image.
    return setOrDelete(key::backgroundImage, std::move(dataUri));
}
QCoro::Task<bool> SettingsService::setScreenShareOptions(ScreenShareOptions options)
{
    QList<QPair<QString, std::optional<Json>>> entries;
    // Each value is wrapped as a JSON string, which settingText unwraps unchanged, so "true" or
    // "30" reaches the store without quotes.
    for (const auto &[k, v] : options.toEntries())
        entries.append({k, Json(v.toStdString())});
    // All seven entries go to the store in one setMany call, in place of seven separate writes
    // that could fail halfway.
    return setSettingsBatch(std::move(entries));
}
