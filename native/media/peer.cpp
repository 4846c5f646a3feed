// Peer connections on webrtcbin: descriptions, candidates, senders and transceivers, remote tracks.
#include <QLoggingCategory>
#include <QUrl>

#include <gst/rtp/gstrtphdrext.h>
#include <gst/sdp/sdp.h>

#include "engine.h"
#include "simulcast_sdp.h"

// Signals from webrtcbin arrive on GStreamer's threads, where a handler copies what it needs and
// posts the rest; the posted work finds the peer again by its id, because the peer may be gone by
// then. Requests from the program go the other way: the Engine methods emit an action signal on
// webrtcbin, and where the answer comes later, a promise carries it back through promiseDone and
// the same poster. A remote track crosses both sides: onPadAdded builds its decode chain on the
// streaming thread, then onRemotePad registers and announces it. The peers, remoteTracks and
// streams maps belong to the posted side, so a signal handler must not touch them directly.
Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

// What a webrtcbin callback knows: it runs on GStreamer's threads and hands its work over.
struct PeerSignals
{
    // A plain pointer that does not keep the engine alive, so the engine must outlive the handlers
    // and the posted work that use it.
    Engine *engine;
    std::shared_ptr<Poster> poster;
    // Posted work captures this id and not a Peer pointer, so a peer removed in the meantime is
    // simply not found.
    QString pcId;
};

// Each connection owns its own heap copy of the shared pointer, deleted by GLib when the handler
// is disconnected or the element is finalized; the context therefore lives as long as its last
// handler. G_CALLBACK erases the callback's type, so the compiler does not check that its
// parameters match the signal's.
template <typename F>
void connect(GstElement *webrtc, const char *signal, F callback, const std::shared_ptr<PeerSignals> &ctx)
{
    g_signal_connect_data(
        webrtc, signal, G_CALLBACK(callback), new std::shared_ptr<PeerSignals>(ctx),
        [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<PeerSignals> *>(data); }, GConnectFlags(0));
}

// The reference holds only while the handler is connected. Handlers copy the fields they need into
// the posted lambda and never capture the reference itself.
PeerSignals &ctxOf(gpointer data)
{
    return **static_cast<std::shared_ptr<PeerSignals> *>(data);
}

void onNegotiationNeeded(GstElement *, gpointer data)
{
    auto &c = ctxOf(data);
    // The peer is looked up only when the work runs, since it may have been removed between the
    // signal and this moment.
    c.poster->post([e = c.engine, id = c.pcId] {
        if (e->peers.count(id))
            e->emitEvent(channels::kPeerConnectionPrefix + id, Json{{"event", "onRenegotiationNeeded"}});
    });
}

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    auto &c = ctxOf(data);
    // The candidate text is only lent for the length of the signal, so it is copied into a QString
    // before the work is posted.
    c.poster->post([e = c.engine, id = c.pcId, mline, cand = QString::fromUtf8(candidate)] {
        auto it = e->peers.find(id);
        if (it == e->peers.end() || it->second->closed)
            return;
        // Stays null when there is no transceiver for the section or it has no mid yet; the
        // program side then has only sdpMLineIndex to go by.
        Json mid = nullptr;
        GstWebRTCRTPTransceiver *got = nullptr;
        g_signal_emit_by_name(it->second->webrtc, "get-transceiver", gint(mline), &got);
        // The action signal returns a reference of our own, which Ref takes over and drops.
        if (Ref<GstWebRTCRTPTransceiver> t(got); t) {
            gchar *m = nullptr;
            g_object_get(t.get(), "mid", &m, nullptr);
            if (m)
                mid = m;
            g_free(m);
        }
        e->emitEvent(channels::kPeerConnectionPrefix + id,
                     Json{{"event", "onCandidate"},
                          {"candidate", Json{{"candidate", cand}, {"sdpMid", mid}, {"sdpMLineIndex", qint64(mline)}}}});
    });
}

