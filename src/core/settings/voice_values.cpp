/*
 * Gathers the voice tab's values in one pass and turns raw numbers into what the tab shows.
 * `loadVoiceValues` awaits one setting after the other, brings volumes and profile into their
 * valid ranges, and lists the devices last. The other functions keep no state and depend on their
 * argument alone, apart from the key text, which also goes through Qt's key names and the
 * translations.
 */
#include "core/settings/voice_values.h"

#include <QKeySequence>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/services/settings_service.h"
#include "core/settings/voice_devices.h"

namespace user_settings {

QCoro::Task<VoiceValues> loadVoiceValues(SettingsService &settings, VoiceDevices &devices)
{
    VoiceValues v;
    auto input = settings.getVoiceInputDeviceId();
    const std::optional<QString> inputId = co_await std::move(input);
    v.inputDeviceId = inputId.value_or(QString());
    auto output = settings.getVoiceOutputDeviceId();
    const std::optional<QString> outputId = co_await std::move(output);
    v.outputDeviceId = outputId.value_or(QString());
    auto camera = settings.getVoiceCameraDeviceId();
    const std::optional<QString> cameraId = co_await std::move(camera);
    v.cameraDeviceId = cameraId.value_or(QString());
    auto inputVolume = settings.getVoiceInputVolume();
    const double inVolume = co_await std::move(inputVolume);
    // A stored value outside the range is corrected in the result and not written back: 1.7 loads
    // as 1.0 here, while the output volume may go up to 2.0.
    v.inputVolume = std::clamp(inVolume, 0.0, 1.0);
    auto outputVolume = settings.getVoiceOutputVolume();
    const double outVolume = co_await std::move(outputVolume);
    v.outputVolume = std::clamp(outVolume, 0.0, 2.0);
    auto profile = settings.getVoiceInputProfile();
    v.inputProfile = co_await std::move(profile);
    // A profile that is not in the list falls back to the first one, "isolation_expensive", so the
    // tab has a tile to mark.
    if (!kInputProfiles.contains(v.inputProfile))
        v.inputProfile = kInputProfiles.first();
    auto ptt = settings.getVoicePushToTalk();
    v.pushToTalk = co_await std::move(ptt);
    auto beeps = settings.getVoiceMuteSoundsEnabled();
    v.muteSounds = co_await std::move(beeps);
    auto pttKey = settings.getVoicePttKeyId();
    v.pttKeyId = co_await std::move(pttKey);
    auto muteKey = settings.getVoiceMuteKeyId();
    v.muteKeyId = co_await std::move(muteKey);
    auto deafenKey = settings.getVoiceDeafenKeyId();
    v.deafenKeyId = co_await std::move(deafenKey);

    // `caught` turns a failed listing into a value, so the settings read above still reach the
    // tab. A failed settings read is not caught here and leaves the coroutine.
    auto listing = caught([&devices] { return devices.enumerateDevices(); });
    const Caught<QList<media::MediaDeviceInfo>> listed = co_await std::move(listing);
    if (listed.value) {
        v.inputs = devicesOfKind(*listed.value, QStringLiteral("audioinput"));
        v.outputs = devicesOfKind(*listed.value, QStringLiteral("audiooutput"));
        v.cameras = devicesOfKind(*listed.value, QStringLiteral("videoinput"));
    } else {
        v.devicesFailed = true;
    }
    co_return v;
}

bool noiseCancellationFor(const QString &profile)
{
    // Goes by the prefix: "isolation_expensive" and "isolation_simple" give true, "studio" gives
    // false.
    return profile.startsWith(QLatin1String("isolation"));
}

QString percentText(double value)
{
    // 0.456 becomes 45.6 and is shown as "46%"; an output volume of 2.0 is shown as "200%".
    return QString::number(qRound(value * 100)) + QLatin1Char('%');
}

QString keyChipText(qint64 keyId)
{
    // The range is checked before the cast to `int`, which would otherwise cut a larger id down to
    // some other key. Zero and negative ids go to the number text as well.
    const bool plausible = keyId > 0 && keyId <= std::numeric_limits<int>::max();
    const QString label = plausible ? QKeySequence(int(keyId)).toString(QKeySequence::NativeText) : QString();
    // Qt writes ids it has no name for as a private-use character or not at all.
    const bool known = !label.isEmpty() && std::none_of(label.cbegin(), label.cend(), [](QChar c) {
        return c.category() == QChar::Other_PrivateUse || c.category() == QChar::Other_NotAssigned ||
               c.category() == QChar::Other_Surrogate;
    });
    return known ? label
                 : i18n::trArgs(QStringLiteral("settings_key_number"), {{QStringLiteral("n"), QString::number(keyId)}});
}

MeterTone meterTone(double level)
{
    // Both limits are exclusive: exactly 0.8 is still loud and exactly 0.5 is normal.
    if (level > 0.8)
        return MeterTone::clipping;
    if (level > 0.5)
        return MeterTone::loud;
    return MeterTone::normal;
}

} // namespace user_settings
