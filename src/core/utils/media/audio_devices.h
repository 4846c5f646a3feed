#pragma once
// Audio device helpers of the voice engine and settings: the per-kind history of chosen devices
// (to fall back to the latest one still present) and the chosen output device id. (The volume of
// received tracks is set through the media plug-in: MediaPlugin::setTrackVolume.)
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Preferences;

namespace media {

class AudioDeviceHistory
{
public:
    static constexpr int kMaxEntries = 6;

    // The preference key of a kind ("audioinput", "audiooutput").
    static QString keyFor(const QString &kind);
    // The stored list in `prefs`, oldest first; "" stands for the system default device.
    static QStringList entries(Preferences &prefs, const QString &kind);

    // Records a choice: moved to the newest place; the first real choice on a fresh history
    // puts the system default before it. Errors are ignored.
    static QCoro::Task<> note(Preferences &prefs, QString kind, QString deviceId);
    // The newest remembered device other than `missingId` that is among `availableIds`; none
    // (use the system default) when the walk reaches the default entry or finds nothing.
    static QCoro::Task<std::optional<QString>> fallback(Preferences &prefs, QString kind, QString missingId,
                                                        QStringList availableIds);
};

// The chosen audio output device id ("" for the system default), read once from the settings and
// then kept for the process.
QCoro::Task<QString> selectedAudioOutputId(std::shared_ptr<Preferences> prefs);
// The voice settings write the id here each time the user applies an output device.
void setCachedAudioOutputId(const QString &id);

// Reads the saved output device id (none when unset); throws when the settings cannot be read.
using AudioOutputReader = std::function<QCoro::Task<std::optional<QString>>()>;
// Tests and the settings service: replace the reader (an empty function restores the default,
// which reads the device setting "voice_output_device_id" of the preferences given) and empty
// the cache.
void setAudioOutputReader(AudioOutputReader reader);
void resetAudioOutputCacheForTesting();

} // namespace media
