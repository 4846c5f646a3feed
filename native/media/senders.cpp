// Senders and transceivers of a peer connection, and its close and release.
#include <QLoggingCategory>

#include <gst/rtp/gstrtphdrext.h>

#include "engine.h"

Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

Json emptyParameters()
{
    return Json{{"transactionId", ""},
                {"rtcp", Json{{"cname", ""}, {"reducedSize", false}}},
                {"headerExtensions", Json::array()},
                {"encodings", Json::array({Json{{"active", true}, {"priority", "low"}}})},
                {"codecs", Json::array()},
                {"degradationPreference", "balanced"}};
}

QString transceiverName(GstWebRTCRTPTransceiver *t)
{
    return QString::fromUtf8(GST_OBJECT_NAME(t));
}

const char *kindName(GstWebRTCRTPTransceiver *t)
{
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(t, "kind", &kind, nullptr);
    return kind == GST_WEBRTC_KIND_VIDEO ? "video" : "audio";
}

// Opus with DTX: a frame of at most kQuietFrameBytes carries no sound (the frames before DTX
// begins and the comfort noise updates take three bytes, the DTX frames between them one); speech
// takes far more.
constexpr gsize kQuietFrameBytes = 3;
constexpr gsize kDtxFrameBytes = 1;
// How long a quiet stream is still sent in full before its DTX frames stay home: the media
// server tells who is talking from the level of whole windows of packets (50 of them, a second),
// so it must see a window of silent ones before the stream goes quiet, and a listener's playout
// reaches silence before it stops.
constexpr GstClockTime kQuietSentFor = 2 * GST_SECOND;
constexpr GstClockTime kOpusFrame = 20 * GST_MSECOND; // the encoder's frame-size

// The sender's quiet time so far, kept by its streaming thread.
struct QuietHold
{
    GstClockTime quietFor = 0;
};

// Drops the DTX frames of a microphone that has been quiet for kQuietSentFor: a silent member
// sends nothing but a comfort noise update every 400 ms.
GstPadProbeReturn holdQuiet(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    QuietHold *hold = probeShare<QuietHold>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    const gsize size = gst_buffer_get_size(buffer);
    if (size > kQuietFrameBytes) {
        hold->quietFor = 0;
        return GST_PAD_PROBE_OK;
    }
    hold->quietFor += GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : kOpusFrame;
    return size <= kDtxFrameBytes && hold->quietFor > kQuietSentFor ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Keeps a retired sender chain from pushing into its connection again.
GstPadProbeReturn dropAll(GstPad *, GstPadProbeInfo *, gpointer)
{
    return GST_PAD_PROBE_DROP;
}

} // namespace

void Engine::retireSender(Sender &s)
{
    GstElement *bin = s.branch.bin;
    s.trackId.clear();
    s.encoder = nullptr;
    if (!bin) {
        detach(s.branch);
        return;
    }
    // Off the connection at once, so that another chain can take its place; what the chain still
    // holds goes nowhere.
    if (Ref<GstPad> src(gst_element_get_static_pad(bin, "src")); src) {
        gst_pad_add_probe(src.get(), GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, dropAll, nullptr, nullptr);
        if (s.webrtcPad)
            gst_pad_unlink(src.get(), s.webrtcPad.get());
    }
    // Read once nothing more leaves: the last number the chain numbered.
    if (s.payloader) {
        guint seqnum = 0;
        g_object_get(s.payloader, "seqnum", &seqnum, nullptr);
        s.nextSeqnum = int((seqnum + 1) & 0xffff);
        s.payloader = nullptr;
    }
    for (SendLayer &l : s.layers) {
        if (s.feedback)
            s.feedback->route(l.ssrc, nullptr);
        if (l.payloader) {
            guint seqnum = 0;
            g_object_get(l.payloader, "seqnum", &seqnum, nullptr);
            l.nextSeqnum = int((seqnum + 1) & 0xffff);
        }
        l.encoder = l.payloader = l.valve = l.size = l.rate = nullptr;
    }
    // Until the connection's transport is up, webrtcbin holds the buffers a chain pushes, and the
    // chain's thread waits inside it until the transport comes up or the connection stops: the
    // chain stops away from the UI thread.
    detach(
        s.branch, [this, bin] { stopAside(bin); }, true);
}

void Engine::stopAside(GstElement *bin)
{
    // removeBin stops it on the state thread, never here.
    removeBin(bin);
}

Sender *Engine::findSender(Peer &p, const QString &senderId)
{
    for (auto &s : p.senders)
        if (s.id == senderId)
            return &s;
    return nullptr;
}

