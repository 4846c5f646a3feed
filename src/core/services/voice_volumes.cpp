/*
 * Loads, limits and stores voice volumes, the media playback volume and the answers that decide
 * whether a survey may be shown. VoiceVolumeService goes to the device settings or to the server
 * depending on the mode, and turns failed server calls into an empty map or false. MediaVolume
 * publishes a value through its notifier and writes it to the preferences on save.
 * ScreenShareSurvey decides from stored preferences and the clock; asking changes nothing, so its
 * caller has to record the outcome with markAsked or neverAskAgain.
 */
#include "core/services/voice_volumes.h"

#include <algorithm>
#include <cmath>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"

namespace {

const QString kVolumesPath = QStringLiteral("/settings/voice/volumes");

// 2.5 becomes 2.0 and -1 becomes 0.0. NaN would pass through std::clamp unchanged, so callers that
// can meet it test for it first.
double clampVolume(double value)
{
    return std::clamp(value, 0.0, 2.0);
}

QCoro::Task<Json> fetchVolumes(std::shared_ptr<ApiClient> client)
{
    auto request = client->get(kVolumesPath);
    co_return co_await std::move(request);
}

QCoro::Task<bool> putVolume(std::shared_ptr<ApiClient> client, Json body)
{
    auto request = client->put(kVolumesPath, std::move(body));
    // The answer's content is ignored: a request that ends without an exception counts as saved.
    co_await std::move(request);
    co_return true;
}

// The volumes of a reply; none when any record is malformed.
std::optional<QHash<QString, double>> parseVolumes(const Json &reply)
{
    QHash<QString, double> volumes;
    const Json data = reply.is_object() ? reply.value("data", Json()) : Json();
    // A reply without "data" means no volumes are stored, which is a valid empty result; "data" of
    // another type than an array makes the reply malformed.
    if (data.is_null())
        return volumes;
    if (!data.is_array())
        return std::nullopt;
    for (const Json &record : data) {
        if (!record.is_object())
            return std::nullopt;
        const Json id = record.value("target_user_id", Json());
        const Json volume = record.value("volume", Json());
        // A record lacking an id or volume is skipped, but a volume that is not a number rejects
        // the whole reply.
        if (id.is_null() || volume.is_null())
            continue;
        if (!volume.is_number())
            return std::nullopt;
        const QString userId =
            id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
        // A later record for the same user replaces the earlier one. An id of 5 with volume 3 is
        // stored as "5" with 2.0.
        volumes.insert(userId, clampVolume(volume.get<double>()));
    }
    return volumes;
}

} // namespace

// ---- VoiceVolumeService ---------------------------------------------------------------------

VoiceVolumeService::VoiceVolumeService(ApiClients &api, const AppModeState &mode, DeviceSettingsStore &deviceSettings)
    : m_api(api), m_mode(mode), m_deviceSettings(deviceSettings)
{}

QCoro::Task<QHash<QString, double>> VoiceVolumeService::loadPreferences()
{
    if (m_mode.offgrid()) {
        const QString prefix = QString::fromLatin1(kDevicePrefix);
        auto read = m_deviceSettings.all();
        const auto all = co_await std::move(read);
        QHash<QString, double> volumes;
        for (const auto &[key, value] : all) {
            // The device settings hold other entries too; the prefix selects the volumes and is
            // cut off below to leave the user id.
            if (!key.startsWith(prefix))
                continue;
            bool ok = false;
            const double volume = value.trimmed().toDouble(&ok);
            // An unreadable value is skipped and the others are kept, unlike in a server reply.
            // The text "nan" parses successfully, hence the separate test.
            if (ok && !std::isnan(volume))
                volumes.insert(key.mid(prefix.size()), clampVolume(volume));
        }
        co_return volumes;
    }
    const std::shared_ptr<ApiClient> client = m_api.coreApi;
    if (!client)
        co_return {};
    // The fallback is none, so a failed call stays distinct from a reply until both failures end
    // as an empty map below.
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [client] { return fetchVolumes(client); }, QStringLiteral("loadVoiceVolumes"));
    const std::optional<Json> reply = co_await std::move(call);
    if (!reply)
        co_return {};
    co_return parseVolumes(*reply).value_or(QHash<QString, double>());
}