void onStateNotify(GObject *webrtc, GParamSpec *spec, gpointer data)
{
    // One handler serves the four state properties connectPeerSignals watches, and the property's
    // name decides which event is sent.
    auto &c = ctxOf(data);
    const QByteArray property = g_param_spec_get_name(spec);
    gint state = 0;
    // Read here and not in the posted work, so that two quick changes are not both reported with
    // the state that holds when the posts finally run.
    g_object_get(webrtc, property.constData(), &state, nullptr);
    const char *event = nullptr;
    const char *name = nullptr;
    if (property == "signaling-state") {
        event = "signalingState";
        name = signalingName(GstWebRTCSignalingState(state));
    } else if (property == "connection-state") {
        event = "peerConnectionState";
        name = connectionName(GstWebRTCPeerConnectionState(state));
    } else if (property == "ice-connection-state") {
        event = "iceConnectionState";
        name = iceConnectionName(GstWebRTCICEConnectionState(state));
    } else {
        // Whatever is not matched above is taken for the gathering state. Watching a fifth
        // property in connectPeerSignals needs a branch of its own here, or it would be reported
        // as gathering.
        event = "iceGatheringState";
        name = iceGatheringName(GstWebRTCICEGatheringState(state));
    }
    // Of the four event names only signalingState begins with an s, so this one letter tells them
    // apart.
    if (event[0] != 's') // the connection's transport, not its negotiation
        qCDebug(lcMediaNative) << c.pcId << event << name;
    c.poster->post([e = c.engine, id = c.pcId, event, name] {
        auto it = e->peers.find(id);
        if (it != e->peers.end() && !it->second->closed)
            e->emitEvent(channels::kPeerConnectionPrefix + id, Json{{"event", event}, {"state", name}});
    });
}

// Runs on the streaming thread for each buffer leaving a remote audio chain and always lets it
// pass. The count it keeps is what getStats reports as totalSamplesReceived.
GstPadProbeReturn countPlayout(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *tap = probeShare<PlayoutTap>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    const gsize bytes = gst_buffer_get_size(buffer);
    // The chain's caps fix mono 32-bit floats, so bytes divided by four is the number of samples:
    // a 10 ms buffer of 1920 bytes adds 480. With more channels this would count every channel's
    // samples.
    tap->samples += qint64(bytes / sizeof(float));
    if (tap->keep) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto *s = reinterpret_cast<const float *>(map.data);
            std::lock_guard lock(tap->mutex);
            tap->kept.insert(tap->kept.end(), s, s + map.size / sizeof(float));
            // Four seconds at 48 kHz, 192000 samples. When a buffer of 480 takes the store to
            // 192480, the oldest 480 are erased from the front, so the newest sound remains.
            constexpr std::size_t kKeep = 48000 * 4;
            if (tap->kept.size() > kKeep)
                tap->kept.erase(tap->kept.begin(), tap->kept.begin() + std::ptrdiff_t(tap->kept.size() - kKeep));
            gst_buffer_unmap(buffer, &map);
        }
    }
    return GST_PAD_PROBE_OK;
}

// A remote track's decode chain is linked here, on the streaming thread, before its first packet.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    // webrtcbin raises pad-added for its sink pads too, the ones our own senders feed; only source
    // pads carry a remote track.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto &c = ctxOf(data);
    // The pad may not have negotiated caps yet, in which case the caps it could produce are asked
    // for. Either call returns a reference, released once the fields are read.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const QString kind = QString::fromUtf8(gst_structure_get_string(s, "media"));
    guint ssrc = 0;
    gst_structure_get_uint(s, "ssrc", &ssrc);
    gst_caps_unref(caps);
    QString mid;
    // Asking GLib for a property the class lacks only yields a warning, so its presence is checked
    // first. Without it the mid stays empty, and onRemotePad cannot match the pad to a section of
    // the description.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "transceiver")) {
        GstWebRTCRTPTransceiver *got = nullptr;
        g_object_get(pad, "transceiver", &got, nullptr);
        if (Ref<GstWebRTCRTPTransceiver> t(got); t) {
            gchar *m = nullptr;
            g_object_get(t.get(), "mid", &m, nullptr);
            mid = QString::fromUtf8(m);
            g_free(m);
        }
    }
    const bool audio = kind == u"audio";
    qCDebug(lcMediaNative) << c.pcId << "receives" << kind << "ssrc" << ssrc << "mid" << mid;
    // The audio chain ends in fixed caps, which the sample count in countPlayout relies on, and
    // its volume element carries a name so that it can be found again below. The leading queue
    // gives decoding a thread of its own, apart from the one that delivers packets.
    const char *description = audio ? "queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample"
                                      " ! audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved"
                                      " ! volume name=volume"
                                    : "queue ! rtpvp8depay ! vp8dec ! videoconvert";
    GError *error = nullptr;
    // TRUE makes ghost pads for the unlinked ends of the chain; these are the "sink" and "src"
    // pads asked for below.
    GstElement *bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        qCWarning(lcMediaNative) << "no decode chain for a remote track:" << (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    nameUniquely(bin, "receive-");
    Ref<GstElement> parent(GST_ELEMENT(gst_element_get_parent(webrtc)));
    GstElement *pipeline = parent.get();
    gst_bin_add(GST_BIN(pipeline), bin);
    if (Ref<GstPad> sink(gst_element_get_static_pad(bin, "sink")); sink)
        gst_pad_link(pad, sink.get());
    // Exactly one of these two is set by the end, volume for audio and tee for video; tap and clip
    // also stay null for video.
    GstElement *volume = nullptr;
    GstElement *tee = nullptr;
    std::shared_ptr<PlayoutTap> tap;
    std::shared_ptr<ClipFeed> clip;
    if (audio) {
        // The temporary Ref drops its reference at once, which leaves a borrowed pointer that is
        // valid only as long as the bin is.
        volume = Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin), "volume")).get(); // the bin keeps it
        tap = std::make_shared<PlayoutTap>();
        tap->keep = c.engine->options.testDevices;
        watchSamples(volume, "sink", tap->ring);
        clip = c.engine->newClipFeed();
        feedClip(volume, "sink", clip);
        Ref<GstPad> out(gst_element_get_static_pad(bin, "src"));
        addSharedProbe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, countPlayout, tap);
        logFirstBuffer(out.get(), "a remote audio track");
        // The output starts on the engine's state thread: a buffer pushed into a mixer that does
        // not run yet would stop this chain for good.
        if (!c.engine->outputReady->wait(kOutputStartWait))
            qCWarning(lcMediaNative) << "the sound output has not started; a remote track links to it anyway";
        if (Ref<GstElement> mixer(gst_bin_get_by_name(GST_BIN(pipeline), "mixer")); mixer) {
            // The mixer keeps its request pad.
            Ref<GstPad> mixerPad(gst_element_request_pad_simple(mixer.get(), "sink_%u"));
            gst_pad_link(out.get(), mixerPad.get());
        }
    } else {
        // Renderers branch off a tee beside the bin, a child of the pipeline like them.
        tee = gst_element_factory_make("tee", nullptr);
        // A tee with no branch would otherwise return not-linked upstream, and the decode chain
        // would stop before a first renderer is attached.
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        gst_bin_add(GST_BIN(pipeline), tee);
        gst_element_link(bin, tee);
        // Started before the decode bin, so that the tee already accepts data when the first
        // decoded frame reaches it.
        gst_element_sync_state_with_parent(tee);
    }
    // Comes after the linking, so that the chain has its way out before it starts to run.
    gst_element_sync_state_with_parent(bin);
    // Only the engine's bookkeeping is posted; the chain itself is complete by now and can play
    // before onRemotePad has run.
    c.poster->post([e = c.engine, id = c.pcId, kind, ssrc, mid, bin, volume, tee, tap, clip] {
        e->onRemotePad(id, kind, ssrc, mid, bin, volume, tee, tap, clip);
    });
}