Json Engine::senderMap(const Sender &s) const
{
    Json track = s.trackId.isEmpty() ? Json::object() : trackMap(s.trackId);
    Json parameters = s.parameters.is_null() ? emptyParameters() : s.parameters;
    // A simulcast sender's encodings name their layers (rid, SSRC) as the chain sends them.
    if (!s.layers.empty())
        parameters["encodings"] = layerEncodings(s);
    return Json{{"senderId", s.id}, {"ownsTrack", false}, {"track", track}, {"rtpParameters", parameters}};
}

Json Engine::receiverMapFor(Peer &p, GstWebRTCRTPTransceiver *t) const
{
    gchar *m = nullptr;
    g_object_get(t, "mid", &m, nullptr);
    const QString mid = QString::fromUtf8(m);
    g_free(m);
    for (const auto &id : p.remoteTracks)
        if (auto it = remoteTracks.find(id); it != remoteTracks.end() && it->second.mid == mid && !mid.isEmpty())
            return Json{{"receiverId", id + QStringLiteral("-receiver")},
                        {"track", trackMap(id)},
                        {"rtpParameters", emptyParameters()}};
    return nullptr;
}

Json Engine::transceiverMap(Peer &p, GstWebRTCRTPTransceiver *t) const
{
    gchar *m = nullptr;
    GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    g_object_get(t, "mid", &m, "direction", &direction, nullptr);
    const QString mid = QString::fromUtf8(m);
    g_free(m);
    Json sender;
    for (const auto &s : p.senders)
        if (s.transceiver.get() == t)
            sender = senderMap(s);
    if (sender.is_null())
        sender = Json{{"senderId", transceiverName(t) + QStringLiteral("-sender")},
                      {"ownsTrack", false},
                      {"track", Json::object()},
                      {"rtpParameters", emptyParameters()}};
    Json receiver = receiverMapFor(p, t);
    if (receiver.is_null())
        receiver = Json{{"receiverId", transceiverName(t) + QStringLiteral("-receiver")},
                        {"track", Json{{"id", transceiverName(t) + QStringLiteral("-track")},
                                       {"label", ""},
                                       {"kind", kindName(t)},
                                       {"enabled", true},
                                       {"settings", Json::object()}}},
                        {"rtpParameters", emptyParameters()}};
    return Json{{"transceiverId", transceiverName(t)},
                {"mid", mid},
                {"direction", directionName(direction)},
                {"sender", sender},
                {"receiver", receiver}};
}

bool Engine::linkSender(Sender &s, const QString &trackId)
{
    auto it = localTracks.find(trackId);
    if (it == localTracks.end() || it->second.kind != s.kind)
        return false;
    const bool audio = s.kind == u"audio";
    const char *description =
        audio ? "queue max-size-time=200000000 leaky=downstream ! audioconvert ! audioresample"
                " ! opusenc name=enc frame-size=20 bitrate=64000 audio-type=voice inband-fec=true dtx=true"
                " ! rtpopuspay name=pay pt=111"
                " ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111,"
                "encoding-params=(string)2\""
              : "queue max-size-buffers=2 leaky=downstream ! videoconvert"
                " ! vp8enc name=enc deadline=1 cpu-used=8 target-bitrate=800000 keyframe-max-dist=60 end-usage=cbr"
                " error-resilient=partitions"
                " ! rtpvp8pay name=pay pt=96 picture-id-mode=15-bit"
                " ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96\"";
    GError *error = nullptr;
    if (!audio && !s.layers.empty()) {
        GstElement *chain = makeSimulcastChain(s);
        if (!chain)
            return false;
        if (Ref<GstElement> funnel(gst_bin_get_by_name(GST_BIN(chain), "funnel")); funnel) {
            for (const SendLayer &l : s.layers)
                if (s.feedback)
                    s.feedback->route(l.ssrc, funnel.get());
        }
        return startSenderChain(s, chain, it->second.tee, trackId);
    }
    GstElement *bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        qCWarning(lcMediaNative) << "no sender chain:" << (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    nameUniquely(bin, "send-");
    s.encoder = Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin), "enc")).get();   // the bin keeps it
    s.payloader = Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin), "pay")).get(); // the bin keeps it
    if (s.ssrc)
        g_object_set(s.payloader, "ssrc", s.ssrc, "timestamp-offset", s.timestampOffset, nullptr);
    if (s.nextSeqnum >= 0)
        g_object_set(s.payloader, "seqnum-offset", s.nextSeqnum, nullptr);
    if (!audio) {
        // The sender's counters go on across the chains that take each other's place.
        if (!s.timing) {
            s.timing = std::make_shared<EncodeTiming>();
            s.timing->slowMs = slowEncodeMs;
        } else {
            std::lock_guard lock(s.timing->mutex);
            s.timing->pending.clear();
        }
        watchEncoder(s.encoder, s.timing);
    }
    if (audio) {
        // The level meta on every buffer becomes the audio-level header extension, which the media
        // server's talking events read.
        if (Ref<GstElement> ext(gst_element_factory_make("rtphdrextclientaudiolevel", nullptr)); ext) {
            gst_rtp_header_extension_set_id(GST_RTP_HEADER_EXTENSION(ext.get()), 1);
            g_signal_emit_by_name(s.payloader, "add-extension", ext.get()); // it takes its own
        }
        Ref<GstPad> encoded(gst_element_get_static_pad(s.payloader, "sink"));
        addSharedProbe(encoded.get(), GST_PAD_PROBE_TYPE_BUFFER, holdQuiet, std::make_shared<QuietHold>());
    }
    return startSenderChain(s, bin, it->second.tee, trackId);
}

