#pragma once
// The program side of the media plug-in: one object per process, kept by the app context
// (`app.media()`). It sends every operation as a named method to the installed native half
// (`install`; without one every method fails as a missing method), makes sure "initialize" went
// first, routes the native half's events to the objects listening on their channels and its
// renderer frames to the renderers, and holds the bridge's process-wide parts: the global event
// stream, the log listener, the factory, the media devices, the audio management, the desktop
// capturer and probe, the stereo track ids and the render statistics.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/media/plugin/native_half.h"

class Clock;
class TimerSource;

namespace media {

class DesktopCaptureProbe;
class DesktopCapturerNative;
class MediaDeviceNative;
class MediaStreamTrackNative;
class MicGate;
class MicTestSession;
class NativeAudioManagement;
class RTCFactoryNative;

// The global event stream: each event E of the global channel is published as {E["event"]: E}.
// Delivery is asynchronous (after the current task).
class MediaPluginEventChannel
{
public:
    reactive::Broadcast<Json> &stream() { return m_stream; }
    // Republishes one native event; an event without a text "event" throws MalformedReply.
    void publish(const Json &event);

private:
    reactive::Broadcast<Json> m_stream;
};

// Listens to the global stream with the severity "none": log events and everything else it hears
// are dropped.
class NativeLogsListener
{
public:
    NativeLogsListener(MediaPluginEventChannel &channel, QObject *owner);
    QString severity() const { return QStringLiteral("none"); }
    int dropped() const { return m_dropped; }

private:
    int m_dropped = 0;
};

// The camera controls of mobile devices: on this system each fails at once and sends nothing.
namespace CameraUtils {
QCoro::Task<> setZoom(double zoom);
QCoro::Task<> setFocusPoint(std::optional<std::pair<double, double>> point);
QCoro::Task<> setExposurePoint(std::optional<std::pair<double, double>> point);
} // namespace CameraUtils

class MediaPlugin : public QObject
{
    Q_OBJECT
public:
    MediaPlugin(TimerSource &timers, const Clock &clock, QObject *parent = nullptr);
    ~MediaPlugin() override;

    // Installs the native half (before the first method); none puts the missing half back.
    void install(std::shared_ptr<NativeHalf> half);
    bool hasNativeHalf() const { return bool(m_installed); }
    // Methods sent and not answered yet (a program that ends waits for them, so no call is left
    // hanging when the half goes).
    int pendingCalls() const { return m_pendingCalls; }
    // The installed half's push-to-talk gate; none without a half or when it has none.
    MicGate *micGate() { return m_installed ? m_installed->micGate() : nullptr; }

    // WebRTC.invokeMethod: makes sure the log listener exists and "initialize" answered, then sends
    // `method` and returns the reply as it came. A channel error is thrown as a ChannelError.
    QCoro::Task<Json> invokeMethod(QString method, Json arguments = nullptr);
    // WebRTC.initialize: sends "initialize" {"options": options} once. Callers that come while it
    // runs wait for the same reply; a failure fails all of them and the next call sends it again.
    QCoro::Task<> initialize(Json options);
    bool initialized() const { return m_initialized; }
    // Why the native half could not be opened, once "initialize" found out; none before that and
    // for a half that opened (or refused with an ordinary failure).
    const std::optional<QString> &unavailable() const { return m_unavailable; }

    // Opens the event channel `name` (one listener per channel; a later one replaces it). Events
    // reach `handler` synchronously; one it cannot read (it throws) is logged and dropped.
    reactive::Subscription openEventChannel(const QString &name, std::function<void(const Json &)> handler);
    // Where the frames of the renderer with `textureId` go; an empty function stops them.
    void setFrameTarget(qint64 textureId, std::function<void(const QImage &)> target);

    // The process-wide parts, each made on first use and kept for the plug-in's life.
    MediaPluginEventChannel &eventChannel();
    NativeLogsListener &logsListener();
    RTCFactoryNative &factory();
    MediaDeviceNative &mediaDevices();
    NativeAudioManagement &audio();
    DesktopCapturerNative &desktopCapturer();
    DesktopCaptureProbe &captureProbe();
    // Local tracks whose audio is sent as stereo Opus (screen share's sound).
    QSet<QString> &opusStereoTrackIds() { return m_opusStereoTrackIds; }
    // The "renderStats" events of every renderer (asynchronous).
    reactive::Broadcast<Json> &videoRenderStats() { return m_videoRenderStats; }

    TimerSource &timers() const { return m_timers; }
    const Clock &clock() const { return m_clock; }

    // The microphone test: captures, connects two connections in this process and polls the
    // level every 50 ms (see mic_test.h). A failure releases what was opened.
    QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(std::optional<QString> deviceId,
                                                              std::function<void(double)> onLevel);
    // Helper.selectAudioOutput: chooses the audio output device through the media devices.
    QCoro::Task<> selectAudioOutput(QString deviceId);
    // Sets a received audio track's playback volume without waiting; a failure is logged and dropped.
    void setTrackVolume(const QString &trackId, std::shared_ptr<MediaStreamTrackNative> track, double volume);

private:
    QCoro::Task<NativeReply> send(QString method, Json arguments);
    QCoro::Task<> runInitialize(Json options);
    void deliver(const QString &channel, const Json &event);
    NativeHalf &half();

    TimerSource &m_timers;
    const Clock &m_clock;
    std::shared_ptr<NativeHalf> m_installed;
    std::unique_ptr<NativeHalf> m_missing;
    bool m_initialized = false;
    std::optional<QString> m_unavailable;
    std::optional<async::SharedTask<void>> m_initializing;
    quint64 m_initAttempt = 0;
    struct Listener
    {
        quint64 id;
        std::shared_ptr<std::function<void(const Json &)>> handler;
    };
    QHash<QString, Listener> m_channels;
    quint64 m_nextListener = 0;
    QHash<qint64, std::function<void(const QImage &)>> m_frameTargets;
    QSet<QString> m_opusStereoTrackIds;
    reactive::Broadcast<Json> m_videoRenderStats;
    std::unique_ptr<MediaPluginEventChannel> m_eventChannel;
    std::unique_ptr<NativeLogsListener> m_logsListener;
    std::unique_ptr<RTCFactoryNative> m_factory;
    std::unique_ptr<MediaDeviceNative> m_mediaDevices;
    std::unique_ptr<NativeAudioManagement> m_audio;
    std::unique_ptr<DesktopCapturerNative> m_desktopCapturer;
    std::unique_ptr<DesktopCaptureProbe> m_captureProbe;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_pendingCalls = 0;
};

} // namespace media
