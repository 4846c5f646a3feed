// Background effects on a camera track: "videoTrack/setBackgroundEffect" and
// "videoTrack/backgroundEffectSupported", and the probe that draws the effect into the camera's
// frames before its tee, so every connection and renderer of the track sees the same picture.
#include <QLoggingCategory>

#include <gst/video/video.h>

#include "effects.h"
#include "engine.h"

// Connects the effect chosen over the channel to the frames of a camera track. setBackgroundEffect
// creates the track's effect on first need and attaches drawEffect to the valve's sink pad; later
// calls only reconfigure that effect. For each buffer the probe has the effect draw in place, then
// passes the outcome to reportOutcome, which posts changes as events. Effect settings cross
// threads through FaceMaskEffect's own lock.
Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

// Owned by the pad probe, whose destroy callback deletes it. The shared pointers keep the effect
// and poster alive for as long as the probe exists.
struct EffectProbe
{
    std::shared_ptr<FaceMaskEffect> effect;
    std::shared_ptr<Poster> poster;
    Engine *engine = nullptr;
    QString trackId;
    // -1 equals no Outcome, so the first drawn or noFace result is reported.
    std::atomic<int> lastOutcome{-1};
};

// Tells (once per change) whether the face was found, so a sharp frame is never a silent failure.
void reportOutcome(EffectProbe &p, FaceMaskEffect::Outcome outcome)
{
    const int value = int(outcome);
    // An off outcome returns before the exchange and leaves the last value alone, so drawn, off,
    // drawn is reported once.
    if (outcome == FaceMaskEffect::Outcome::off || p.lastOutcome.exchange(value) == value)
        return;
    const bool found = outcome == FaceMaskEffect::Outcome::drawn;
    // Everything is captured by value because the probe may be deleted before the task runs. The
    // track may be gone by then too, hence the lookup first.
    p.poster->post([e = p.engine, id = p.trackId, found] {
        if (!e->localTracks.count(id))
            return;
        qCInfo(lcMediaNative).noquote() << "background effect of" << id
                                        << (found ? "follows the face" : "found no face; the frame goes out sharp");
        e->emitEvent(QString::fromLatin1(channels::kGlobal),
                     Json{{"event", "backgroundEffectFace"}, {"trackId", id}, {"faceFound", found}});
    });
}

GstPadProbeReturn drawEffect(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *p = static_cast<EffectProbe *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // Checked before the buffer is made writable, so an effect that is switched off costs no copy.
    if (!buffer || p->effect->mode() == FaceMaskEffect::Mode::none)
        return GST_PAD_PROBE_OK;
    GstVideoInfo video;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    const bool known = caps && gst_video_info_from_caps(&video, caps);
    if (caps)
        gst_caps_unref(caps);
    if (!known || GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_I420)
        return GST_PAD_PROBE_OK;
    // This may replace the buffer with a copy and gives up the old reference, so the new pointer
    // must go back into info before any return.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    const auto plane = [&frame](int i) { return static_cast<std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i)); };
    const auto stride = [&frame](int i) { return GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i); };
    const FaceMaskEffect::Outcome outcome =
        p->effect->process(plane(0), stride(0), plane(1), stride(1), plane(2), stride(2), GST_VIDEO_FRAME_WIDTH(&frame),
                           GST_VIDEO_FRAME_HEIGHT(&frame));
    // Unmapped before the buffer travels on; the mapping must not outlive the probe's hold on it.
    gst_video_frame_unmap(&frame);
    reportOutcome(*p, outcome);
    return GST_PAD_PROBE_OK;
}

} // namespace

NativeReply Engine::setBackgroundEffect(const Json &args)
{
    const auto it = localTracks.find(text(args, "trackId").value_or(QString()));
    if (it == localTracks.end() || it->second.kind != u"video")
        return NativeReply::failed(QStringLiteral("videoTrack not found"));
    LocalTrack &track = it->second;
    const QString name = text(args, "mode").value_or(QString());
    // An unknown or missing mode means none, which switches the effect off.
    FaceMaskEffect::Mode mode = name == u"blur"    ? FaceMaskEffect::Mode::blur
                                : name == u"image" ? FaceMaskEffect::Mode::image
                                                   : FaceMaskEffect::Mode::none;
    QImage picture;
    if (mode == FaceMaskEffect::Mode::image) {
        const Json *image = json::member(args, "image");
        if (image && image->is_binary()) {
            const auto &bytes = image->get_binary();
            picture = QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()), int(bytes.size()));
        }
    }
    const bool wanted = mode != FaceMaskEffect::Mode::none;
    // A screen is never masked; a picture that does not decode is no effect.
    const bool drawable = !track.desktop && (mode != FaceMaskEffect::Mode::image || !picture.isNull());
    if (!track.effect) {
        // No detector is loaded while there is nothing to draw. Asking for none answers true,
        // while asking for blur on a screen answers false.
        if (!wanted || !drawable)
            return NativeReply::ok(Json(!wanted));
        track.effect = std::make_shared<FaceMaskEffect>();
        auto *probe = new EffectProbe{track.effect, poster, this, track.id, {}};
        Ref<GstPad> pad(gst_element_get_static_pad(track.valve, "sink"));
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, drawEffect, probe,
                          [](gpointer data) { delete static_cast<EffectProbe *>(data); });
    }
    // A request that cannot be met also ends the effect already running: a picture that does not
    // decode stops an earlier blur and answers false.
    if (wanted && (!drawable || !track.effect->usable())) {
        track.effect->configure(FaceMaskEffect::Mode::none, 0);
        return NativeReply::ok(Json(false));
    }
    track.effect->configure(mode, number(args, "blurRadius").value_or(10.0), std::move(picture));
    return NativeReply::ok(Json(true));
}

NativeReply Engine::backgroundEffectSupported()
{
    // Looks for the model file only, without the cost of loading it.
    return NativeReply::ok(Json(!FaceMaskEffect::cascadeFile().isEmpty()));
}

} // namespace media::gst
