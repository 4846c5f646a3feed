// Conversions between GStreamer's values and the channel's maps.
#include <gst/sdp/sdp.h>

#include <atomic>

#include "engine.h"

namespace media::gst {

namespace {

// Carries data between GStreamer and the JSON maps in both directions. Going out, fromGValue and
// fromStructure call each other, so nested structures become nested objects, with enumNick
// handling the enum values. Coming in, text and number read one optional field, and a missing one
// looks the same as one of the wrong type. The remaining functions map WebRTC states to fixed
// strings, or build the caps of a media kind.
Json enumNick(const GValue *value)
{
    // The reference keeps the enum's value table loaded while entry points into it, so the nick is
    // copied into out before the reference is dropped.
    GEnumClass *klass = static_cast<GEnumClass *>(g_type_class_ref(G_VALUE_TYPE(value)));
    const GEnumValue *entry = g_enum_get_value(klass, g_value_get_enum(value));
    // A value missing from the enum's table goes out as its plain number.
    Json out = entry ? Json(entry->value_nick) : Json(g_value_get_enum(value));
    g_type_class_unref(klass);
    return out;
}

} // namespace

void nameUniquely(GstElement *element, const char *prefix)
{
    // One counter serves all prefixes and threads: prefix "a" gives a1, and a following "b" gives
    // b2. GStreamer refuses to rename an object that has a parent, so call this before adding the
    // element to a bin.
    static std::atomic<qint64> next{1};
    const QByteArray name = QByteArray(prefix) + QByteArray::number(next++);
    gst_object_set_name(GST_OBJECT(element), name.constData());
}

Json fromGValue(const GValue *value)
{
    const GType type = G_VALUE_TYPE(value);
    switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_BOOLEAN:
        return bool(g_value_get_boolean(value));
    case G_TYPE_INT:
        return qint64(g_value_get_int(value));
    case G_TYPE_UINT:
        return qint64(g_value_get_uint(value));
    case G_TYPE_INT64:
        return qint64(g_value_get_int64(value));
    case G_TYPE_UINT64:
        return qint64(g_value_get_uint64(value));
    case G_TYPE_LONG:
        return qint64(g_value_get_long(value));
    case G_TYPE_ULONG:
        return qint64(g_value_get_ulong(value));
    case G_TYPE_FLOAT:
        return double(g_value_get_float(value));
    case G_TYPE_DOUBLE:
        return g_value_get_double(value);
    case G_TYPE_STRING: {
        const char *s = g_value_get_string(value);
        return s ? Json(s) : Json(nullptr);
    }
    case G_TYPE_ENUM:
        return enumNick(value);
    default:
        break;
    }
    // GstStructure is a boxed type whose id is only known at run time, so it cannot be a case
    // label above.
    if (type == GST_TYPE_STRUCTURE) {
        const GstStructure *s = gst_value_get_structure(value);
        return s ? fromStructure(s) : Json(nullptr);
    }
    return nullptr; // no counterpart on the channel
}

Json fromStructure(const GstStructure *structure)
{
    Json out = Json::object();
    const int n = gst_structure_n_fields(structure);
    for (int i = 0; i < n; ++i) {
        const char *name = gst_structure_nth_field_name(structure, guint(i));
        // The value stays owned by the structure. Null results are dropped, so a NULL string and a
        // type with no counterpart both show up as a missing key.
        Json v = fromGValue(gst_structure_get_value(structure, name));
        if (!v.is_null())
            out[name] = std::move(v);
    }
    return out;
}

QString sdpText(GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    // The text is newly allocated for the caller. fromUtf8 copies it, so it can be freed at once.
    gchar *s = gst_sdp_message_as_text(description->sdp);
    QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

// An empty string counts as present and is returned as a value, not as nullopt.
std::optional<QString> text(const Json &map, const char *key)
{
    const Json *v = json::member(map, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

// Integers are accepted as well as floats, so 10 reads as 10.0, while the string "10" gives
// nullopt.
std::optional<double> number(const Json &map, const char *key)
{
    const Json *v = json::member(map, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

// The closed case and any value outside the enum share the final return. The names are literals,
// so callers must not free them.
const char *signalingName(GstWebRTCSignalingState state)
{
    switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE:
        return "stable";
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER:
        return "have-local-offer";
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER:
        return "have-remote-offer";
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
        return "have-local-pranswer";
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
        return "have-remote-pranswer";
    case GST_WEBRTC_SIGNALING_STATE_CLOSED:
        break;
    }
    return "closed";
}

const char *connectionName(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return "new";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return "connected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return "disconnected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return "failed";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        break;
    }
    return "closed";
}

const char *iceConnectionName(GstWebRTCICEConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
        return "new";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
        return "checking";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
        return "connected";
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
        return "completed";
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
        return "failed";
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
        return "disconnected";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
        break;
    }
    return "closed";
}

const char *iceGatheringName(GstWebRTCICEGatheringState state)
{
    switch (state) {
    case GST_WEBRTC_ICE_GATHERING_STATE_NEW:
        return "new";
    case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING:
        return "gathering";
    case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE:
        break;
    }
    return "complete";
}

// NONE and INACTIVE both read as "inactive", so converting back with directionFrom gives INACTIVE
// for either.
const char *directionName(GstWebRTCRTPTransceiverDirection direction)
{
    switch (direction) {
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV:
        return "sendrecv";
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY:
        return "sendonly";
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY:
        return "recvonly";
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE:
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE:
        break;
    }
    return "inactive";
}

std::optional<GstWebRTCRTPTransceiverDirection> directionFrom(const QString &name)
{
    if (name == u"sendrecv")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
    if (name == u"sendonly")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    if (name == u"recvonly")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    // "stopped" is accepted on input only: directionName later gives it back as "inactive".
    if (name == u"inactive" || name == u"stopped")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    return std::nullopt;
}

GstCaps *rtpCaps(const QString &kind)
{
    // encoding-params=2: Opus is always announced as opus/48000/2, whatever the channel count, or
    // the other end refuses the section.
    if (kind != u"audio")
        return gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96");
    // The (string) marker matters: a bare 2 would be parsed as an integer and would not match caps
    // that carry the field as a string. The caller owns the returned caps.
    GstCaps *caps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,"
                                         "payload=111,encoding-params=(string)2");
    // The audio-level extension in the very form its payloader announces: direction, URI and the
    // "vad=on" attribute.
    GValue entry = G_VALUE_INIT, array = G_VALUE_INIT;
    gst_value_array_init(&array, 3);
    g_value_init(&entry, G_TYPE_STRING);
    for (const char *part : {"", "urn:ietf:params:rtp-hdrext:ssrc-audio-level", "vad=on"}) {
        // Appending copies the value, so the same entry can be refilled for each part and is unset
        // once after the loop.
        g_value_set_string(&entry, part);
        gst_value_array_append_value(&array, &entry);
    }
    g_value_unset(&entry);
    // The structure takes over the array's contents, which is why array is not unset here while
    // entry is.
    gst_structure_take_value(gst_caps_get_structure(caps, 0), "extmap-1", &array);
    return caps;
}

} // namespace media::gst