bool Engine::startSenderChain(Sender &s, GstElement *bin, GstElement *tee, const QString &trackId)
{
    gst_bin_add(GST_BIN(pipeline), bin);
    Ref<GstPad> src(gst_element_get_static_pad(bin, "src"));
    logFirstBuffer(src.get(), s.kind == u"audio" ? "a sender's audio" : "a sender's video");
    if (gst_pad_link(src.get(), s.webrtcPad.get()) != GST_PAD_LINK_OK)
        qCWarning(lcMediaNative) << "a sender did not link to its connection";
    s.branch = attach(tee, bin);
    s.trackId = trackId;
    return true;
}

NativeReply Engine::addTrack(Peer &p, const Json &args)
{
    if (p.closed)
        return NativeReply::failed(QStringLiteral("the peer connection is closed"));
    const QString trackId = text(args, "trackId").value_or(QString());
    auto it = localTracks.find(trackId);
    if (it == localTracks.end())
        return NativeReply::failed(QStringLiteral("track not found"));
    Sender s;
    s.id = newId("sender-");
    s.kind = it->second.kind;
    s.feedback = p.estimate;
    s.webrtcPad.reset(gst_element_request_pad_simple(p.webrtc, "sink_%u"));
    if (!s.webrtcPad)
        return NativeReply::failed(QStringLiteral("the connection takes no more tracks"));
    if (const Json *ids = json::member(args, "streamIds");
        ids && ids->is_array() && !ids->empty() && (*ids)[0].is_string() &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(s.webrtcPad.get()), "msid"))
        g_object_set(s.webrtcPad.get(), "msid", (*ids)[0].get<std::string>().c_str(), nullptr);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(s.webrtcPad.get(), "transceiver", &transceiver, nullptr);
    s.transceiver.reset(transceiver);
    // A video track asked for with several encodings goes out as that many layers.
    if (const Json *encodings = json::member(args, "sendEncodings");
        s.kind == u"video" && encodings && encodings->is_array() && encodings->size() > 1) {
        s.parameters = Json{{"transactionId", ""},
                            {"rtcp", Json{{"cname", ""}, {"reducedSize", false}}},
                            {"headerExtensions", Json::array()},
                            {"encodings", *encodings},
                            {"codecs", Json::array()},
                            {"degradationPreference", "balanced"}};
        planLayers(s, *encodings);
    }
    if (s.transceiver) {
        // A media server tells the streams of a bundle apart by the SSRCs the offer names (a
        // simulcast sender's first layer here; the offer adds the others).
        s.ssrc = s.layers.empty() ? guint(g_random_int_range(1, G_MAXINT32)) : s.layers.front().ssrc;
        s.timestampOffset = g_random_int();
        GstCaps *caps = rtpCaps(s.kind);
        gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, s.ssrc, nullptr);
        g_object_set(s.transceiver.get(), "codec-preferences", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (!linkSender(s, trackId))
        return NativeReply::failed(QStringLiteral("the track could not be sent"));
    p.senders.push_back(std::move(s));
    return NativeReply::ok(senderMap(p.senders.back()));
}

NativeReply Engine::removeTrack(Peer &p, const Json &args)
{
    Sender *s = findSender(p, text(args, "senderId").value_or(QString()));
    if (!s)
        return NativeReply::ok(Json{{"result", false}});
    retireSender(*s);
    if (s->transceiver) {
        GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
        g_object_get(s->transceiver.get(), "direction", &direction, nullptr);
        g_object_set(s->transceiver.get(), "direction",
                     direction == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV
                         ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY
                         : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE,
                     nullptr);
    }
    return NativeReply::ok(Json{{"result", true}});
}

