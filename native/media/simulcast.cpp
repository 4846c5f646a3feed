// A simulcast video sender: webrtcbin sends one stream per transceiver, so a sender asked for with
// several encodings gets one chain with a branch per layer (videorate, a valve for its `active`,
// vp8enc at its own target, rtpvp8pay with its own SSRC and picture ids), joined by an rtpfunnel
// into the transceiver's one pad. The layers are scaled in a cascade, each from the one above it
// (the top from the capture), with the chain's own 2x2-mean scaler (downscale.cpp). A key frame
// request of the far end names the layer's SSRC; the funnel hands it to that branch.
#include <QLoggingCategory>

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

#include "engine.h"

Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

constexpr std::size_t kMostLayers = 3;

int evenDown(int n)
{
    return std::max(2, n - (n % 2));
}

// The capture's size as its caps reach the chain: each layer's filter follows it.
GstPadProbeReturn shapeFromCaps(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo video;
    if (!caps || !gst_video_info_from_caps(&video, caps))
        return GST_PAD_PROBE_OK;
    auto *shape = static_cast<std::shared_ptr<LayerShape> *>(data)->get();
    {
        std::lock_guard lock(shape->mutex);
        shape->width = GST_VIDEO_INFO_WIDTH(&video);
        shape->height = GST_VIDEO_INFO_HEIGHT(&video);
    }
    shape->apply();
    return GST_PAD_PROBE_OK;
}

} // namespace

void LayerShape::apply()
{
    std::lock_guard lock(mutex);
    if (width <= 0 || height <= 0)
        return;
    // From the top down: each layer is scaled from the one above it, so none is larger than it.
    int aboveW = width, aboveH = height;
    for (std::size_t k = std::min(filters.size(), scales.size()); k-- > 0;) {
        const double scale = std::max(1.0, scales[k]);
        const int w = std::min(aboveW, evenDown(int(std::floor(width / scale))));
        const int h = std::min(aboveH, evenDown(int(std::floor(height / scale))));
        GstCaps *caps =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, w, "height",
                                G_TYPE_INT, h, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        g_object_set(filters[k], "caps", caps, nullptr);
        gst_caps_unref(caps);
        aboveW = w;
        aboveH = h;
    }
}

void Engine::planLayers(Sender &s, const Json &encodings)
{
    const std::size_t n = std::min(encodings.size(), kMostLayers);
    static const char *const kRids[] = {"q", "h", "f"};
    s.layers.clear();
    s.shape = std::make_shared<LayerShape>();
    for (std::size_t i = 0; i < n; ++i) {
        const Json &e = encodings[i];
        SendLayer layer;
        layer.rid = text(e, "rid").value_or(QString::fromLatin1(kRids[kMostLayers - n + i]));
        layer.scale = std::max(1.0, number(e, "scaleResolutionDownBy").value_or(std::ldexp(1.0, int(n - 1 - i))));
        layer.active = !e.contains("active") || !e["active"].is_boolean() || e["active"].get<bool>();
        guint ssrc = 0;
        do {
            ssrc = guint(g_random_int_range(1, G_MAXINT32));
        } while (std::any_of(s.layers.begin(), s.layers.end(), [ssrc](const SendLayer &l) { return l.ssrc == ssrc; }));
        layer.ssrc = ssrc;
        layer.timing = std::make_shared<EncodeTiming>();
        layer.timing->slowMs = slowEncodeMs;
        s.layers.push_back(std::move(layer));
        s.shape->scales.push_back(s.layers.back().scale);
    }
    s.ssrc = s.layers.empty() ? s.ssrc : s.layers.front().ssrc;
}

