// Data channels: creation, the channel's events, sending and the buffered amount.
#include <atomic>

#include "engine.h"

namespace media::gst {

namespace {

// Per-connection context handed to the signal callbacks as their user data. watchDataChannel
// allocates one for each signal it connects, and GLib's destroy notify deletes it with the
// closure, so a callback must neither free it nor keep a reference to it.
struct ChannelSignals
{
    Engine *engine;
    std::shared_ptr<Poster> poster;
    QString name; // the event channel
};

ChannelSignals &signalsOf(gpointer data)
{
    return *static_cast<ChannelSignals *>(data);
}

// The lambda carries its own copies of the engine pointer and the name rather than a reference to
// c, because the closure that owns c can be destroyed before the posted work runs.
void post(ChannelSignals &c, Json event)
{
    // Events go through the Poster in the order they happen, like every other channel's; the sink
    // is read on the UI thread.
    c.poster->post([engine = c.engine, name = c.name, e = std::move(event)] {
        if (engine->eventSink)
            engine->eventSink(name, e);
    });
}

gint idOf(GstWebRTCDataChannel *channel)
{
    // Stays -1 if the property read writes nothing. The variable has to be a gint, since
    // g_object_get writes through an untyped pointer.
    gint id = -1;
    g_object_get(channel, "id", &id, nullptr);
    return id;
}

// A negative id means none has been assigned yet and becomes JSON null, while 0 is a valid id: -1
// gives null, 0 gives 0.
Json idJson(GstWebRTCDataChannel *channel)
{
    const gint id = idOf(channel);
    return id < 0 ? Json(nullptr) : Json(id);
}

// Handler for the property's notify signal, which doesn't carry the new value, so the state is
// read back from the object. Any state other than connecting, open or closing is reported as
// "closed".
void onState(GObject *object, GParamSpec *, gpointer data)
{
    auto *channel = reinterpret_cast<GstWebRTCDataChannel *>(object);
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "ready-state", &state, nullptr);
    const char *name = state == GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING ? "connecting"
                       : state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN     ? "open"
                       : state == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING  ? "closing"
                                                                         : "closed";
    post(signalsOf(data), Json{{"event", "dataChannelStateChanged"}, {"id", idJson(channel)}, {"state", name}});
}

void onText(GstWebRTCDataChannel *channel, gchar *text, gpointer data)
{
    post(signalsOf(data), Json{{"event", "dataChannelReceiveMessage"},
                               {"id", idJson(channel)},
                               {"type", "text"},
                               {"data", text ? text : ""}});
}

// The bytes are copied because the GBytes belongs to the emitter and the event is delivered later.
// With a null or empty message, size stays 0 and the event carries an empty binary.
void onBytes(GstWebRTCDataChannel *channel, GBytes *bytes, gpointer data)
{
    gsize size = 0;
    const auto *p = bytes ? static_cast<const std::uint8_t *>(g_bytes_get_data(bytes, &size)) : nullptr;
    std::vector<std::uint8_t> copy(p, p + size);
    post(signalsOf(data), Json{{"event", "dataChannelReceiveMessage"},
                               {"id", idJson(channel)},
                               {"type", "binary"},
                               {"data", Json::binary(std::move(copy))}});
}

void onLow(GstWebRTCDataChannel *channel, gpointer data)
{
    guint64 amount = 0;
    g_object_get(channel, "buffered-amount", &amount, nullptr);
    post(signalsOf(data), Json{{"event", "dataChannelBufferedAmountChange"}, {"bufferedAmount", qint64(amount)}});
}

// Returns null both when the key is absent from the arguments and when the peer has no such
// channel, so callers give one answer for the two cases. The pointer refers to the entry inside
// p.channels and must not outlive it.
DataChannel *channelOf(Peer &p, const Json &args)
{
    auto key = text(args, "dataChannelId");
    if (!key)
        return nullptr;
    auto it = p.channels.find(*key);
    return it == p.channels.end() ? nullptr : &it->second;
}

} // namespace

QString newDataChannelKey()
{
    static std::atomic<qint64> next{1}; // process-wide: keys are unique across engines
    // The post-increment yields the old value in one atomic step, so two threads can't get the
    // same key: the first call gives "dc1", the next "dc2".
    return QStringLiteral("dc") + QString::number(next++);
}

QString watchDataChannel(Engine *engine, GstWebRTCDataChannel *channel, const QString &pcId)
{
    const QString key = newDataChannelKey();
    watchDataChannel(engine, channel, pcId, key);
    return key;
}

void watchDataChannel(Engine *engine, GstWebRTCDataChannel *channel, const QString &pcId, const QString &key)
{
    // Every signal gets a separate ChannelSignals because each closure deletes its own; sharing
    // one would free it several times. The event channel name is the prefix, the peer id and the
    // key joined without a separator.
    auto connect = [&](const char *signal, GCallback callback) {
        g_signal_connect_data(
            channel, signal, callback,
            new ChannelSignals{engine, engine->poster, channels::kDataChannelPrefix + pcId + key},
            [](gpointer data, GClosure *) { delete static_cast<ChannelSignals *>(data); }, GConnectFlags(0));
    };
    connect("notify::ready-state", G_CALLBACK(onState));
    connect("on-message-string", G_CALLBACK(onText));
    connect("on-message-data", G_CALLBACK(onBytes));
    connect("on-buffered-amount-low", G_CALLBACK(onLow));
}

// Stores a reference of its own, so the map entry keeps the channel alive after the caller's
// reference goes. An entry already under this key is replaced.
void Engine::adoptDataChannel(Peer &p, GstWebRTCDataChannel *channel, const QString &key)
{
    p.channels[key] = DataChannel{key, p.id, Ref<GstWebRTCDataChannel>::share(channel)};
}