void onDataChannel(GstElement *, GstWebRTCDataChannel *channel, gpointer data)
{
    auto &c = ctxOf(data);
    // The opening is posted before the channel is watched (at once, on this thread): a message
    // may follow the opening immediately, and must reach the program side after it.
    const QString key = newDataChannelKey();
    // The signal only lends the channel, so a reference of our own keeps it alive until the posted
    // work has run.
    auto held = std::make_shared<Ref<GstWebRTCDataChannel>>(Ref<GstWebRTCDataChannel>::share(channel));
    c.poster->post([e = c.engine, id = c.pcId, held, key] {
        GstWebRTCDataChannel *channel = held->get();
        // With the peer gone the channel is neither adopted nor announced, but the label read
        // below is still freed.
        auto it = e->peers.find(id);
        if (it != e->peers.end())
            e->adoptDataChannel(*it->second, channel, key);
        gint number = -1;
        gchar *label = nullptr;
        g_object_get(channel, "id", &number, "label", &label, nullptr);
        // Delivered here, already on the UI thread and later: a message of the channel, posted
        // after this, must find its channel open on the program side.
        if (it != e->peers.end() && e->eventSink)
            e->eventSink(channels::kPeerConnectionPrefix + id, Json{{"event", "didOpenDataChannel"},
                                                                    {"id", number},
                                                                    {"label", label ? label : ""},
                                                                    {"dataChannelId", key}});
        g_free(label);
    });
    watchDataChannel(c.engine, channel, c.pcId, key);
}

// The ICE agent is reachable only through the transport elements webrtcbin makes: UPnP port
// mapping (seconds of discovery on networks without it) and TCP candidates are switched off on
// it before its first gathering.
void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    // Runs for every element added at any depth inside webrtcbin; those without an agent property
    // are not transport elements and are passed over.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "agent"))
        return;
    GObject *agent = nullptr;
    g_object_get(element, "agent", &agent, nullptr);
    if (!agent)
        return;
    // The properties depend on the agent's class, so each is set only where it exists.
    for (const char *property : {"upnp", "ice-tcp"})
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), property))
            g_object_set(agent, property, FALSE, nullptr);
    qCDebug(lcMediaNative) << "ICE agent of" << GST_OBJECT_NAME(element) << ": UPnP and TCP candidates off";
    // g_object_get returned a reference of our own; without this the agent would outlive its
    // connection.
    g_object_unref(agent);
}

