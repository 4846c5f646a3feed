/*
 * Drives one native texture through asynchronous plug-in calls and turns its events into a value,
 * a resize callback and frames. The texture id comes back from the creation call, and the event
 * channel and frame target are keyed by it, so a stream can be bound only after that reply. Size
 * events, rotation events and binding replies meet in setValue, which stores and signals.
 * Coroutines that touch members after a wait hold a QPointer, since the renderer can be destroyed
 * while a reply is out.
 */
#include "core/media/plugin/video_renderer.h"

#include "core/base/log.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_half.h"
#include "core/media/plugin/wire.h"

namespace media {

double RTCVideoValue::aspectRatio() const
{
    if (width == 0 || height == 0)
        return 1.0;
    // Only the exact values 90 and 270 swap the sides: 1280 by 720 gives about 1.78 at rotation 0
    // and 720 / 1280 = 0.5625 at 90.
    return (rotation == 90 || rotation == 270) ? height / width : width / height;
}

RTCVideoRenderer::RTCVideoRenderer(MediaPlugin &plugin, QObject *parent) : QObject(parent), m_plugin(plugin) {}

RTCVideoRenderer::~RTCVideoRenderer()
{
    m_subscription.cancel();
    // The id is empty before initialization and after dispose, so the frame target is cleared here
    // just for a texture still held.
    if (m_textureId)
        m_plugin.setFrameTarget(*m_textureId, {});
}

void RTCVideoRenderer::setValue(const RTCVideoValue &value)
{
    // An empty value over a quiet empty one is dropped, so unbinding twice in a row signals once.
    // Any other value is signalled, even one equal to the last.
    if (m_holdsQuietEmpty && value == RTCVideoValue{})
        return;
    m_holdsQuietEmpty = false;
    m_value = value;
    Q_EMIT valueChanged();
}

QCoro::Task<> RTCVideoRenderer::initialize()
{
    if (!m_initializing)
        m_initializing = async::SharedTask<void>::start(runInitialize());
    // The wait runs on a local copy, so nothing is read from the member after the suspension, when
    // the renderer may be gone.
    const async::SharedTask<void> shared = *m_initializing;
    auto waiting = shared.result();
    co_await std::move(waiting);
}

QCoro::Task<> RTCVideoRenderer::runInitialize()
{
    QPointer<RTCVideoRenderer> self(this);
    auto call = m_plugin.invokeMethod(QStringLiteral("createVideoRenderer"), Json::object());
    const Json reply = co_await std::move(call);
    // A reply without an integer id throws here, before any member has changed.
    const qint64 textureId = wire::integer(reply, "textureId");
    if (!self)
        co_return;
    m_textureId = textureId;
    // Each texture has its own channel, named by the prefix followed by the id in decimal.
    m_subscription = m_plugin.openEventChannel(QLatin1String(channels::kTexturePrefix) + QString::number(textureId),
                                               [self](const Json &event) {
                                                   if (self)
                                                       self->onEvent(event);
                                               });
    m_plugin.setFrameTarget(textureId, [self](const QImage &frame) {
        // The plug-in holds this callback, so a frame can still come in after disposal or
        // destruction. The frame is stored before the signal so that slots calling frame() get the
        // new one.
        if (!self || self->m_disposed)
            return;
        self->m_frame = frame;
        Q_EMIT self->frameChanged();
    });
}

void RTCVideoRenderer::setSrcObject(StreamPtr stream)
{
    if (m_disposed)
        throw MediaFailure(QStringLiteral("Can't set srcObject: The RTCVideoRenderer is disposed"));
    if (!m_textureId)
        throw MediaFailure(QStringLiteral("Call initialize before setting the stream"));
    // Set before the native half answers: srcObject() and renderVideo() reflect the request, not
    // its outcome.
    m_srcObject = stream;
    // Built while `stream` is still intact, since the call below moves it away. Unbinding uses the
    // same native method with empty strings for both stream fields.
    Json arguments{{"textureId", *m_textureId},
                   {"streamId", stream ? stream->id() : QString()},
                   {"ownerTag", stream ? stream->ownerTag() : QString()}};
    async::detach(this, bind(std::move(stream), std::move(arguments)), "binding a video stream");
}

QCoro::Task<> RTCVideoRenderer::bind(StreamPtr stream, Json arguments)
{
    QPointer<RTCVideoRenderer> self(this);
    auto call = caught(m_plugin.invokeMethod(QStringLiteral("videoRendererSetSrcObject"), std::move(arguments)));
    const Caught<Json> got = co_await std::move(call);
    // A channel error is logged and ends the binding with the value untouched; any other error
    // goes on to the detached task.
    if (got.error) {
        if (!isChannelError(got.error))
            std::rethrow_exception(got.error);
        qCWarning(lcMedia).noquote() << QStringLiteral("Got exception for RTCVideoRenderer::setSrcObject: ") +
                                            async::describe(got.error);
        co_return;
    }
    if (!self || self->m_disposed)
        co_return;
    // Decided by the stream of this call, because m_srcObject may already hold a later one.
    if (!stream) {
        setValue(RTCVideoValue{});
        // Must follow setValue, which clears the flag.
        m_holdsQuietEmpty = true;
    } else {
        // Signals the same numbers again so that listeners hear of the binding, unless the quiet
        // empty value is still held.
        setValue(RTCVideoValue(m_value));
    }
}

QCoro::Task<> RTCVideoRenderer::setMaxFrameRate(int fps)
{
    // Unlike setSrcObject, this does nothing instead of throwing when there is no texture to cap.
    if (m_disposed || !m_textureId)
        co_return;
    auto call = caught(m_plugin.invokeMethod(QStringLiteral("videoRendererSetMaxFps"),
                                             Json{{"textureId", *m_textureId}, {"maxFps", fps}}));
    const Caught<Json> got = co_await std::move(call);
    if (got.error && !isChannelError(got.error))
        std::rethrow_exception(got.error);
}

void RTCVideoRenderer::release()
{
    disconnect(this, &RTCVideoRenderer::valueChanged, nullptr, nullptr);
    disconnect(this, &RTCVideoRenderer::frameChanged, nullptr, nullptr);
    onResize = nullptr;
}

QCoro::Task<> RTCVideoRenderer::dispose()
{
    if (m_disposed)
        co_return;
    QPointer<RTCVideoRenderer> self(this);
    m_subscription.cancel();
    if (!m_textureId) {
        release(); // a renderer that never got a texture is only released here
        co_return;
    }
    // Copied to a local so the request does not depend on the member. Events and frames are cut
    // off before the request goes out.
    const qint64 textureId = *m_textureId;
    m_plugin.setFrameTarget(textureId, {});
    auto call = caught(m_plugin.invokeMethod(QStringLiteral("videoRendererDispose"), Json{{"textureId", textureId}}));
    const Caught<Json> got = co_await std::move(call);
    if (self) {
        // Released whatever the native half said: nothing may draw into a texture given up on.
        m_textureId.reset();
        m_disposed = true;
        release();
    }
    // Thrown last, so the caller sees the failure after the members are cleaned up.
    if (got.error)
        rethrowLabelled(QStringLiteral("Failed to RTCVideoRenderer::dispose: "), got.error);
}

void RTCVideoRenderer::onEvent(const Json &event)
{
    if (m_disposed)
        return;
    const QString name = wire::text(event, "event");
    if (name == QLatin1String("didTextureChangeRotation")) {
        RTCVideoValue v = m_value;
        // An event without a rotation keeps the current one, yet the value is still set and
        // onResize still runs.
        if (const auto rotation = wire::optInteger(event, "rotation"))
            v.rotation = int(*rotation);
        setValue(v);
        if (onResize)
            onResize();
    } else if (name == QLatin1String("didTextureChangeVideoSize")) {
        // Starts from the current value to keep the rotation: 1280 by 720 at 90 followed by a 640
        // by 480 event stays at 90. Both sides are read before setValue, so a malformed event
        // changes nothing.
        RTCVideoValue v = m_value;
        v.width = wire::number(event, "width");
        v.height = wire::number(event, "height");
        setValue(v);
        if (onResize)
            onResize();
    } else if (name == QLatin1String("didFirstFrameRendered")) {
        setValue(RTCVideoValue(m_value));
    } else if (name == QLatin1String("renderStats")) {
        // Statistics go to the plug-in's own stream and leave this renderer's value alone.
        m_plugin.videoRenderStats().add(Json(event));
    }
}

} // namespace media
