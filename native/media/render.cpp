// Renderers (frames handed to the UI thread as pictures) and the desktop-capture probes.
#include <QLoggingCategory>

#include <cmath>
#include <utility>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include "engine.h"
#include "screens.h"

// Carries video frames from GStreamer to the UI and answers queries about what can be captured. A
// renderer hangs a small conversion chain on a track's tee. The chain's streaming thread copies
// each accepted frame into the renderer's FrameSlot and posts a delivery, which takes the frame
// out, hands it to frameSink and emits texture events. The slot's mutex guards everything the two
// sides share: the waiting frame, the posted flag, the rate limit and the period's figures. The
// slot holds one frame, so a slow UI loses older pictures instead of building up a backlog.
Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

// How often a renderer reports what it did.
constexpr qint64 kRenderPeriodUs = 1000000;

// What the appsink callback needs, owned by the appsink and deleted with its callbacks. The slot
// is shared, so a sample still in progress has somewhere to write after the renderer's entry is
// erased. The engine pointer is only passed on to the posted call, not used on the streaming
// thread.
struct RenderSignals
{
    Engine *engine;
    std::shared_ptr<Poster> poster;
    std::shared_ptr<FrameSlot> slot;
    qint64 textureId;
};

// Runs on the chain's streaming thread for each new sample. It returns GST_FLOW_OK even when a
// frame is unusable, since an error result would stop the flow over one bad picture. The slot is
// locked twice, briefly, and the pixel copy lies between, so the UI thread does not wait for it.
GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    auto *r = static_cast<RenderSignals *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    {
        std::lock_guard lock(r->slot->mutex);
        ++r->slot->period.in;
        const qint64 pts = GST_BUFFER_PTS_IS_VALID(buffer) ? qint64(GST_BUFFER_PTS(buffer)) : -1;
        // The limit is measured from the last accepted frame, as lastPts stays put on a skip. A
        // tenth of slack absorbs timestamp jitter: with maxFps 15 the least gap is about 60 ms, so
        // from a 30 fps source the frame at 33 ms is skipped and the one at 67 ms passes. A frame
        // without a timestamp passes, and so does the one after it.
        if (r->slot->maxFps > 0 && pts >= 0 && r->slot->lastPts >= 0 &&
            pts - r->slot->lastPts < qint64(GST_SECOND) / r->slot->maxFps * 9 / 10) {
            ++r->slot->period.skipped;
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        r->slot->lastPts = pts;
    }
    // Times only the mapping and the copy below; videoconvert has already done its work upstream.
    const qint64 convertFromUs = g_get_monotonic_time();
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    // The chain's BGRx has the byte order of Format_RGB32 on a little-endian machine, so rows are
    // copied as they are, without touching single pixels.
    QImage image(w, h, QImage::Format_RGB32);
    const auto *src = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    // Row by row, because the buffer's stride may include padding that the image's rows lack. The
    // offset is computed as qsizetype so that a large frame does not overflow int.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), src + qsizetype(y) * stride, std::size_t(w) * 4);
    gst_video_frame_unmap(&frame);
    gst_sample_unref(sample);
    const double convertMs = double(g_get_monotonic_time() - convertFromUs) / 1000.0;
    bool post = false;
    {
        std::lock_guard lock(r->slot->mutex);
        RenderPeriod &period = r->slot->period;
        period.convertSumMs += convertMs;
        ++period.converted;
        if (!r->slot->frame.isNull())
            ++period.skipped;              // replaced before the UI thread took it
        r->slot->frame = std::move(image); // a frame not yet taken is replaced
        // At most one delivery is outstanding: further frames only replace the picture until
        // deliverFrame clears the flag. The flag is set under the same lock as the frame, so a new
        // frame is either taken by the pending delivery or posts its own.
        post = !r->slot->posted;
        r->slot->posted = true;
    }
    // Posted after the lock is released. It carries the id rather than a Renderer pointer, as the
    // renderer may be disposed of before the call runs.
    if (post)
        r->poster->post([e = r->engine, id = r->textureId] { e->deliverFrame(id); });
    return GST_FLOW_OK;
}

} // namespace

// Makes a renderer with no source yet. Ids count upwards, so the last entry of the ordered map is
// the one just added.
NativeReply Engine::createRenderer()
{
    Renderer r;
    r.id = nextTexture++;
    r.slot = std::make_shared<FrameSlot>();
    renderers.emplace(r.id, std::move(r));
    return NativeReply::ok(Json{{"textureId", renderers.rbegin()->first}});
}

