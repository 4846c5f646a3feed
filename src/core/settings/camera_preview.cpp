/*
 * Opens a camera through the media plug-in and shows it as a preview track whose frames come from
 * a renderer. A source turns a capture description into constraints, awaits the stream and wraps
 * it in a track, which from then on stops and disposes that stream. Retargeting opens a second
 * stream and swaps it into the same track, so whoever holds the track keeps its pointer and signal
 * connections. The swap and the disposal can overlap at their suspension points, and a flag in the
 * track settles which stream has to end.
 */
#include "core/settings/camera_preview.h"

#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/video_renderer.h"
#include "core/voice/video_effects.h"

namespace user_settings {
namespace {

Json videoConstraints(const voice::CameraCapture &capture)
{
    Json video{{"width", capture.width},
               {"height", capture.height},
               {"frameRate", capture.fps},
               {"facingMode", capture.position == voice::CameraPosition::back ? "environment" : "user"}};
    // The device key is added only when a device was chosen; otherwise facingMode is what
    // describes the wanted camera. The capture's maxBitrate is not among the constraints.
    if (capture.deviceId)
        video["deviceId"] = capture.deviceId->toStdString();
    return Json{{"audio", false}, {"video", video}};
}

// A camera stream of the plug-in with a renderer that hands its frames on.
class PluginPreviewTrack final : public PreviewTrack
{
public:
    PluginPreviewTrack(media::MediaPlugin &plugin, media::StreamPtr stream, voice::CameraCapture capture)
        : m_plugin(plugin), m_stream(std::move(stream)), m_capture(std::move(capture)),
          m_renderer(new media::RTCVideoRenderer(plugin, this))
    {
        connect(m_renderer, &media::RTCVideoRenderer::frameChanged, this, &PreviewTrack::frameChanged);
    }
    QCoro::Task<> start()
    {
        // The renderer is initialized before it is given the stream, so a track is not ready to
        // show until start() has finished.
        auto initializing = m_renderer->initialize();
        co_await std::move(initializing);
        m_renderer->setSrcObject(m_stream);
    }
    QString trackId() const override
    {
        // A track without a stream, as after dispose(), or without video has an empty id.
        return m_stream && !m_stream->videoTracks().isEmpty() ? m_stream->videoTracks().first()->id() : QString();
    }
    voice::CameraCapture capture() const override { return m_capture; }
    QImage frame() const override { return m_renderer->frame(); }
    QCoro::Task<> stop() override
    {
        if (!m_stream)
            co_return;
        // Stops the capture but keeps m_stream, because dispose() still needs it to release the
        // stream.
        for (const media::TrackPtr &track : m_stream->getTracks()) {
            auto stopping = track->stop();
            co_await std::move(stopping);
        }
    }
    QCoro::Task<> dispose() override
    {
        // Set before the first suspension, so a replace() that runs while this waits sees it and
        // does not install a new stream.
        m_disposed = true;
        // The renderer lets go of the stream before either is disposed.
        m_renderer->setSrcObject(nullptr);
        auto rendering = m_renderer->dispose();
        co_await std::move(rendering);
        // Taking the stream out of the member first means that a second dispose() finds none to
        // release again.
        if (media::StreamPtr stream = std::exchange(m_stream, nullptr)) {
            auto disposing = stream->dispose();
            co_await std::move(disposing);
        }
    }
    // Takes over an already open stream and ends the one no longer wanted. Normally that is the
    // previous stream; after dispose() it is the new one, and the stored capture and the renderer
    // stay untouched.
    QCoro::Task<> replace(media::StreamPtr stream, voice::CameraCapture capture)
    {
        // The preview ended while the new camera opened: that camera ends as well.
        media::StreamPtr old = m_disposed ? std::move(stream) : std::exchange(m_stream, std::move(stream));
        if (!m_disposed) {
            m_capture = std::move(capture);
            m_renderer->setSrcObject(m_stream);
        }
        // By now the renderer shows the new stream, so the waits below do not hold up the picture.
        // Tracks are stopped before their stream is disposed, in the order PreviewTrack asks for.
        if (old) {
            for (const media::TrackPtr &track : old->getTracks()) {
                auto stopping = track->stop();
                co_await std::move(stopping);
            }
            auto disposing = old->dispose();
            co_await std::move(disposing);
        }
    }

private:
    media::MediaPlugin &m_plugin;
    media::StreamPtr m_stream;
    voice::CameraCapture m_capture;
    media::RTCVideoRenderer *m_renderer;
    bool m_disposed = false;
};

class PluginCameraSource final : public CameraSource
{
public:
    explicit PluginCameraSource(media::MediaPlugin &plugin) : m_plugin(plugin) {}

    QCoro::Task<std::shared_ptr<PreviewTrack>> open(voice::CameraCapture capture) override
    {
        auto opening = m_plugin.mediaDevices().getUserMedia(videoConstraints(capture));
        media::StreamPtr stream = co_await std::move(opening);
        auto track = std::make_shared<PluginPreviewTrack>(m_plugin, std::move(stream), std::move(capture));
        auto starting = track->start();
        co_await std::move(starting);
        co_return track;
    }
    std::shared_ptr<PreviewTrack> view(const QString &) override
    {
        // The plug-in renders a stream it handed out; the call's own stays with the call.
        return nullptr;
    }
    QCoro::Task<> retarget(std::shared_ptr<PreviewTrack> track, std::optional<QString> deviceId,
                           voice::CameraPosition position) override
    {
        // Only tracks made by this kind of source have a stream that can be swapped; another
        // PreviewTrack, or a null one, is refused with an exception.
        auto *own = dynamic_cast<PluginPreviewTrack *>(track.get());
        if (!own)
            throw std::runtime_error("not a preview track of this source");
        // Starting from the current capture keeps its size, frame rate and bitrate; only the
        // device and the position change.
        voice::CameraCapture capture = own->capture();
        capture.deviceId = std::move(deviceId);
        capture.position = position;
        // The new camera opens while the old one still runs. If opening throws, replace() is not
        // reached and the preview goes on with its former stream and capture.
        auto opening = m_plugin.mediaDevices().getUserMedia(videoConstraints(capture));
        media::StreamPtr stream = co_await std::move(opening);
        auto replacing = own->replace(std::move(stream), std::move(capture));
        co_await std::move(replacing);
    }
    QCoro::Task<bool> effectsSupported() override { return voice::VebrinVideoEffects::isSupported(m_plugin); }
    QCoro::Task<bool> applyEffect(QString trackId, voice::BackgroundEffect effect) override
    {
        return voice::VebrinVideoEffects::apply(m_plugin, std::move(trackId), std::move(effect));
    }

private:
    media::MediaPlugin &m_plugin;
};

} // namespace

std::shared_ptr<CameraSource> pluginCameraSource(media::MediaPlugin &plugin)
{
    return std::make_shared<PluginCameraSource>(plugin);
}

voice::CameraCapture previewCapture(const QString &deviceId)
{
    voice::CameraCapture capture;
    capture.width = 1280;
    capture.height = 720;
    capture.fps = 30;
    capture.maxBitrate = 1'700'000;
    capture.position = voice::CameraPosition::front;
    // An empty id is left unset rather than stored, so that videoConstraints sends no device key
    // and asks for the front camera.
    if (!deviceId.isEmpty())
        capture.deviceId = deviceId;
    return capture;
}

} // namespace user_settings