// Goes by the text alone and resolves no names. The scheme is cut at the first colon; a bracketed
// IPv6 host is then read up to its bracket, so "turn:[::1]:3478" leaves "[::1]:3478" and gives
// "::1". Any other host ends at the next colon or slash.
bool isLoopbackUrl(const QString &url)
{
    // "stun:host:port", "turn:host:port?transport=udp", "ws://host:port/...".
    QString rest = url.section(u':', 1);
    if (rest.startsWith(u"//"))
        rest = rest.mid(2);
    const QString host =
        rest.startsWith(u'[') ? rest.section(u']', 0, 0).mid(1) : rest.section(u':', 0, 0).section(u'/', 0, 0);
    return host == u"localhost" || host == u"::1" || host.startsWith(u"127.");
}

std::vector<QString> urlsOf(const Json &server)
{
    // "urls" wins over the older "url", and either may be one string or an array. Entries that are
    // not strings are skipped, so a malformed server yields an empty list and not an error.
    std::vector<QString> out;
    const Json *u = json::member(server, "urls");
    if (!u)
        u = json::member(server, "url");
    if (u && u->is_string())
        out.push_back(QString::fromStdString(u->get<std::string>()));
    else if (u && u->is_array())
        for (const Json &v : *u)
            if (v.is_string())
                out.push_back(QString::fromStdString(v.get<std::string>()));
    return out;
}

GstWebRTCSDPType sdpType(const QString &type, bool &ok)
{
    ok = true;
    if (type == u"offer")
        return GST_WEBRTC_SDP_TYPE_OFFER;
    if (type == u"answer")
        return GST_WEBRTC_SDP_TYPE_ANSWER;
    if (type == u"pranswer")
        return GST_WEBRTC_SDP_TYPE_PRANSWER;
    if (type == u"rollback")
        return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    // The type returned here only fills the return value; callers must look at ok before using it.
    ok = false;
    return GST_WEBRTC_SDP_TYPE_OFFER;
}

// A promise's reply handed to the UI thread.
struct PromiseCall
{
    std::shared_ptr<Poster> poster;
    NativeHalf::Done done;
    // Turns the reply into the result on the thread that answers the promise, not on the UI
    // thread, so it may only use values it captured. It gets null when the promise ended without a
    // reply.
    std::function<NativeReply(const GstStructure *)> read;
};

void promiseDone(GstPromise *promise, gpointer data)
{
    // The promise was made without a destroy function for its data, so this is the one place the
    // call is freed.
    std::unique_ptr<PromiseCall> call(static_cast<PromiseCall *>(data));
    NativeReply r = NativeReply::ok();
    const GstStructure *reply =
        gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    GError *error = nullptr;
    // webrtcbin reports a failure as an error field within an ordinary reply. It is looked for
    // first, and read is not called when it is there.
    if (reply && gst_structure_has_field(reply, "error"))
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    if (error) {
        r = NativeReply::failed(QString::fromUtf8(error->message));
        g_clear_error(&error);
    } else if (call->read) {
        r = call->read(reply);
    }
    // Drops the reference made in promiseFor. The reply structure belongs to the promise, so
    // everything wanted from it must have been read before this.
    gst_promise_unref(promise);
    call->poster->post([d = std::move(call->done), r = std::move(r)]() mutable { d(std::move(r)); });
}

// The callers hand the promise to webrtcbin and do not unref it, because promiseDone does. Without
// a read function, a reply that carries no error becomes a plain ok, which is enough for setting a
// description.
GstPromise *promiseFor(Engine &e, NativeHalf::Done done, std::function<NativeReply(const GstStructure *)> read = {})
{
    return gst_promise_new_with_change_func(promiseDone, new PromiseCall{e.poster, std::move(done), std::move(read)},
                                            nullptr);
}

GstWebRTCKind kindOf(GstWebRTCRTPTransceiver *t)
{
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(t, "kind", &kind, nullptr);
    // A transceiver may not know its kind yet; the media field of its codec preferences then
    // decides. Anything there but "audio" counts as video, and without preferences the kind stays
    // unknown.
    if (kind == GST_WEBRTC_KIND_UNKNOWN) {
        GstCaps *caps = nullptr;
        g_object_get(t, "codec-preferences", &caps, nullptr);
        if (caps) {
            const char *media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
            kind = media && QByteArray(media) == "audio" ? GST_WEBRTC_KIND_AUDIO : GST_WEBRTC_KIND_VIDEO;
            gst_caps_unref(caps);
        }
    }
    return kind;
}

