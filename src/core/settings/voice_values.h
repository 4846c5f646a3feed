#pragma once
// The values of the voice tab: what it loads from the device settings and the device layer, the
// input profiles, and how it writes its texts (percentages, key chips, the meter's colour).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/media/plugin/media_stream.h"

class SettingsService;

namespace user_settings {

class VoiceDevices;

struct VoiceValues
{
    QString inputDeviceId;  // "" for the default
    QString outputDeviceId; // "" for the default
    QString cameraDeviceId;
    QList<media::MediaDeviceInfo> inputs;
    QList<media::MediaDeviceInfo> outputs;
    QList<media::MediaDeviceInfo> cameras;
    bool devicesFailed = false; // the listing failed: only "Default" is offered
    double inputVolume = 1.0;   // 0..1
    double outputVolume = 1.0;  // 0..2
    QString inputProfile = QStringLiteral("isolation_expensive");
    bool pushToTalk = false;
    bool muteSounds = true;
    std::optional<qint64> pttKeyId;
    std::optional<qint64> muteKeyId;
    std::optional<qint64> deafenKeyId;
};

// Reads every value, one after the other, then lists the devices once (a failure leaves every
// list empty).
QCoro::Task<VoiceValues> loadVoiceValues(SettingsService &settings, VoiceDevices &devices);

// The input profiles in the order their tiles show.
inline const QStringList kInputProfiles{QStringLiteral("isolation_expensive"), QStringLiteral("isolation_simple"),
                                        QStringLiteral("studio")};
// "voice_noise_cancellation" goes with a profile: on exactly for the isolation profiles.
bool noiseCancellationFor(const QString &profile);

// A volume as its slider's label: the value times 100, rounded, and "%".
QString percentText(double value);

// The text of a bound key's chip: the key's own label, else "Key" and the number for an id that
// is not a known key.
QString keyChipText(qint64 keyId);

// The level meter's colour role at `level`.
enum class MeterTone { normal, loud, clipping };
MeterTone meterTone(double level); // above 0.8 clipping, above 0.5 loud

} // namespace user_settings