NativeReply Engine::addTransceiver(Peer &p, const Json &args)
{
    if (p.closed)
        return NativeReply::failed(QStringLiteral("the peer connection is closed"));
    const Json *init = json::member(args, "transceiverInit");
    const auto direction = directionFrom(init ? text(*init, "direction").value_or(QStringLiteral("sendrecv"))
                                              : QStringLiteral("sendrecv"));
    if (!direction)
        return NativeReply::failed(QStringLiteral("unknown direction"));
    const QString trackId = text(args, "trackId").value_or(QString());
    if (!trackId.isEmpty() && localTracks.count(trackId)) {
        Json trackArgs{{"trackId", trackId}};
        if (init && init->contains("sendEncodings"))
            trackArgs["sendEncodings"] = (*init)["sendEncodings"];
        if (init && init->contains("streamIds"))
            trackArgs["streamIds"] = (*init)["streamIds"];
        NativeReply added = addTrack(p, trackArgs);
        if (added.error)
            return added;
        Sender &s = p.senders.back();
        if (s.transceiver)
            g_object_set(s.transceiver.get(), "direction", *direction, nullptr);
        if (init && init->contains("sendEncodings") && s.layers.empty())
            s.parameters = Json{{"transactionId", ""},
                                {"rtcp", Json{{"cname", ""}, {"reducedSize", false}}},
                                {"headerExtensions", Json::array()},
                                {"encodings", (*init)["sendEncodings"]},
                                {"codecs", Json::array()},
                                {"degradationPreference", "balanced"}};
        return NativeReply::ok(transceiverMap(p, s.transceiver.get()));
    }
    const QString kind = text(args, "mediaType").value_or(QStringLiteral("audio"));
    if (kind != u"audio" && kind != u"video")
        return NativeReply::failed(QStringLiteral("unknown media type"));
    GstCaps *caps = rtpCaps(kind);
    GstWebRTCRTPTransceiver *t = nullptr;
    g_signal_emit_by_name(p.webrtc, "add-transceiver", *direction, caps, &t);
    gst_caps_unref(caps);
    Ref<GstWebRTCRTPTransceiver> made(t); // webrtcbin keeps it
    if (!made)
        return NativeReply::failed(QStringLiteral("the transceiver was not made"));
    return NativeReply::ok(transceiverMap(p, made.get()));
}

NativeReply Engine::replaceTrack(Peer &p, const Json &args)
{
    Sender *s = findSender(p, text(args, "rtpSenderId").value_or(QString()));
    if (!s)
        return NativeReply::failed(QStringLiteral("sender not found"));
    const QString trackId = text(args, "trackId").value_or(QString());
    if (!trackId.isEmpty() && !localTracks.count(trackId))
        return NativeReply::failed(QStringLiteral("track not found"));
    retireSender(*s);
    if (!trackId.isEmpty() && !linkSender(*s, trackId))
        return NativeReply::failed(QStringLiteral("the track could not be sent"));
    return NativeReply::ok();
}

NativeReply Engine::setSenderParameters(Peer &p, const Json &args)
{
    Sender *s = findSender(p, text(args, "rtpSenderId").value_or(QString()));
    const Json *parameters = json::member(args, "parameters");
    if (!s || !parameters || !parameters->is_object())
        return NativeReply::ok(Json{{"result", false}});
    s->parameters = *parameters;
    const Json *encodings = json::member(*parameters, "encodings");
    if (!s->layers.empty()) {
        if (encodings && encodings->is_array())
            applyLayerParameters(*s, *encodings);
        return NativeReply::ok(Json{{"result", true}});
    }
    if (encodings && encodings->is_array() && !encodings->empty() && s->encoder) {
        if (auto bitrate = number((*encodings)[0], "maxBitrate"); bitrate && *bitrate > 0) {
            if (s->kind == u"audio")
                g_object_set(s->encoder, "bitrate", gint(std::clamp(*bitrate, 4000.0, 510000.0)), nullptr);
            else
                g_object_set(s->encoder, "target-bitrate", gint(std::clamp(*bitrate, 30000.0, 8000000.0)), nullptr);
        }
    }
    return NativeReply::ok(Json{{"result", true}});
}

