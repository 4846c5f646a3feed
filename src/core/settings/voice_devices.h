#pragma once
// What the voice and video settings know of the machine's devices: the lists (through the media
// plug-in's device layer), the choice of the capture and playback device for calls, the system's
// default output, and the entries of a device dropdown. Tests give a table instead of the plug-in.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/media/plugin/media_stream.h"

namespace media {
class MediaPlugin;
} // namespace media

namespace user_settings {

class VoiceDevices
{
public:
    virtual ~VoiceDevices() = default;
    // Every device of every kind ("audioinput", "audiooutput", "videoinput"); throws on failure.
    virtual QCoro::Task<QList<media::MediaDeviceInfo>> enumerateDevices() = 0;
    // The capture device of the media stack.
    virtual QCoro::Task<> selectAudioInput(QString deviceId) = 0;
    // The playback device of the media stack.
    virtual QCoro::Task<> selectAudioOutput(QString deviceId) = 0;
    // The system's default output for calls, "" when it names none.
    virtual QCoro::Task<QString> defaultCallOutput() = 0;
};

// The program's: the media plug-in's devices (`plugin` outlives it).
std::shared_ptr<VoiceDevices> pluginVoiceDevices(media::MediaPlugin &plugin);

// The devices of one kind, as listed.
QList<media::MediaDeviceInfo> devicesOfKind(const QList<media::MediaDeviceInfo> &devices, const QString &kind);

// One entry of a device dropdown.
struct DeviceEntry
{
    QString id;   // "" for the system default
    QString text; // the label, else the id
    friend bool operator==(const DeviceEntry &, const DeviceEntry &) = default;
};

// "Default" (`defaultText`, the empty id) first, then each listed device with an id, in list
// order, an id listed twice only once.
QList<DeviceEntry> deviceEntries(const QList<media::MediaDeviceInfo> &devices, const QString &defaultText);
// The entry a stored id selects: that id while some entry has it, else the default (""). The
// stored id itself stays as it is.
QString shownDeviceId(const QList<DeviceEntry> &entries, const QString &storedId);

// What `applyCallOutput` did, for its log line.
enum class OutputPick { selected, noDefault, notListed };
// Selects the output for calls: `deviceId`, or for "" the system default output; a target no
// longer listed is left alone. The process-wide cached output id becomes `deviceId` unchanged
// ("" stands for the default) in every case. Throws what the device layer threw.
QCoro::Task<OutputPick> applyCallOutput(VoiceDevices &devices, QString deviceId);

} // namespace user_settings
