/*
 * Carries named calls to the native half and brings its replies, events and frames back.
 * invokeMethod first waits on initialize, which shares one running attempt among its callers, and
 * then goes through send, where a shared PendingReply joins the half's callback to the waiting
 * coroutine. In the other direction the sinks set by install lead to deliver or to a frame target.
 * Callbacks and coroutines can outlast the plug-in, so they hold a weak reference to m_alive and
 * test it before they touch members after a wait.
 */
#include "core/media/plugin/media_plugin.h"

#include <QCoreApplication>

#include "core/base/log.h"
#include "core/media/plugin/desktop_capture.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/mic_test.h"
#include "core/media/plugin/peer_connection.h"
#include "core/media/plugin/wire.h"

namespace media {

namespace {

// Stands in while no native half is installed: every method is missing, answered later.
class MissingHalf final : public NativeHalf
{
public:
    void invoke(const QString &method, Json, Done done) override
    {
        // Queued on the application's event loop, so done never runs inside invoke and the reply
        // needs that loop to be running.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [method, done = std::move(done)] { done(NativeReply::missing(method)); },
            Qt::QueuedConnection);
    }
    void setEventSink(EventSink) override {}
    void setFrameSink(FrameSink) override {}
};

struct PendingReply
{
    // Owned jointly by the reply callback and the coroutine in send, so whichever finishes last
    // frees it. The reply must be stored before the signal completes, because the woken coroutine
    // reads it straight away.
    async::CompletionSignal signal;
    std::optional<NativeReply> reply;
};

QString what(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

void MediaPluginEventChannel::publish(const Json &event)
{
    // Read before anything is added, so a malformed event throws without reaching the stream. For
    // example {"event": "onDeviceChange"} goes out as {"onDeviceChange": {"event":
    // "onDeviceChange"}}, which lets listeners pick events by key.
    const QString name = wire::text(event, "event");
    Json wrapped = Json::object();
    wrapped[name.toStdString()] = event;
    m_stream.add(wrapped);
}

NativeLogsListener::NativeLogsListener(MediaPluginEventChannel &channel, QObject *owner)
{
    // "onLogData" and every other event are accepted and dropped: the severity is "none".
    channel.stream().listen(owner, [this](const Json &) { ++m_dropped; });
}

namespace CameraUtils {
QCoro::Task<> setZoom(double)
{
    throw MediaFailure(QStringLiteral("setZoom only support for mobile devices!"));
    // Never reached, but it makes the function a coroutine: the exception is stored in the
    // returned task and surfaces where that is awaited, not at the call. The two functions below
    // do the same.
    co_return;
}
QCoro::Task<> setFocusPoint(std::optional<std::pair<double, double>>)
{
    throw MediaFailure(QStringLiteral("setFocusPoint only support for mobile devices!"));
    co_return;
}
QCoro::Task<> setExposurePoint(std::optional<std::pair<double, double>>)
{
    throw MediaFailure(QStringLiteral("setExposurePoint only support for mobile devices!"));
    co_return;
}
} // namespace CameraUtils

MediaPlugin::MediaPlugin(TimerSource &timers, const Clock &clock, QObject *parent)
    : QObject(parent), m_timers(timers), m_clock(clock), m_missing(std::make_unique<MissingHalf>())
{}

MediaPlugin::~MediaPlugin()
{
    // The half is held by shared_ptr and may outlive the plug-in, so its sinks are emptied before
    // the members they use are destroyed.
    if (m_installed) {
        m_installed->setEventSink({});
        m_installed->setFrameSink({});
    }
}

void MediaPlugin::install(std::shared_ptr<NativeHalf> half)
{
    // The old half may still be held elsewhere. Its sinks are cleared before the swap, so that its
    // events and frames do not mix with those of the new one. Calls it has not answered yet keep
    // their own callbacks.
    if (m_installed) {
        m_installed->setEventSink({});
        m_installed->setFrameSink({});
    }
    m_installed = std::move(half);
    if (!m_installed)
        return;
    // m_alive is the only strong owner of the flag, so this reference expires when the plug-in's
    // members are destroyed. A sink that the half copied earlier then returns without using
    // `this`.
    std::weak_ptr<bool> alive = m_alive;
    m_installed->setEventSink([this, alive](const QString &channel, const Json &event) {
        if (!alive.expired())
            deliver(channel, event);
    });
    m_installed->setFrameSink([this, alive](qint64 textureId, const QImage &frame) {
        if (alive.expired())
            return;
        // Frames for a texture without a registered target are dropped.
        const auto it = m_frameTargets.constFind(textureId);
        if (it != m_frameTargets.constEnd() && *it)
            (*it)(frame);
    });
}

NativeHalf &MediaPlugin::half()
{
    return m_installed ? *m_installed : *m_missing;
}

QCoro::Task<NativeReply> MediaPlugin::send(QString method, Json arguments)
{
    auto pending = std::make_shared<PendingReply>();
    // Counted before invoke, because a half may answer from inside that call and the callback
    // would then decrement first.
    ++m_pendingCalls;
    half().invoke(
        method, std::move(arguments), [this, alive = std::weak_ptr<bool>(m_alive), pending, method](NativeReply reply) {
            if (pending->reply)
                return; // a second answer to one call is not taken
            if (!alive.expired())
                --m_pendingCalls;
            else // the half outlived the plug-in: whoever waits must not act on it as if it were open
                reply =
                    NativeReply::failed(QStringLiteral("the media plug-in was closed before %1 answered").arg(method));
            pending->reply = std::move(reply);
            pending->signal.complete();
        });
    // Taken before the wait, since `this` may be gone afterwards and m_alive could not be read
    // then. The reply itself is in `pending`, which the coroutine co-owns.
    const std::weak_ptr<bool> alive = m_alive;
    co_await pending->signal.wait();
    // An answer taken while the plug-in was open can resume its caller after the plug-in went.
    if (alive.expired())
        co_return NativeReply::failed(QStringLiteral("the media plug-in was closed before %1 answered").arg(method));
    co_return NativeReply(*pending->reply);
}

QCoro::Task<Json> MediaPlugin::invokeMethod(QString method, Json arguments)
{
    // Creates the global event stream as well, before the first method is sent. Without that
    // stream deliver discards global events.
    logsListener();
    const std::weak_ptr<bool> alive = m_alive;
    auto initializing = initialize(Json{{"logSeverity", "none"}});
    co_await std::move(initializing);
    // The wait on initialize may outlast the plug-in, and send would then work on a destroyed
    // object. The caller gets the same kind of failure as for a refused method.
    if (alive.expired())
        throw ChannelError(
            method, NativeError{QStringLiteral("the media plug-in was closed before %1 was sent").arg(method), false});
    auto sending = send(method, std::move(arguments));
    NativeReply reply = co_await std::move(sending);
    if (reply.error)
        throw ChannelError(method, *reply.error);
    co_return std::move(reply.value);
}

QCoro::Task<> MediaPlugin::initialize(Json options)
{
    if (m_initialized)
        co_return;
    // The options count only for the call that starts an attempt. A caller that joins a running
    // attempt, or comes after a successful one, has its options ignored.
    if (!m_initializing) {
        ++m_initAttempt;
        m_initializing = async::SharedTask<void>::start(runInitialize(std::move(options)));
    }
    // The number tells a waiter whether m_initializing is still the attempt it waited for. Say A
    // and B wait on attempt 1 and it fails: A clears it, and a retry starts attempt 2 before B
    // resumes. B compares 1 with 2 and leaves the new attempt running.
    const quint64 attempt = m_initAttempt;
    // A local copy, because another waiter may reset m_initializing while this one is still
    // suspended.
    const async::SharedTask<void> shared = *m_initializing;
    std::weak_ptr<bool> alive = m_alive;
    auto waiting = caught(shared.result());
    const Caught<void> got = co_await std::move(waiting);
    if (got.error) {
        // Whoever hears the failure first clears the attempt, so the next method sends it again.
        if (!alive.expired() && m_initAttempt == attempt)
            m_initializing.reset();
        std::rethrow_exception(got.error);
    }
}

QCoro::Task<> MediaPlugin::runInitialize(Json options)
{
    std::weak_ptr<bool> alive = m_alive;
    // Goes through send and not invokeMethod, which would wait on initialize and so on this very
    // attempt.
    auto sending = send(QStringLiteral("initialize"), Json{{"options", options}});
    const NativeReply reply = co_await std::move(sending);
    if (reply.error) {
        // Only a half that could not be opened is recorded here. An ordinary refusal leaves
        // m_unavailable as it was, and both kinds are thrown to the waiters.
        if (reply.error->unavailable && !alive.expired())
            m_unavailable = reply.error->message;
        throw ChannelError(QStringLiteral("initialize"), *reply.error);
    }
    if (!alive.expired())
        m_initialized = true;
}

reactive::Subscription MediaPlugin::openEventChannel(const QString &name, std::function<void(const Json &)> handler)
{
    // The id ties a subscription to its own registration. If a channel is opened as 1 and then
    // again as 2, closing the first finds id 2 in the table and leaves the newer listener in
    // place.
    const quint64 id = ++m_nextListener;
    m_channels.insert(name, Listener{id, std::make_shared<std::function<void(const Json &)>>(std::move(handler))});
    std::weak_ptr<bool> alive = m_alive;
    return reactive::Subscription([this, alive, name, id] {
        if (alive.expired())
            return;
        const auto it = m_channels.constFind(name);
        if (it != m_channels.constEnd() && it->id == id)
            m_channels.erase(it);
    });
}

void MediaPlugin::deliver(const QString &channel, const Json &event)
{
    // Keeps standard exceptions from a handler or from publish from unwinding into the native
    // half, which calls this through its event sink.
    try {
        if (channel == QLatin1String(channels::kGlobal)) {
            // Global events bypass m_channels, so a listener opened under the global channel's
            // name through openEventChannel is not called.
            if (m_eventChannel)
                m_eventChannel->publish(event);
            return;
        }
        const auto it = m_channels.constFind(channel);
        if (it == m_channels.constEnd())
            return;
        const auto handler = it->handler; // the handler may close its own channel
        (*handler)(event);
    } catch (const std::exception &e) {
        qCWarning(lcMedia).noquote() << QStringLiteral("[media] event dropped on %1:").arg(channel) << what(e);
    }
}

void MediaPlugin::setFrameTarget(qint64 textureId, std::function<void(const QImage &)> target)
{
    if (target)
        m_frameTargets.insert(textureId, std::move(target));
    else
        m_frameTargets.remove(textureId);
}

MediaPluginEventChannel &MediaPlugin::eventChannel()
{
    if (!m_eventChannel)
        m_eventChannel = std::make_unique<MediaPluginEventChannel>();
    return *m_eventChannel;
}

NativeLogsListener &MediaPlugin::logsListener()
{
    // Passing eventChannel() here fixes the order of creation: the stream exists before its
    // listener.
    if (!m_logsListener)
        m_logsListener = std::make_unique<NativeLogsListener>(eventChannel(), this);
    return *m_logsListener;
}

RTCFactoryNative &MediaPlugin::factory()
{
    if (!m_factory)
        m_factory = std::make_unique<RTCFactoryNative>(*this);
    return *m_factory;
}

MediaDeviceNative &MediaPlugin::mediaDevices()
{
    if (!m_mediaDevices)
        m_mediaDevices = std::make_unique<MediaDeviceNative>(*this);
    return *m_mediaDevices;
}

NativeAudioManagement &MediaPlugin::audio()
{
    if (!m_audio)
        m_audio = std::make_unique<NativeAudioManagement>(*this);
    return *m_audio;
}

DesktopCapturerNative &MediaPlugin::desktopCapturer()
{
    if (!m_desktopCapturer)
        m_desktopCapturer = std::make_unique<DesktopCapturerNative>(*this);
    return *m_desktopCapturer;
}

DesktopCaptureProbe &MediaPlugin::captureProbe()
{
    if (!m_captureProbe)
        m_captureProbe = std::make_unique<DesktopCaptureProbe>(*this);
    return *m_captureProbe;
}

QCoro::Task<std::shared_ptr<MicTestSession>> MediaPlugin::startMicTest(std::optional<QString> deviceId,
                                                                       std::function<void(double)> onLevel)
{
    return media::startMicTest(*this, std::move(deviceId), std::move(onLevel));
}

QCoro::Task<> MediaPlugin::selectAudioOutput(QString deviceId)
{
    // Called only for its effect: the factory object exists before the output device is chosen.
    factory();
    auto selecting = mediaDevices().selectAudioOutput(std::move(deviceId));
    co_await std::move(selecting);
}

namespace {
QCoro::Task<> setVolumeQuietly(NativeAudioManagement *audio, QString id, std::shared_ptr<MediaStreamTrackNative> track,
                               double volume)
{
    // Turns a failure into a value, so a refused volume change ends as a debug line and the
    // detached task finishes normally.
    auto call = caught(audio->setVolume(std::move(track), volume));
    const Caught<void> set = co_await std::move(call);
    if (set.error)
        qCDebug(lcMedia).noquote() << QStringLiteral("[Volume] setVolume(%1) ignored:").arg(id)
                                   << async::describe(set.error);
}
} // namespace

void MediaPlugin::setTrackVolume(const QString &trackId, std::shared_ptr<MediaStreamTrackNative> track, double volume)
{
    if (!track)
        return;
    // The coroutine takes the id and the track by value, so both stay valid after this function
    // has returned. The audio part is passed as a pointer and belongs to the plug-in, which is
    // also the owner given to detach.
    async::detach(this, setVolumeQuietly(&audio(), trackId, std::move(track), volume), "setting a track volume");
}

} // namespace media