QCoro::Task<bool> VoiceVolumeService::setPreference(QString userId, double volume)
{
    // NaN becomes 1.0, the unchanged loudness, since clamping would not remove it. Both storage
    // routes get the limited value.
    const double clamped = std::isnan(volume) ? 1.0 : clampVolume(volume);
    if (m_mode.offgrid()) {
        auto write = m_deviceSettings.set(QString::fromLatin1(kDevicePrefix) + userId,
                                                          device_settings::formatDecimal(clamped));
        co_return co_await std::move(write);
    }
    const std::shared_ptr<ApiClient> client = m_api.coreApi;
    if (!client)
        co_return false;
    Json body{{"target_user_id", userId}, {"volume", clamped}};
    auto call = safeApiCall<bool>(
        false, [client, body] { return putVolume(client, body); }, QStringLiteral("setVoiceVolume"));
    co_return co_await std::move(call);
}

// ---- MediaVolume ----------------------------------------------------------------------------

namespace {
// Unlike clampVolume, this stops at 1.0 and deals with NaN itself, so 1.7 and NaN both give 1.0.
double clampMedia(double value)
{
    return std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
}
} // namespace

// The function is kept rather than its result, so each use works on the preferences current at
// that moment.
MediaVolume::MediaVolume(std::function<Preferences &()> preferences) : m_preferences(std::move(preferences)) {}

QCoro::Task<> MediaVolume::ensureLoaded()
{
    if (m_loaded)
        co_return;
    // Set before reading, so a missing or non-numeric value is not looked up again and the volume
    // stays as it was.
    m_loaded = true;
    const auto stored = m_preferences().value(QString::fromLatin1(kPreference));
    if (stored && stored->is_number())
        m_volume.set(clampMedia(stored->get<double>()));
}

void MediaVolume::save(double value)
{
    const double volume = clampMedia(value);
    // Listeners get the new volume before anything is written, whether or not the write succeeds.
    m_volume.set(volume);
    // A load that has not happened yet would bring back the older stored value.
    m_loaded = true;
    Preferences &preferences = m_preferences();
    const QString key = QString::fromLatin1(kPreference);
    const auto stored = preferences.value(key);
    // Compared with the stored value, not m_volume, because a preview may have set m_volume
    // already: with 0.5 stored, preview(0.8) then save(0.8) must still write.
    if (stored && stored->is_number() && stored->get<double>() == volume)
        return;
    (void)preferences.setValue(key, Json(volume)); // a failed write keeps the value for this run
}

void MediaVolume::preview(double value)
{
    // m_loaded stays untouched, so a first ensureLoaded after a preview replaces it with a stored
    // number.
    m_volume.set(clampMedia(value));
}

// ---- ScreenShareSurvey ----------------------------------------------------------------------

QCoro::Task<bool> ScreenShareSurvey::shouldAsk(bool isGuest, bool isOffgrid, std::chrono::microseconds shareDuration)
{
    // The units are converted for the comparison: 29,999,999 microseconds is too short, 30,000,000
    // is enough.
    if (isGuest || isOffgrid || shareDuration < kMinimumShare)
        co_return false;
    Preferences &preferences = m_preferences();
    if (preferences.flag(QString::fromLatin1(kNever)))
        co_return false;
    const auto askedAt = preferences.value(QString::fromLatin1(kAskedAt));
    // With no usable date the survey may be offered, unless the older survey's key is still there.
    if (!askedAt || !askedAt->is_number())
        co_return !preferences.contains(QString::fromLatin1(kOldVersion));
    const qint64 since = m_clock.nowMs() - askedAt->get<qint64>();
    // A negative difference means the clock was set back; without that test the survey would wait
    // until the clock passed the stored date again. Otherwise 86,399,999 ms is too soon and
    // 86,400,000 ms is enough.
    co_return since < 0 || std::chrono::milliseconds(since) >= kInterval;
}

void ScreenShareSurvey::markAsked()
{
    // Once a numeric date is stored, shouldAsk no longer consults the older key, so it can go. The
    // date is written first.
    Preferences &preferences = m_preferences();
    (void)preferences.setValue(QString::fromLatin1(kAskedAt), Json(m_clock.nowMs()));
    (void)preferences.remove(QString::fromLatin1(kOldVersion));
}

// shouldAsk tests this flag before the date, so it outweighs any elapsed time, and nothing in this
// class clears it.
void ScreenShareSurvey::neverAskAgain()
{
    (void)m_preferences().setValue(QString::fromLatin1(kNever), Json(true));
}
