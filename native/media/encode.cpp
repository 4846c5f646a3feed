// A video sender's encoder, timed: frames are noted as they enter the encoder's sink pad and
// matched by timestamp as they leave its source pad; the sender's statistics report the count,
// the total time, the rate of the last second and whether encoding falls behind the frame rate.
#include <QLoggingCategory>

#include <gst/video/video.h>

#include <cmath>

#include "engine.h"
#include "remb.h"

Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

constexpr gint64 kRateWindowUs = 1000000;
constexpr std::size_t kMostPending = 64; // frames an encoder holds at once, at most
constexpr double kMeanWeight = 0.1;      // of the newest frame in the moving mean

GstPadProbeReturn encoderIn(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *timing = static_cast<EncodeTiming *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            GstVideoInfo video;
            if (caps && gst_video_info_from_caps(&video, caps)) {
                std::lock_guard lock(timing->mutex);
                timing->width = GST_VIDEO_INFO_WIDTH(&video);
                timing->height = GST_VIDEO_INFO_HEIGHT(&video);
                timing->framePeriodMs = GST_VIDEO_INFO_FPS_N(&video) > 0
                                            ? 1000.0 * GST_VIDEO_INFO_FPS_D(&video) / GST_VIDEO_INFO_FPS_N(&video)
                                            : 0.0;
            }
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    {
        std::lock_guard lock(timing->mutex);
        timing->pending.emplace_back(GST_BUFFER_PTS(buffer), g_get_monotonic_time());
        while (timing->pending.size() > kMostPending)
            timing->pending.pop_front();
    }
    // The test half's slow encoder: the frame waits here, inside the timed span, on the chain's
    // own thread, so that the chain falls behind as it would with an encoder too slow for it.
    if (timing->slowMs) {
        if (const int ms = timing->slowMs->load(); ms > 0)
            g_usleep(gulong(ms) * 1000);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn encoderOut(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *timing = static_cast<EncodeTiming *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER))
        return GST_PAD_PROBE_OK;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const gint64 now = g_get_monotonic_time();
    std::lock_guard lock(timing->mutex);
    // Frames before this one that never came out were dropped by the encoder.
    while (!timing->pending.empty() && GST_CLOCK_TIME_IS_VALID(pts) &&
           GST_CLOCK_TIME_IS_VALID(timing->pending.front().first) && timing->pending.front().first < pts)
        timing->pending.pop_front();
    if (timing->pending.empty())
        return GST_PAD_PROBE_OK;
    const gint64 entered = timing->pending.front().second;
    timing->pending.pop_front();
    const double ms = double(now - entered) / 1000.0;
    ++timing->framesEncoded;
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
        ++timing->keyFramesEncoded;
    timing->totalEncodeSeconds += ms / 1000.0;
    timing->meanEncodeMs =
        timing->framesEncoded == 1 ? ms : timing->meanEncodeMs + kMeanWeight * (ms - timing->meanEncodeMs);
    timing->recent.push_back(now);
    while (!timing->recent.empty() && timing->recent.front() <= now - kRateWindowUs)
        timing->recent.pop_front();
    return GST_PAD_PROBE_OK;
}

// The pair of a connection's statistics that its media goes over: the nominated one, else the
// first; none when there is no pair.
Json *selectedPair(Json &stats)
{
    Json *first = nullptr;
    for (Json &entry : stats) {
        if (entry.value("type", std::string()) != "candidate-pair")
            continue;
        const Json &values = entry["values"];
        if (values.value("nominated", false) || values.value("selected", false))
            return &entry;
        if (!first)
            first = &entry;
    }
    return first;
}

using EstimateRef = std::shared_ptr<SendEstimate>;

void dropEstimate(gpointer data, GClosure *)
{
    delete static_cast<EstimateRef *>(data);
}