// Turns GStreamer's field names into the style the program side reads: "packets-lost" becomes
// "packetsLost". A dash is dropped and raises the letter after it.
QString camel(const char *name)
{
    QString out;
    bool up = false;
    for (const char *p = name; *p; ++p) {
        if (*p == '-') {
            up = true;
            continue;
        }
        out += up ? QChar(*p).toUpper() : QChar(*p);
        up = false;
    }
    return out;
}

} // namespace

void Engine::connectPeerSignals(Peer &p)
{
    // The eight connections below share this one context, which goes away with the last of them.
    auto ctx = std::make_shared<PeerSignals>(PeerSignals{this, poster, p.id});
    connect(p.webrtc, "on-negotiation-needed", onNegotiationNeeded, ctx);
    connect(p.webrtc, "on-ice-candidate", onIceCandidate, ctx);
    for (const char *s : {"notify::signaling-state", "notify::connection-state", "notify::ice-connection-state",
                          "notify::ice-gathering-state"})
        connect(p.webrtc, s, onStateNotify, ctx);
    connect(p.webrtc, "pad-added", onPadAdded, ctx);
    connect(p.webrtc, "on-data-channel", onDataChannel, ctx);
}

NativeReply Engine::createPeer(const Json &args)
{
    auto p = std::make_unique<Peer>();
    p->id = newId("pc-");
    if (const Json *c = json::member(args, "configuration"))
        p->configuration = *c;
    // onPadAdded only looks the mixer up by name and does not make one, so it has to exist before
    // a remote audio track can arrive.
    ensureMixer();
    p->webrtc = gst_element_factory_make("webrtcbin", p->id.toUtf8().constData());
    if (!p->webrtc)
        return NativeReply::failed(QStringLiteral("webrtcbin is not installed"));
    gst_util_set_object_arg(G_OBJECT(p->webrtc), "bundle-policy", "max-bundle");
    // The property is unsigned: a negative setting would wrap round to a huge latency, so it is
    // raised to zero first.
    g_object_set(p->webrtc, "latency", guint(std::max(0, options.jitterBufferMs)), nullptr);
    bool loopback = options.loopbackIce;
    bool anyServer = false, allLoopback = true;
    if (const Json *servers = json::member(p->configuration, "iceServers"); servers && servers->is_array()) {
        for (const Json &server : *servers) {
            for (const QString &url : urlsOf(server)) {
                anyServer = true;
                // Every listed URL counts here, also those of schemes that are not passed on to
                // webrtcbin below. One server on another host is enough to clear the flag.
                allLoopback = allLoopback && isLoopbackUrl(url);
                // What lies between the scheme and the query: "turn:host:3478?transport=udp"
                // leaves "host:3478".
                const QString rest = url.section(u':', 1).section(u'?', 0, 0);
                if (url.startsWith(u"stun:")) {
                    // This is a single property, so of several stun: URLs the last one holds,
                    // whereas TURN servers are added one by one.
                    g_object_set(p->webrtc, "stun-server", ("stun://" + rest).toUtf8().constData(), nullptr);
                } else if (url.startsWith(u"turn:") || url.startsWith(u"turns:")) {
                    // The name and password become part of a URL, where a colon, slash or at sign
                    // of their own would be taken for a separator; percent-encoding prevents that.
                    const QString user =
                        QString::fromUtf8(QUrl::toPercentEncoding(text(server, "username").value_or(QString())));
                    const QString pass =
                        QString::fromUtf8(QUrl::toPercentEncoding(text(server, "credential").value_or(QString())));
                    const QString scheme =
                        url.startsWith(u"turns:") ? QStringLiteral("turns://") : QStringLiteral("turn://");
                    gboolean added = FALSE;
                    g_signal_emit_by_name(p->webrtc, "add-turn-server",
                                          (scheme + user + u':' + pass + u'@' + rest).toUtf8().constData(), &added);
                }
            }
        }
    }
    // anyServer is needed because allLoopback starts out true: a configuration without servers
    // must not count as a local one.
    loopback = loopback || (anyServer && allLoopback);
    // The agent comes back as a reference of our own: released once, here.
    GstWebRTCICE *agent = nullptr;
    g_object_get(p->webrtc, "ice-agent", &agent, nullptr);
    if (Ref<GstWebRTCICE> ice(agent); ice) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice.get()), "ice-tcp"))
            g_object_set(ice.get(), "ice-tcp", FALSE, nullptr);
        // An ICE agent that is given a local address makes its host candidates from the given ones
        // instead of searching all interfaces, so the connection stays on this machine.
        if (loopback) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice.get(), "add-local-ip-address", "127.0.0.1", &added);
        }
    }
    g_signal_connect(p->webrtc, "deep-element-added", G_CALLBACK(onDeepElementAdded), nullptr);
    watchSendEstimate(p->webrtc, p->estimate);
    // Connected before the element joins the pipeline and starts, so that no early signal is
    // missed.
    connectPeerSignals(*p);
    gst_bin_add(GST_BIN(pipeline), p->webrtc);
    if (!gst_element_sync_state_with_parent(p->webrtc)) {
        removeBin(p->webrtc);
        return NativeReply::failed(QStringLiteral("the peer connection did not start"));
    }
    // Copied out first, since p is empty once it has moved into the map and the reply still needs
    // the id.
    const QString id = p->id;
    peers.emplace(id, std::move(p));
    return NativeReply::ok(Json{{"peerConnectionId", id}});
}