NativeReply Engine::setCodecPreferences(Peer &p, const Json &args)
{
    const QString id = text(args, "transceiverId").value_or(QString());
    GArray *all = nullptr;
    g_signal_emit_by_name(p.webrtc, "get-transceivers", &all);
    GstWebRTCRTPTransceiver *found = nullptr;
    for (guint i = 0; all && i < all->len; ++i) {
        auto *t = g_array_index(all, GstWebRTCRTPTransceiver *, i);
        if (transceiverName(t) == id)
            found = t;
    }
    NativeReply out = NativeReply::failed(QStringLiteral("transceiver not found"));
    if (found) {
        out = NativeReply::failed(QStringLiteral("none of the codecs is supported"));
        const Json *codecs = json::member(args, "codecs");
        for (const Json &c : codecs && codecs->is_array() ? *codecs : Json::array()) {
            const QString mime = text(c, "mimeType").value_or(QString()).toLower();
            if (mime == u"audio/opus" || mime == u"video/vp8") {
                GstCaps *caps = rtpCaps(mime.startsWith(u"audio") ? QStringLiteral("audio") : QStringLiteral("video"));
                g_object_set(found, "codec-preferences", caps, nullptr);
                gst_caps_unref(caps);
                out = NativeReply::ok();
                break;
            }
        }
    }
    if (all)
        g_array_unref(all);
    return out;
}

NativeReply Engine::closePeer(Peer &p)
{
    if (p.closed)
        return NativeReply::ok();
    p.closed = true;
    const QString channel = channels::kPeerConnectionPrefix + p.id;
    for (auto &[key, c] : p.channels)
        gst_webrtc_data_channel_close(c.channel.get());
    GstElement *webrtc = p.webrtc;
    const std::vector<QString> tracks = p.remoteTracks;
    // The connection stops only once every branch it takes from or feeds is unlinked: a stopping
    // connection would otherwise reach back into capture chains that still feed other connections.
    // The sender chains go only after it: until the connection's transport is up, webrtcbin holds
    // their buffers, and a chain stopped while one of its threads waits there never stops.
    std::vector<GstElement *> senderBins;
    for (const auto &sender : p.senders)
        if (sender.branch.bin)
            senderBins.push_back(sender.branch.bin);
    auto finish = [this, webrtc, tracks, channel, senderBins] {
        // The mixer's pads go first, before anything stops: while the sound output stalls, a
        // decode chain's thread waits in the mixer for room; once the chain's queue is full (a
        // second of sound), the connection's own receiving thread waits in that queue too, and
        // stopping the connection would wait on it for as long as the output stalls. A released
        // pad answers "flushing" to the chain, which lets both threads go.
        for (const auto &t : tracks) {
            auto it = remoteTracks.find(t);
            if (it == remoteTracks.end() || !it->second.bin || !it->second.volume)
                continue;
            Ref<GstPad> out(gst_element_get_static_pad(it->second.bin, "src"));
            if (Ref<GstPad> mixerPad(out && mixer ? gst_pad_get_peer(out.get()) : nullptr); mixerPad)
                gst_element_release_request_pad(mixer, mixerPad.get());
        }
        removeBin(webrtc);
        for (GstElement *bin : senderBins)
            removeBin(bin);
        for (const auto &t : tracks) {
            auto it = remoteTracks.find(t);
            if (it == remoteTracks.end())
                continue;
            removeBin(it->second.bin);
            removeBin(it->second.tee);
            remoteTracks.erase(it);
        }
        emitEvent(channel, Json{{"event", "signalingState"}, {"state", "closed"}});
        emitEvent(channel, Json{{"event", "peerConnectionState"}, {"state", "closed"}});
    };
    auto pending = std::make_shared<int>(1);
    auto step = [pending, finish] {
        if (--*pending == 0)
            finish();
    };
    for (auto &s : p.senders) {
        ++*pending;
        detach(s.branch, step, true);
        s.trackId.clear();
    }
    for (auto &[id, r] : renderers)
        if (std::find(tracks.begin(), tracks.end(), r.trackId) != tracks.end()) {
            ++*pending;
            detach(r.branch, step);
            r.trackId.clear();
        }
    step();
    p.webrtc = nullptr;
    return NativeReply::ok();
}

void Engine::disposePeer(const QString &pcId)
{
    auto it = peers.find(pcId);
    if (it == peers.end())
        return;
    closePeer(*it->second); // its transceivers, pads and channels go with it
    for (auto sit = streams.begin(); sit != streams.end();)
        sit = sit->second.ownerTag == pcId ? streams.erase(sit) : std::next(sit);
    peers.erase(it);
}

} // namespace media::gst