// An RTP session's feedback: a REMB (application feedback of a payload-specific message) is the
// far end's estimate; a key frame request (PLI, FIR) for a simulcast layer goes to its encoder.
void onFeedback(GObject *, guint type, guint fbtype, guint, guint mediaSsrc, GstBuffer *fci, gpointer data)
{
    constexpr guint kPayloadSpecific = 206;
    constexpr guint kPli = 1;
    constexpr guint kFir = 4;
    constexpr guint kApplication = 15;
    SendEstimate &estimate = **static_cast<EstimateRef *>(data);
    if (type == kPayloadSpecific && fbtype == kPli) {
        estimate.requestKeyFrame(mediaSsrc);
        return;
    }
    if (type == kPayloadSpecific && fbtype == kFir && fci) {
        GstMapInfo map;
        if (gst_buffer_map(fci, &map, GST_MAP_READ)) {
            for (gsize at = 0; at + 8 <= map.size; at += 8) // an SSRC, a sequence number, 3 bytes reserved
                estimate.requestKeyFrame(GST_READ_UINT32_BE(map.data + at));
            gst_buffer_unmap(fci, &map);
        }
        return;
    }
    if (type != kPayloadSpecific || fbtype != kApplication || !fci)
        return;
    GstMapInfo map;
    if (!gst_buffer_map(fci, &map, GST_MAP_READ))
        return;
    if (const std::optional<double> bits = rembBitrate(map.data, map.size)) {
        if ((*static_cast<EstimateRef *>(data))->bitsPerSecond.exchange(*bits) < 0)
            qCDebug(lcMediaNative) << "the first send estimate:" << *bits << "bit/s";
    }
    gst_buffer_unmap(fci, &map);
}

// A new source of an RTP session: the first of each session connects its feedback.
void onNewSsrc(GstElement *rtpbin, guint session, guint, gpointer data)
{
    const EstimateRef &estimate = *static_cast<EstimateRef *>(data);
    if (session >= 32)
        return;
    const std::uint32_t bit = std::uint32_t(1) << session;
    if (estimate->watchedSessions.fetch_or(bit) & bit)
        return;
    GObject *internal = nullptr;
    g_signal_emit_by_name(rtpbin, "get-internal-session", session, &internal);
    if (!internal)
        return;
    g_signal_connect_data(internal, "on-feedback-rtcp", G_CALLBACK(onFeedback), new EstimateRef(estimate), dropEstimate,
                          GConnectFlags(0));
    g_object_unref(internal);
}

} // namespace

SendEstimate::~SendEstimate() = default;

void SendEstimate::route(guint ssrc, GstElement *funnel)
{
    std::lock_guard lock(mutex);
    keyFrameRoutes.erase(ssrc);
    if (funnel)
        keyFrameRoutes.emplace(ssrc, Ref<GstElement>::share(funnel));
}