void Engine::createDescription(Peer &p, bool offer, const Json &constraints, Done done)
{
    if (p.closed)
        return reply(done, NativeReply::failed(QStringLiteral("the peer connection is closed")));
    if (offer) {
        // The constraints may be wrapped in a "mandatory" object or given flat; both forms are
        // read.
        const Json *m = json::member(constraints, "mandatory");
        const Json &c = m ? *m : constraints;
        GArray *all = nullptr;
        g_signal_emit_by_name(p.webrtc, "get-transceivers", &all);
        bool haveAudio = false, haveVideo = false;
        for (guint i = 0; all && i < all->len; ++i) {
            auto *t = g_array_index(all, GstWebRTCRTPTransceiver *, i);
            const GstWebRTCKind k = kindOf(t);
            haveAudio = haveAudio || k == GST_WEBRTC_KIND_AUDIO;
            haveVideo = haveVideo || k == GST_WEBRTC_KIND_VIDEO;
        }
        if (all)
            g_array_unref(all);
        for (auto [key, kind, have] : {std::tuple{"OfferToReceiveAudio", "audio", haveAudio},
                                       std::tuple{"OfferToReceiveVideo", "video", haveVideo}}) {
            const Json *want = json::member(c, key);
            // A receive-only section is added only when it was asked for and no transceiver of
            // that kind exists yet. Otherwise a connection that already sends audio would get a
            // second audio section, and each further offer would add one more.
            if (have || !want || !want->is_boolean() || !want->get<bool>())
                continue;
            GstCaps *caps = rtpCaps(QString::fromLatin1(kind));
            GstWebRTCRTPTransceiver *t = nullptr;
            g_signal_emit_by_name(p.webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &t);
            gst_caps_unref(caps);
            Ref<GstWebRTCRTPTransceiver> added(t); // webrtcbin keeps it
        }
    }
    const char *field = offer ? "offer" : "answer";
    std::vector<SimulcastSsrcs> groups;
    // Only a sender with a track and at least two layers needs its SSRCs grouped. With three
    // layers the group holds three SSRCs in the order of the layers.
    for (const Sender &s : p.senders)
        if (s.layers.size() > 1 && !s.trackId.isEmpty()) {
            SimulcastSsrcs group;
            for (const SendLayer &l : s.layers)
                group.push_back(l.ssrc);
            groups.push_back(std::move(group));
        }
    // groups is captured by value because this runs later on another thread, when the senders may
    // have changed.
    GstPromise *promise = promiseFor(*this, std::move(done), [field, groups](const GstStructure *r) {
        GstWebRTCSessionDescription *d = nullptr;
        if (r)
            gst_structure_get(r, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
        if (!d)
            return NativeReply::failed(QStringLiteral("no session description was made"));
        const QString sdp = groups.empty() ? sdpText(d) : sdpWithSimulcastGroups(sdpText(d), groups);
        Json out{{"sdp", sdp}, {"type", gst_webrtc_sdp_type_to_string(d->type)}};
        gst_webrtc_session_description_free(d);
        return NativeReply::ok(std::move(out));
    });
    g_signal_emit_by_name(p.webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
}

void Engine::setDescription(Peer &p, bool local, const Json &description, Done done)
{
    if (p.closed)
        return reply(done, NativeReply::failed(QStringLiteral("the peer connection is closed")));
    const auto sdp = text(description, "sdp");
    const auto type = text(description, "type");
    bool ok = false;
    const GstWebRTCSDPType t = sdpType(type.value_or(QString()), ok);
    GstSDPMessage *message = nullptr;
    // The checks run in this order, so a missing text or an unknown type ends here without
    // anything being parsed.
    if (!sdp || !ok || gst_sdp_message_new_from_text(sdp->toUtf8().constData(), &message) != GST_SDP_OK)
        return reply(done, NativeReply::failed(QStringLiteral("the session description is malformed")));
    // The description takes over the parsed message, so freeing the description frees both.
    GstWebRTCSessionDescription *d = gst_webrtc_session_description_new(t, message);
    g_signal_emit_by_name(p.webrtc, local ? "set-local-description" : "set-remote-description", d,
                          promiseFor(*this, std::move(done)));
    // The signal works on its own copy of the description, so ours can go at once although the
    // promise is still open.
    gst_webrtc_session_description_free(d);
}

NativeReply Engine::getDescription(Peer &p, bool local)
{
    if (p.closed)
        return NativeReply::ok();
    GstWebRTCSessionDescription *d = nullptr;
    g_object_get(p.webrtc, local ? "local-description" : "remote-description", &d, nullptr);
    // Having no description yet is a normal state and is answered with an empty ok, not a failure.
    if (!d)
        return NativeReply::ok();
    Json out{{"sdp", sdpText(d)}, {"type", gst_webrtc_sdp_type_to_string(d->type)}};
    gst_webrtc_session_description_free(d);
    return NativeReply::ok(std::move(out));
}

NativeReply Engine::addCandidate(Peer &p, const Json &args)
{
    if (p.closed)
        return NativeReply::failed(QStringLiteral("the peer connection is closed"));
    const Json *c = json::member(args, "candidate");
    const QString candidate = c ? text(*c, "candidate").value_or(QString()) : QString();
    if (candidate.isEmpty())
        return NativeReply::ok(); // the end of the other side's candidates
    guint mline = 0;
    // A non-empty candidate means c was found, so it can be dereferenced from here on. The index
    // is preferred; the mid is only searched for without it. When neither names a section, the
    // candidate goes to section 0.
    if (auto index = number(*c, "sdpMLineIndex")) {
        mline = guint(*index);
    } else if (auto mid = text(*c, "sdpMid")) {
        GArray *all = nullptr;
        g_signal_emit_by_name(p.webrtc, "get-transceivers", &all);
        for (guint i = 0; all && i < all->len; ++i) {
            auto *t = g_array_index(all, GstWebRTCRTPTransceiver *, i);
            gchar *m = nullptr;
            guint index = 0;
            g_object_get(t, "mid", &m, "mlineindex", &index, nullptr);
            if (m && *mid == QString::fromUtf8(m))
                mline = index;
            g_free(m);
        }
        if (all)
            g_array_unref(all);
    }
    g_signal_emit_by_name(p.webrtc, "add-ice-candidate", mline, candidate.toUtf8().constData());
    return NativeReply::ok();
}

void Engine::onRemotePad(const QString &pcId, const QString &kind, guint ssrc, const QString &mid, GstElement *bin,
                         GstElement *volume, GstElement *tee, std::shared_ptr<PlayoutTap> tap,
                         std::shared_ptr<ClipFeed> clip)
{
    auto it = peers.find(pcId);
    if (it == peers.end())
        return;
    // The streaming thread built the chain earlier, so this is the first point at which the
    // engine's maps learn of the track.
    Peer &p = *it->second;
    // Stream and track ids come from the remote description's msid of the section.
    QString streamId, trackId;
    GstWebRTCSessionDescription *d = nullptr;
    g_object_get(p.webrtc, "remote-description", &d, nullptr);
    if (d) {
        for (guint i = 0; i < gst_sdp_message_medias_len(d->sdp); ++i) {
            const GstSDPMedia *media = gst_sdp_message_get_media(d->sdp, i);
            const char *m = gst_sdp_media_get_attribute_val(media, "mid");
            // A pad is matched to its section by mid alone, and sections without one are passed
            // over.
            if (!m || QString::fromUtf8(m) != mid)
                continue;
            if (const char *msid = gst_sdp_media_get_attribute_val(media, "msid")) {
                // The attribute reads "stream track": "abc def" gives the stream abc and the track
                // def. value() returns an empty string for a missing part, which the fallbacks
                // below then replace.
                const QStringList parts = QString::fromUtf8(msid).split(u' ', Qt::SkipEmptyParts);
                streamId = parts.value(0);
                trackId = parts.value(1);
            }
        }
        gst_webrtc_session_description_free(d);
    }
    // A single dash stands for no stream, so such tracks are gathered in one stream per
    // connection.
    if (streamId.isEmpty() || streamId == u"-")
        streamId = pcId + QStringLiteral("-stream");
    // An audio track of mid 0 without an id becomes "audio-0", and with the connection's id in
    // front "<pcId>/audio-0".
    if (trackId.isEmpty())
        trackId = kind + u'-' + mid;
    trackId = pcId + u'/' + trackId; // unique across connections
    RemoteTrack t{trackId, kind, pcId, streamId, mid, ssrc, bin, volume, tee, tap, clip};
    remoteTracks[trackId] = t;
    applyClip();
    p.remoteTracks.push_back(trackId);
    // Has to be asked before the next line, because indexing the map creates the stream.
    const bool newStream = !streams.count(streamId);
    Stream &s = streams[streamId];
    s.id = streamId;
    s.ownerTag = pcId;
    (kind == u"audio" ? s.audio : s.video).push_back(trackId);
    const QString channel = channels::kPeerConnectionPrefix + pcId;
    const Json track = trackMap(trackId);
    // Sent only for a stream's first track and with empty lists, since the track follows in
    // onAddTrack. A second track of the same stream is announced without it.
    if (newStream)
        emitEvent(channel, Json{{"event", "onAddStream"},
                                {"streamId", streamId},
                                {"audioTracks", Json::array()},
                                {"videoTracks", Json::array()}});
    emitEvent(channel, Json{{"event", "onAddTrack"}, {"streamId", streamId}, {"track", track}});
    Json receiver{{"receiverId", trackId + QStringLiteral("-receiver")},
                  {"track", track},
                  {"rtpParameters", Json{{"transactionId", ""},
                                         {"rtcp", Json{{"cname", ""}, {"reducedSize", false}}},
                                         {"headerExtensions", Json::array()},
                                         {"encodings", Json::array()},
                                         {"codecs", Json::array()},
                                         {"degradationPreference", "balanced"}}}};
    emitEvent(
        channel,
        Json{{"event", "onTrack"}, {"streams", Json::array({streamMap(s)})}, {"receiver", receiver}, {"track", track}});
}

void Engine::getStats(Peer &p, const Json &args, Done done)
{
    // A closed connection gives an empty list, so a caller polling for figures does not see an
    // error.
    if (p.closed)
        return reply(done, NativeReply::ok(Json{{"stats", Json::array()}}));
    const QString trackId = text(args, "trackId").value_or(QString());
    // Counts of played samples per SSRC, read now on the UI thread.
    std::map<guint, std::pair<QString, std::shared_ptr<PlayoutTap>>> played;
    std::map<guint, QString> kinds;
    for (const auto &id : p.remoteTracks)
        if (auto it = remoteTracks.find(id); it != remoteTracks.end()) {
            played[it->second.ssrc] = {id, it->second.tap};
            kinds[it->second.ssrc] = it->second.kind;
        }
    // The reply is read on another thread, so all that comes from the engine's own state is
    // gathered here and captured by value below.
    const Json sources = localAudioSources(*this, p, trackId);
    const std::vector<SenderFigures> figures = senderFigures(p);
    const double estimate = p.estimate->bitsPerSecond.load();
    const QString pcId = p.id;
    GstPromise *promise = promiseFor(
        *this, std::move(done), [played, kinds, trackId, sources, figures, estimate, pcId](const GstStructure *r) {
            Json list = sources;
            // Without a reply the local sources are still worth returning; the sender figures are
            // left out.
            if (!r)
                return NativeReply::ok(Json{{"stats", list}});
            const int n = gst_structure_n_fields(r);
            for (int i = 0; i < n; ++i) {
                const GValue *v = gst_structure_get_value(r, gst_structure_nth_field_name(r, guint(i)));
                // The reply holds one nested structure for each stats object; fields of other
                // types are not entries.
                if (G_VALUE_TYPE(v) != GST_TYPE_STRUCTURE)
                    continue;
                const Json raw = fromStructure(gst_value_get_structure(v));
                Json values = Json::object();
                // The id, type and timestamp go into the entry itself further down, and nested
                // objects are dropped, so values stays flat.
                for (auto it = raw.begin(); it != raw.end(); ++it)
                    if (it.key() != "id" && it.key() != "type" && it.key() != "timestamp" && !it.value().is_object())
                        values[camel(it.key().c_str()).toStdString()] = it.value();
                const std::string type = raw.value("type", std::string());
                if (type == "inbound-rtp" && values.contains("ssrc")) {
                    const guint ssrc = guint(values["ssrc"].get<qint64>());
                    // Inbound entries are tied to tracks by SSRC. One that no known track has is
                    // still listed, but without a track id or a sample count.
                    if (auto t = played.find(ssrc); t != played.end()) {
                        values["trackIdentifier"] = t->second.first;
                        values["kind"] = kinds.at(ssrc);
                        // Only audio tracks have a tap, so video entries carry no sample count.
                        if (t->second.second)
                            values["totalSamplesReceived"] = t->second.second->samples.load();
                        // A requested track drops the inbound entries of the other known tracks;
                        // entries of other types, such as transport or codec, remain.
                        if (!trackId.isEmpty() && trackId != t->second.first)
                            continue;
                    }
                }
                list.push_back(Json{{"id", raw.value("id", std::string())},
                                    {"type", type},
                                    {"timestamp", raw.contains("timestamp") ? raw["timestamp"].get<double>() : 0.0},
                                    {"values", values}});
            }
            addSenderStats(figures, estimate, pcId, list);
            return NativeReply::ok(Json{{"stats", list}});
        });
    g_signal_emit_by_name(p.webrtc, "get-stats", nullptr, promise);
}

} // namespace media::gst