GstElement *Engine::makeSimulcastChain(Sender &s)
{
    // The funnel's output goes to the transceiver with the one codec the offer names.
    registerDownscale();
    const QByteArray top = QByteArray::number(qulonglong(s.layers.size()));
    QByteArray description =
        "rtpfunnel name=funnel ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,"
        "clock-rate=90000,payload=96\" "
        "queue max-size-buffers=2 leaky=downstream ! videoconvert ! video/x-raw,format=I420"
        " ! tee name=split" +
        top;
    for (std::size_t i = s.layers.size(); i-- > 0;) {
        const QByteArray n = QByteArray::number(qulonglong(i));
        const QByteArray above = QByteArray::number(qulonglong(i + 1));
        description += " split" + above +
                       ". ! queue max-size-buffers=2 leaky=downstream ! vebrindownscale"
                       " ! capsfilter name=size" +
                       n + " ! tee name=split" + n;
        description += " split" + n + ". ! queue max-size-buffers=2 leaky=downstream ! videorate name=rate" + n +
                       " drop-only=true ! valve name=gate" + n + " ! vp8enc name=enc" + n +
                       " deadline=1 cpu-used=8 target-bitrate=800000 keyframe-max-dist=60 end-usage=cbr"
                       " error-resilient=partitions ! rtpvp8pay name=pay" +
                       n + " pt=96 picture-id-mode=15-bit ! funnel.";
    }
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!bin) {
        qCWarning(lcMediaNative) << "no simulcast chain:" << (error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    nameUniquely(bin, "send-");
    const auto child = [bin](const char *name, std::size_t i) {
        // The bin keeps it.
        return Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin), (name + std::to_string(i)).c_str())).get();
    };
    s.shape->filters.clear();
    for (std::size_t i = 0; i < s.layers.size(); ++i) {
        SendLayer &l = s.layers[i];
        l.encoder = child("enc", i);
        l.payloader = child("pay", i);
        l.valve = child("gate", i);
        l.size = child("size", i);
        l.rate = child("rate", i);
        s.shape->filters.push_back(l.size);
        g_object_set(l.payloader, "ssrc", l.ssrc, "timestamp-offset", s.timestampOffset, nullptr);
        if (l.nextSeqnum >= 0)
            g_object_set(l.payloader, "seqnum-offset", l.nextSeqnum, nullptr);
        g_object_set(l.valve, "drop", !l.active, nullptr);
        {
            std::lock_guard lock(l.timing->mutex);
            l.timing->pending.clear();
        }
        watchEncoder(l.encoder, l.timing);
    }
    {
        std::lock_guard lock(s.shape->mutex);
        s.shape->width = 0;
        s.shape->height = 0;
    }
    if (Ref<GstPad> sink(gst_element_get_static_pad(bin, "sink")); sink)
        gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, shapeFromCaps,
                          new std::shared_ptr<LayerShape>(s.shape),
                          [](gpointer p) { delete static_cast<std::shared_ptr<LayerShape> *>(p); });
    if (s.parameters.is_object())
        if (const Json *encodings = json::member(s.parameters, "encodings"); encodings && encodings->is_array())
            applyLayerParameters(s, *encodings);
    return bin;
}

void Engine::applyLayerParameters(Sender &s, const Json &encodings)
{
    bool reshaped = false;
    for (std::size_t i = 0; i < s.layers.size() && i < encodings.size(); ++i) {
        SendLayer &l = s.layers[i];
        const Json &e = encodings[i];
        if (auto bitrate = number(e, "maxBitrate"); bitrate && *bitrate > 0 && l.encoder)
            g_object_set(l.encoder, "target-bitrate", gint(std::clamp(*bitrate, 30000.0, 8000000.0)), nullptr);
        if (auto fps = number(e, "maxFramerate"); fps && *fps >= 1 && l.rate)
            g_object_set(l.rate, "max-rate", gint(std::min(*fps, 240.0)), nullptr);
        if (auto scale = number(e, "scaleResolutionDownBy");
            scale && *scale >= 1 && std::abs(*scale - l.scale) > 1e-6) {
            l.scale = *scale;
            std::lock_guard lock(s.shape->mutex);
            if (i < s.shape->scales.size())
                s.shape->scales[i] = *scale;
            reshaped = true;
        }
        if (const Json *active = json::member(e, "active");
            active && active->is_boolean() && active->get<bool>() != l.active) {
            l.active = active->get<bool>();
            if (l.valve)
                g_object_set(l.valve, "drop", !l.active, nullptr);
            // A layer let through again starts with a key frame: its viewers decode from there.
            if (l.active && l.encoder)
                gst_element_send_event(l.encoder,
                                       gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        }
    }
    if (reshaped && s.shape)
        s.shape->apply();
}

Json Engine::layerEncodings(const Sender &s) const
{
    const Json *given = s.parameters.is_object() ? json::member(s.parameters, "encodings") : nullptr;
    Json out = Json::array();
    for (std::size_t i = 0; i < s.layers.size(); ++i) {
        const SendLayer &l = s.layers[i];
        Json e =
            given && given->is_array() && i < given->size() && (*given)[i].is_object() ? (*given)[i] : Json::object();
        e["rid"] = l.rid.toStdString();
        e["ssrc"] = qint64(l.ssrc);
        e["active"] = l.active;
        e["scaleResolutionDownBy"] = l.scale;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace media::gst
