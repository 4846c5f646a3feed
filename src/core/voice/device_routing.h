#pragma once
// Audio devices and output routing of a voice session: the microphone and the output go to the
// device the user chose when it is present, else to the one used before it (AudioDeviceHistory),
// else to the system default; a user who chose the default output follows the system's default
// output for calls (PulseAudio's default sink) as it moves. A burst of device events is handled
// once, 400 ms after the last. The saved choices are never changed here, so a device that comes
// back takes the call back. The session composes one and gives it a DeviceHost.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"

class TimerHandle;
class TimerSource;

namespace voice {

struct AudioDevice
{
    QString id;
    QString kind; // "audioinput", "audiooutput", "videoinput"
    bool systemDefault = false; // the sound server's default of its kind
};

class DeviceHost
{
public:
    virtual ~DeviceHost() = default;
    // The session is shown, connected and has its room.
    virtual bool active() const = 0;
    virtual QCoro::Task<QList<AudioDevice>> listDevices() = 0;
    virtual QCoro::Task<std::optional<QString>> savedOutputId() = 0;
    virtual QCoro::Task<std::optional<QString>> savedInputId() = 0;
    // AudioDeviceHistory::fallback of `kind`.
    virtual QCoro::Task<std::optional<QString>> historyFallback(QString kind, QString missingId, QStringList availableIds) = 0;
    // The system's default output for calls, or none.
    virtual QCoro::Task<std::optional<QString>> defaultOutputIdForCall() = 0;
    virtual QCoro::Task<> selectAudioOutput(QString deviceId) = 0;

    virtual bool hasPublishedMic() const = 0;
    // The live microphone's capture device ("" for the default).
    virtual QString micDeviceId() const = 0;
    // Restarts the microphone track on a device (none: the default), keeping its processing.
    virtual QCoro::Task<> restartMic(std::optional<QString> deviceId) = 0;
    // After a restart: the input volume again; in push-to-talk mode the track shut and the gate.
    virtual void afterMicRestart() = 0;

    // The first remote audio publication that is subscribed, has its track and is not muted.
    virtual std::optional<QString> playingPublication() const = 0;
    virtual QCoro::Task<> setSubscribed(QString publicationId, bool subscribed) = 0;
};

class DeviceRouting : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{400};
    static constexpr std::chrono::milliseconds kPlayoutRestartGap{250};

    DeviceRouting(DeviceHost &host, TimerSource &timers, QObject *parent = nullptr);
    ~DeviceRouting() override;

    // The output in effect ("" for the default) and whether the user chose the default.
    const QString &outputDeviceId() const { return m_outputDeviceId; }
    bool outputFollowsDefault() const { return m_outputFollowsDefault; }
    void setOutput(QString deviceId, bool followsDefault)
    {
        m_outputDeviceId = std::move(deviceId);
        m_outputFollowsDefault = followsDefault;
    }

    // The watch lives as long as the session.
    void startWatch();
    void stopWatch();
    bool watching() const { return m_watching; }
    // One event of the device-change stream, with the full list.
    void deviceEvent(QList<AudioDevice> devices);
    // The system default output moved.
    QCoro::Task<> defaultOutputChanged(QString defaultId);

    QCoro::Task<> onDevicesChanged(QList<AudioDevice> devices);
    QCoro::Task<> switchMicDevice(QString deviceId);
    QCoro::Task<> switchAudioOutput(QString deviceId);
    // After the microphone's capture failed: the microphone starts again on the saved device when
    // it is listed, else on the system default. Whether it runs again.
    QCoro::Task<bool> restartMicAfterFault();
    // After the sound output failed: the output is chosen again (and so started again), as a
    // device change would choose it. Whether the choice was taken.
    QCoro::Task<bool> reselectOutput();

    // The output a call should use: the saved one when present, else `fallback`'s; with none
    // saved, the system's default output for calls when present.
    static QCoro::Task<std::optional<QString>> callOutputTarget(
        std::function<QCoro::Task<std::optional<QString>>()> fallback, QStringList availableIds, QString savedId,
        std::function<QCoro::Task<std::optional<QString>>()> defaultForCall);
    static bool defaultOutputMoved(bool followsDefault, const QString &currentId, const QString &newDefaultId);

private:
    DeviceHost &m_host;
    TimerSource &m_timers;
    std::shared_ptr<TimerHandle> m_debounce;
    bool m_watching = false;
    QString m_outputDeviceId;
    bool m_outputFollowsDefault = true;
};

// The default output for calls in a device list (PulseAudio marks its default sink), or none.
std::optional<QString> systemDefaultOutput(const QList<AudioDevice> &devices);
// The devices of a "getSources" reply ({"sources": [{"deviceId", "kind", "isDefault"}, ...]});
// entries without an id or kind are left out.
QList<AudioDevice> audioDevicesFrom(const Json &reply);

} // namespace voice