// Points a renderer at the first video track of a stream. The old branch is detached before the
// new stream is looked up, so an empty streamId serves to disconnect, and a failure further down
// also leaves the renderer without a source. A stream without video is not an error.
NativeReply Engine::setRendererSource(const Json &args)
{
    const auto textureId = number(args, "textureId");
    auto it = textureId ? renderers.find(qint64(*textureId)) : renderers.end();
    if (it == renderers.end())
        return NativeReply::failed(QStringLiteral("renderer not found"));
    Renderer &r = it->second;
    detach(r.branch);
    r.trackId.clear();
    {
        std::lock_guard lock(r.slot->mutex);
        r.slot->period = RenderPeriod{}; // a new source starts its own period
    }
    const QString streamId = text(args, "streamId").value_or(QString());
    if (streamId.isEmpty())
        return NativeReply::ok();
    auto s = streams.find(streamId);
    if (s == streams.end())
        return NativeReply::failed(QStringLiteral("stream not found"));
    if (s->second.video.empty())
        return NativeReply::ok();
    const QString trackId = s->second.video.front();
    GstElement *tee = nullptr;
    if (auto lt = localTracks.find(trackId); lt != localTracks.end())
        tee = lt->second.tee;
    else if (auto rt = remoteTracks.find(trackId); rt != remoteTracks.end())
        tee = rt->second.tee;
    if (!tee)
        return NativeReply::failed(QStringLiteral("track not found"));
    GError *error = nullptr;
    // The leaky queue gives the conversion its own thread and drops old frames when it falls
    // behind, so a slow renderer does not hold up the tee's other branches. With sync=false frames
    // go out on arrival rather than by the clock, and async=false keeps state changes from waiting
    // for a first frame. TRUE exposes the queue's open input as the bin's own pad, for linking to
    // the tee.
    GstElement *bin = gst_parse_bin_from_description(
        "queue max-size-buffers=2 leaky=downstream ! videoconvert ! video/x-raw,format=BGRx"
        " ! appsink name=sink sync=false async=false max-buffers=1 drop=true",
        TRUE, &error);
    if (!bin) {
        NativeReply failed = NativeReply::failed(QString::fromUtf8(error ? error->message : "no renderer chain"));
        g_clear_error(&error);
        return failed;
    }
    nameUniquely(bin, "render-");
    Ref<GstElement> sink(gst_bin_get_by_name(GST_BIN(bin), "sink"));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    // Set before the branch is attached, so the first sample already finds its callback. GStreamer
    // copies the callbacks struct, which may therefore live on the stack, and calls the lambda to
    // delete the RenderSignals.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new RenderSignals{this, poster, r.slot, r.id},
                               [](gpointer data) { delete static_cast<RenderSignals *>(data); });
    r.branch = attach(tee, bin);
    r.trackId = trackId;
    return NativeReply::ok();
}

NativeReply Engine::setRendererMaxFps(const Json &args)
{
    const auto textureId = number(args, "textureId");
    auto it = textureId ? renderers.find(qint64(*textureId)) : renderers.end();
    if (it == renderers.end())
        return NativeReply::failed(QStringLiteral("renderer not found"));
    std::lock_guard lock(it->second.slot->mutex);
    // Zero, a negative number or no value lifts the limit. The streaming thread reads it under the
    // same lock, so a change applies from the next sample.
    it->second.slot->maxFps = std::max(0, int(number(args, "maxFps").value_or(0)));
    return NativeReply::ok();
}

// An unknown id succeeds, so disposing twice is no error. The branch is detached before the erase
// because it is stored in the renderer's entry.
NativeReply Engine::disposeRenderer(const Json &args)
{
    const auto textureId = number(args, "textureId");
    auto it = textureId ? renderers.find(qint64(*textureId)) : renderers.end();
    if (it == renderers.end())
        return NativeReply::ok();
    detach(it->second.branch);
    renderers.erase(it);
    return NativeReply::ok();
}

// The UI side of onSample's post: takes the waiting frame, if any, and announces it. Events and
// frameSink run outside the lock, so the streaming thread can store the next frame meanwhile.
void Engine::deliverFrame(qint64 textureId)
{
    auto it = renderers.find(textureId);
    if (it == renderers.end())
        return;
    Renderer &r = it->second;
    QImage frame;
    const qint64 nowUs = g_get_monotonic_time();
    {
        std::lock_guard lock(r.slot->mutex);
        frame = std::move(r.slot->frame);
        // Leaves the slot explicitly null, which is how onSample tells a taken frame from one it
        // is replacing.
        r.slot->frame = QImage();
        r.slot->posted = false;
        RenderPeriod &period = r.slot->period;
        if (period.startUs == 0)
            period.startUs = nowUs;
        ++period.pulls;
        // A gap needs two takes, so the very first one adds none. The sum and the sum of squares
        // are enough for reportRender to work out mean and spread without keeping every gap.
        if (period.lastPullUs > 0) {
            const double gap = double(nowUs - period.lastPullUs) / 1000.0;
            period.gapSumMs += gap;
            period.gapSquaresMs += gap * gap;
            ++period.gaps;
        }
        period.lastPullUs = nowUs;
        if (!frame.isNull())
            ++period.shown;
    }
    if (frame.isNull())
        return;
    const QString channel = channels::kTexturePrefix + QString::number(textureId);
    // A size change is announced before the frame that has it reaches frameSink; the rotation
    // event goes out only ahead of the first frame.
    if (frame.width() != r.width || frame.height() != r.height) {
        if (!r.firstFrame)
            emitEvent(channel, Json{{"event", "didTextureChangeRotation"}, {"rotation", 0}});
        r.width = frame.width();
        r.height = frame.height();
        emitEvent(channel, Json{{"event", "didTextureChangeVideoSize"}, {"width", r.width}, {"height", r.height}});
    }
    if (frameSink)
        frameSink(textureId, frame);
    if (!r.firstFrame) {
        r.firstFrame = true;
        emitEvent(channel, Json{{"event", "didFirstFrameRendered"}});
    }
    reportRender(r, nowUs);
}