void SendEstimate::requestKeyFrame(guint ssrc)
{
    Ref<GstPad> src;
    {
        std::lock_guard lock(mutex);
        if (auto it = keyFrameRoutes.find(ssrc); it != keyFrameRoutes.end())
            src.reset(gst_element_get_static_pad(it->second.get(), "src"));
    }
    if (!src)
        return;
    // The funnel sends it on to the branch whose payloader sends that SSRC.
    gst_pad_send_event(src.get(),
                       gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                            gst_structure_new("GstForceKeyUnit", "ssrc", G_TYPE_UINT, ssrc,
                                                              "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr)));
}

void watchSendEstimate(GstElement *webrtc, const std::shared_ptr<SendEstimate> &estimate)
{
    Ref<GstElement> rtpbin(gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin"));
    if (!rtpbin)
        return;
    g_signal_connect_data(rtpbin.get(), "on-new-ssrc", G_CALLBACK(onNewSsrc), new EstimateRef(estimate), dropEstimate,
                          GConnectFlags(0));
}

EncodeTiming::Reading EncodeTiming::read(gint64 nowUs) const
{
    std::lock_guard lock(mutex);
    Reading r;
    r.framesEncoded = framesEncoded;
    r.keyFramesEncoded = keyFramesEncoded;
    r.totalEncodeSeconds = totalEncodeSeconds;
    std::size_t inWindow = 0;
    for (gint64 t : recent)
        inWindow += t > nowUs - kRateWindowUs ? 1 : 0;
    r.framesPerSecond = double(inWindow) * 1e6 / double(kRateWindowUs);
    r.width = width;
    r.height = height;
    r.behind = framePeriodMs > 0 && framesEncoded > 0 && meanEncodeMs > framePeriodMs;
    return r;
}

void watchEncoder(GstElement *encoder, const std::shared_ptr<EncodeTiming> &timing)
{
    auto keep = [](const std::shared_ptr<EncodeTiming> &t) { return new std::shared_ptr<EncodeTiming>(t); };
    auto drop = [](gpointer p) { delete static_cast<std::shared_ptr<EncodeTiming> *>(p); };
    if (Ref<GstPad> sink(gst_element_get_static_pad(encoder, "sink")); sink) {
        auto *held = keep(timing);
        gst_pad_add_probe(
            sink.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            [](GstPad *pad, GstPadProbeInfo *info, gpointer data) {
                return encoderIn(pad, info, static_cast<std::shared_ptr<EncodeTiming> *>(data)->get());
            },
            held, drop);
    }
    if (Ref<GstPad> src(gst_element_get_static_pad(encoder, "src")); src) {
        auto *held = keep(timing);
        gst_pad_add_probe(
            src.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *pad, GstPadProbeInfo *info, gpointer data) {
                return encoderOut(pad, info, static_cast<std::shared_ptr<EncodeTiming> *>(data)->get());
            },
            held, drop);
    }
}

std::vector<SenderFigures> senderFigures(const Peer &peer)
{
    const gint64 now = g_get_monotonic_time();
    std::vector<SenderFigures> out;
    for (const Sender &s : peer.senders) {
        if (s.trackId.isEmpty())
            continue;
        // A simulcast sender reports each layer on its own SSRC.
        for (const SendLayer &l : s.layers) {
            if (!l.encoder)
                continue;
            SenderFigures f;
            f.ssrc = l.ssrc;
            f.kind = s.kind.toStdString();
            f.trackId = s.trackId.toStdString();
            gint target = 0;
            g_object_get(l.encoder, "target-bitrate", &target, nullptr);
            f.targetBitrate = double(target);
            f.encoder = l.timing->read(now);
            f.rid = l.rid.toStdString();
            f.active = l.active;
            out.push_back(std::move(f));
        }
        if (!s.encoder)
            continue;
        SenderFigures f;
        f.ssrc = s.ssrc;
        f.kind = s.kind.toStdString();
        f.trackId = s.trackId.toStdString();
        gint target = 0;
        g_object_get(s.encoder, s.kind == u"audio" ? "bitrate" : "target-bitrate", &target, nullptr);
        f.targetBitrate = double(target);
        if (s.timing)
            f.encoder = s.timing->read(now);
        out.push_back(std::move(f));
    }
    return out;
}

void addSenderStats(const std::vector<SenderFigures> &senders, double estimateBits, const QString &peerId, Json &stats)
{
    double targetBits = 0;
    for (const SenderFigures &s : senders) {
        targetBits += s.active ? s.targetBitrate : 0;
        for (Json &entry : stats) {
            if (entry.value("type", std::string()) != "outbound-rtp")
                continue;
            Json &values = entry["values"];
            if (!values.contains("ssrc") || !values["ssrc"].is_number() ||
                guint(values["ssrc"].get<qint64>()) != s.ssrc)
                continue;
            values["kind"] = s.kind;
            values["trackIdentifier"] = s.trackId;
            if (!s.rid.empty()) {
                values["rid"] = s.rid;
                values["active"] = s.active;
            }
            values["targetBitrate"] = s.targetBitrate;
            if (!s.encoder)
                continue;
            const EncodeTiming::Reading &r = *s.encoder;
            values["encoderImplementation"] = "libvpx";
            values["framesEncoded"] = r.framesEncoded;
            values["keyFramesEncoded"] = r.keyFramesEncoded;
            values["totalEncodeTime"] = r.totalEncodeSeconds;
            values["framesPerSecond"] = r.framesPerSecond;
            if (r.width > 0 && r.height > 0) {
                values["frameWidth"] = r.width;
                values["frameHeight"] = r.height;
            }
            values["qualityLimitationReason"] = r.behind ? "cpu" : "none";
        }
    }
    // The connection has no congestion estimate of its own: what it can send is what the far end
    // last said it may (REMB), else what its encoders are set to send.
    const double available = estimateBits >= 0 ? estimateBits : targetBits;
    if (available <= 0 && estimateBits < 0)
        return;
    if (Json *pair = selectedPair(stats)) {
        (*pair)["values"]["availableOutgoingBitrate"] = available;
        return;
    }
    stats.push_back(Json{{"id", "candidate-pair-" + peerId.toStdString()},
                         {"type", "candidate-pair"},
                         {"timestamp", double(g_get_real_time()) / 1000.0},
                         {"values", Json{{"nominated", true}, {"availableOutgoingBitrate", available}}}});
}

} // namespace media::gst