NativeReply Engine::createDataChannel(Peer &p, const Json &args)
{
    const QString label = text(args, "label").value_or(QString());
    const Json *dict = json::member(args, "dataChannelDict");
    // A missing or non-object dictionary is treated as empty. An option that is absent or unusable
    // is left out of the structure, which leaves webrtcbin's default in force.
    const Json init = dict && dict->is_object() ? *dict : Json::object();
    GstStructure *options = gst_structure_new_empty("data-channel-options");
    if (const Json *o = json::member(init, "ordered"); o && o->is_boolean())
        gst_structure_set(options, "ordered", G_TYPE_BOOLEAN, gboolean(o->get<bool>()), nullptr);
    // Zero is accepted here, meaning no retransmission at all, whereas a packet lifetime below has
    // to be above zero to be passed on.
    if (auto n = number(init, "maxRetransmits"); n && *n >= 0)
        gst_structure_set(options, "max-retransmits", G_TYPE_INT, gint(*n), nullptr);
    if (auto n = number(init, "maxPacketLifeTime"); n && *n > 0)
        gst_structure_set(options, "max-packet-lifetime", G_TYPE_INT, gint(*n), nullptr);
    if (auto s = text(init, "protocol"); s && *s != u"sctp")
        gst_structure_set(options, "protocol", G_TYPE_STRING, s->toUtf8().constData(), nullptr);
    // The id is only passed on for a negotiated channel, where both ends agree on it beforehand;
    // otherwise a requested id is ignored.
    const Json *negotiated = json::member(init, "negotiated");
    if (negotiated && negotiated->is_boolean() && negotiated->get<bool>()) {
        gst_structure_set(options, "negotiated", G_TYPE_BOOLEAN, TRUE, nullptr);
        if (auto n = number(init, "id"))
            gst_structure_set(options, "id", G_TYPE_INT, gint(*n), nullptr);
    }
    GstWebRTCDataChannel *made = nullptr;
    g_signal_emit_by_name(p.webrtc, "create-data-channel", label.toUtf8().constData(), options, &made);
    gst_structure_free(options);
    // Takes over the reference returned by the signal. It is dropped when this function returns,
    // by which time adoptDataChannel has stored another.
    Ref<GstWebRTCDataChannel> channel(made);
    if (!channel)
        return NativeReply::failed(QStringLiteral("the data channel was not made"));
    // Handlers are connected before the channel is stored and the reply is built, so state changes
    // from here on are posted under the key that the reply returns.
    const QString key = watchDataChannel(this, channel.get(), p.id);
    adoptDataChannel(p, channel.get(), key);
    const gint id = idOf(channel.get());
    // The id is often still null at this point, as it may be assigned only once the transport is
    // up. The dataChannelId key is what later calls use to find the channel.
    return NativeReply::ok(Json{{"id", id < 0 ? Json(nullptr) : Json(id)}, {"dataChannelId", key}});
}

// Any type other than "binary", including a missing one, is sent as text, and data that isn't a
// string then goes out as an empty message.
NativeReply Engine::sendData(Peer &p, const Json &args)
{
    DataChannel *c = channelOf(p, args);
    if (!c)
        return NativeReply::failed(QStringLiteral("data channel not found"));
    const Json *data = json::member(args, "data");
    const bool binary = text(args, "type").value_or(QString()) == u"binary";
    GError *error = nullptr;
    gboolean sent = FALSE;
    if (binary) {
        // Three forms of binary data are accepted. A string's bytes are taken as they stand, with
        // no decoding. In an array each integer keeps its low eight bits, so 256 becomes 0 and -1
        // becomes 255, and a non-integer element becomes 0.
        std::vector<std::uint8_t> bytes;
        if (data && data->is_binary())
            bytes = data->get_binary();
        else if (data && data->is_string())
            bytes.assign(data->get_ref<const std::string &>().begin(), data->get_ref<const std::string &>().end());
        else if (data && data->is_array())
            for (const Json &b : *data)
                bytes.push_back(std::uint8_t(b.is_number_integer() ? b.get<int>() : 0));
        // g_bytes_new copies the data, so the GBytes doesn't depend on the local vector. The unref
        // after the send drops only this function's reference.
        GBytes *g = g_bytes_new(bytes.data(), bytes.size());
        sent = gst_webrtc_data_channel_send_data_full(c->channel.get(), g, &error);
        g_bytes_unref(g);
    } else {
        const std::string s = data && data->is_string() ? data->get<std::string>() : std::string();
        sent = gst_webrtc_data_channel_send_string_full(c->channel.get(), s.c_str(), &error);
    }
    if (!sent) {
        // The message is copied into the reply before the error is freed. The fallback text covers
        // a send that fails without setting an error.
        NativeReply r = NativeReply::failed(QString::fromUtf8(error ? error->message : "the data channel is not open"));
        g_clear_error(&error);
        return r;
    }
    return NativeReply::ok();
}

NativeReply Engine::bufferedAmount(Peer &p, const Json &args)
{
    DataChannel *c = channelOf(p, args);
    if (!c)
        return NativeReply::failed(QStringLiteral("data channel not found"));
    // Must be 64 bits wide to match the property that g_object_get writes. This is the same
    // property onLow reports, read here on demand.
    guint64 amount = 0;
    g_object_get(c->channel.get(), "buffered-amount", &amount, nullptr);
    return NativeReply::ok(Json{{"bufferedAmount", qint64(amount)}});
}

} // namespace media::gst