// Emits the period's figures once at least a second has passed. It is reached only after a frame
// was shown, so a sparse source stretches the period; periodMs gives the real length to divide the
// counts by.
void Engine::reportRender(Renderer &r, qint64 nowUs)
{
    RenderPeriod period;
    {
        std::lock_guard lock(r.slot->mutex);
        if (r.slot->period.startUs == 0 || nowUs - r.slot->period.startUs < kRenderPeriodUs)
            return;
        period = std::exchange(r.slot->period, RenderPeriod{});
        r.slot->period.startUs = nowUs;
        r.slot->period.lastPullUs = period.lastPullUs; // the gap to the next take belongs to the next period
    }
    const double gapMs = period.gaps ? period.gapSumMs / period.gaps : 0.0;
    // Standard deviation as the root of the mean square less the squared mean: gaps of 30 and 36
    // ms give 1098 - 1089 = 9, so 3 ms. The max keeps a rounding error just below zero from
    // turning into NaN.
    const double spreadMs =
        period.gaps ? std::sqrt(std::max(0.0, period.gapSquaresMs / period.gaps - gapMs * gapMs)) : 0.0;
    emitEvent(channels::kTexturePrefix + QString::number(r.id),
              Json{{"event", "renderStats"},
                   {"id", QString::number(r.id)},
                   {"trackId", r.trackId},
                   {"in", period.in},
                   {"shown", period.shown},
                   {"skipped", period.skipped},
                   {"repeated", 0}, // a frame is shown once: the view keeps the last one itself
                   {"pulls", period.pulls},
                   {"pullGapMs", gapMs},
                   {"pullSpreadMs", spreadMs},
                   {"convertMs", period.converted ? period.convertSumMs / period.converted : 0.0},
                   {"width", r.width},
                   {"height", r.height},
                   {"periodMs", double(nowUs - period.startUs) / 1000.0}});
}

// Lists what can be captured, from the portal when it is wanted, else from the X display. With
// neither, the reply is still a success, with an empty list.
NativeReply Engine::desktopSources()
{
    Json sources = Json::array();
    if (portalCaptureWanted()) {
        // The portal's own dialog picks the screen or window: one entry per kind it offers.
        if (portalTypes & kPortalMonitor)
            sources.push_back(Json{{"id", "portal:screen"},
                                   {"name", "Screen"},
                                   {"type", "screen"},
                                   {"thumbnailSize", Json{{"width", 0}, {"height", 0}}}});
        if (portalTypes & kPortalWindow)
            sources.push_back(Json{{"id", "portal:window"},
                                   {"name", "Window"},
                                   {"type", "window"},
                                   {"thumbnailSize", Json{{"width", 0}, {"height", 0}}}});
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        for (const ScreenArea &area : desktopScreens())
            sources.push_back(Json{{"id", area.id},
                                   {"name", area.name},
                                   {"type", "screen"},
                                   {"thumbnailSize", Json{{"width", 0}, {"height", 0}}}});
    }
    return NativeReply::ok(Json{{"sources", sources}});
}

NativeReply Engine::desktopCaptureSize(const Json &args)
{
    // A track that exists but keeps no counters gets the same answer as an unknown one.
    auto it = localTracks.find(text(args, "trackId").value_or(QString()));
    if (it == localTracks.end() || !it->second.counters)
        return NativeReply::failed(QStringLiteral("track not found"));
    const auto &c = *it->second.counters;
    return NativeReply::ok(
        Json{{"frames", c.frames.load()}, {"firstWidth", c.firstWidth.load()}, {"firstHeight", c.firstHeight.load()}});
}

NativeReply Engine::desktopCaptureGaps(const Json &args)
{
    auto it = localTracks.find(text(args, "trackId").value_or(QString()));
    if (it == localTracks.end() || !it->second.counters)
        return NativeReply::failed(QStringLiteral("track not found"));
    // The figures are loaded one by one without a lock, so a gap recorded in between may show in
    // some of them and not in others.
    const auto &c = *it->second.counters;
    return NativeReply::ok(Json{
        {"videoCount", c.gapCount.load()}, {"videoTotalMs", c.gapTotalMs.load()}, {"videoMaxMs", c.gapMaxMs.load()}});
}

} // namespace media::gst
