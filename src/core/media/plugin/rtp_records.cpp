/*
 * Converts session descriptions, ICE candidates, RTP parameters, codec capabilities, connection
 * states and statistics between typed records and the JSON exchanged with the native half. The
 * toMap methods build the outgoing maps and the fromMap functions read replies through the wire
 * accessors, handing malformed values to wire::malformed. RTCRtpParameters is the outermost RTP
 * record: it converts its encodings and codecs by calling their own toMap and fromMap. Unset
 * fields travel in two ways, as a missing key or as an explicit null, and the choice is made per
 * field. No mutable state is shared, so the conversions can be called in any order.
 */
#include "core/media/plugin/rtp_records.h"

#include "core/media/plugin/wire.h"

namespace media {

namespace {

// Leaves the key out altogether when the value is unset, where optional() below writes null. The
// test is on presence and not on the value, so a maxBitrate of 0 is still written as 0.
template <typename T> void putIf(Json &map, const char *key, const std::optional<T> &value)
{
    if (value)
        map[key] = *value;
}

// Keeps the key in the map with a null value when the string is unset. Being a non-template, this
// overload is chosen over the template below for QString.
Json optional(const std::optional<QString> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

template <typename T> Json optional(const std::optional<T> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

// Used for both priority and networkPriority. Only membership counts, not position, and the
// comparison is case-sensitive, so "Low" is not accepted.
const QStringList kPriorities{QStringLiteral("very-low"), QStringLiteral("low"), QStringLiteral("medium"),
                              QStringLiteral("high")};
// A value outside this list is replaced by "balanced" when parameters are read, whereas an unknown
// priority is reported as malformed.
const QStringList kDegradations{QStringLiteral("maintain-framerate-and-resolution"),
                                QStringLiteral("maintain-framerate"), QStringLiteral("maintain-resolution"),
                                QStringLiteral("balanced")};

} // namespace

// Both keys are present even when unset, in which case they hold null.
Json RTCSessionDescription::toMap() const
{
    return Json{{"sdp", optional(sdp)}, {"type", optional(type)}};
}

RTCSessionDescription RTCSessionDescription::fromMap(const Json &map)
{
    return RTCSessionDescription{wire::text(map, "sdp"), wire::text(map, "type")};
}

Json RTCIceCandidate::toMap() const
{
    return Json{{"candidate", optional(candidate)}, {"sdpMid", optional(sdpMid)}, {"sdpMLineIndex", optional(sdpMLineIndex)}};
}

RTCIceCandidate RTCIceCandidate::fromMap(const Json &map)
{
    // The test is on the optional itself, so index 0, the first media section, stays distinct from
    // a missing index. The value is narrowed to int because the field is an optional int.
    const auto index = wire::optInteger(map, "sdpMLineIndex");
    // The braces fill the fields by position, and candidate and sdpMid are both optional strings,
    // so swapping them would still compile.
    return RTCIceCandidate{wire::optText(map, "candidate"), wire::optText(map, "sdpMid"),
                           index ? std::optional<int>(int(*index)) : std::nullopt};
}

// Total over its input: a non-string becomes an empty name, which matches no branch, and any
// unmatched name yields closed. The name "closed" has no branch of its own for that reason, so a
// misspelt or newly added state also reads as closed.
RTCSignalingState signalingStateFrom(const Json &name)
{
    const QString s = name.is_string() ? name.get<QString>() : QString();
    if (s == QLatin1String("stable"))
        return RTCSignalingState::stable;
    if (s == QLatin1String("have-local-offer"))
        return RTCSignalingState::haveLocalOffer;
    if (s == QLatin1String("have-local-pranswer"))
        return RTCSignalingState::haveLocalPranswer;
    if (s == QLatin1String("have-remote-offer"))
        return RTCSignalingState::haveRemoteOffer;
    if (s == QLatin1String("have-remote-pranswer"))
        return RTCSignalingState::haveRemotePranswer;
    return RTCSignalingState::closed;
}

// Follows the same fallback as signalingStateFrom: null, a number or an unknown name gives closed.
// The enumerator is newState because new is a C++ keyword.
RTCPeerConnectionState connectionStateFrom(const Json &name)
{
    const QString s = name.is_string() ? name.get<QString>() : QString();
    if (s == QLatin1String("new"))
        return RTCPeerConnectionState::newState;
    if (s == QLatin1String("connecting"))
        return RTCPeerConnectionState::connecting;
    if (s == QLatin1String("connected"))
        return RTCPeerConnectionState::connected;
    if (s == QLatin1String("disconnected"))
        return RTCPeerConnectionState::disconnected;
    if (s == QLatin1String("failed"))
        return RTCPeerConnectionState::failed;
    return RTCPeerConnectionState::closed;
}

RTCIceConnectionState iceConnectionStateFrom(const Json &name)
{
    const QString s = name.is_string() ? name.get<QString>() : QString();
    // The table is built once and searched in order. "closed" is not listed because the
    // fallthrough return covers it together with unknown and non-string input.
    static const std::pair<const char *, RTCIceConnectionState> kNames[] = {
        {"new", RTCIceConnectionState::newState},        {"checking", RTCIceConnectionState::checking},
        {"connected", RTCIceConnectionState::connected}, {"completed", RTCIceConnectionState::completed},
        {"failed", RTCIceConnectionState::failed},       {"disconnected", RTCIceConnectionState::disconnected},
        {"count", RTCIceConnectionState::count}};
    for (const auto &[text, state] : kNames)
        if (s == QLatin1String(text))
            return state;
    return RTCIceConnectionState::closed;
}

// Only active and priority are written unconditionally; an unset limit is omitted and not sent as
// null.
Json RTCRtpEncoding::toMap() const
{
    Json map{{"active", active}};
    putIf(map, "rid", rid);
    putIf(map, "maxBitrate", maxBitrate);
    putIf(map, "maxFramerate", maxFramerate);
    putIf(map, "minBitrate", minBitrate);
    putIf(map, "numTemporalLayers", numTemporalLayers);
    putIf(map, "scaleResolutionDownBy", scaleResolutionDownBy);
    putIf(map, "scalabilityMode", scalabilityMode);
    putIf(map, "ssrc", ssrc);
    map["priority"] = priority;
    putIf(map, "networkPriority", networkPriority);
    return map;
}

RTCRtpEncoding RTCRtpEncoding::fromMap(const Json &map)
{
    RTCRtpEncoding e;
    e.active = wire::boolean(map, "active");
    e.rid = wire::optText(map, "rid");
    e.maxBitrate = wire::optInteger(map, "maxBitrate");
    e.maxFramerate = wire::optInteger(map, "maxFramerate");
    e.minBitrate = wire::optInteger(map, "minBitrate");
    e.numTemporalLayers = wire::optInteger(map, "numTemporalLayers");
    e.scaleResolutionDownBy = wire::optNumber(map, "scaleResolutionDownBy");
    e.scalabilityMode = wire::optText(map, "scalabilityMode");
    e.ssrc = wire::optInteger(map, "ssrc");
    // Absence and a bad value are treated differently: a missing priority becomes "low", while a
    // present one outside the list, such as "urgent", is malformed. Since toMap writes priority
    // unconditionally, an encoding read without one is sent back with "low".
    const auto priority = wire::optText(map, "priority");
    if (priority && !kPriorities.contains(*priority))
        wire::malformed("priority");
    e.priority = priority.value_or(QStringLiteral("low"));
    // No default is applied here, so an absent networkPriority stays unset and toMap omits it
    // again.
    e.networkPriority = wire::optText(map, "networkPriority");
    if (e.networkPriority && !kPriorities.contains(*e.networkPriority))
        wire::malformed("networkPriority");
    return e;
}

Json RTCRtpCodecParameters::toMap() const
{
    return Json{{"payloadType", optional(payloadType)}, {"name", optional(name)},          {"kind", optional(kind)},
                {"clockRate", optional(clockRate)},     {"numChannels", numChannels}, {"parameters", parameters}};
}

RTCRtpCodecParameters RTCRtpCodecParameters::fromMap(const Json &map)
{
    RTCRtpCodecParameters c;
    c.payloadType = wire::optInteger(map, "payloadType");
    c.name = wire::optText(map, "name");
    c.kind = wire::optText(map, "kind");
    c.clockRate = wire::optInteger(map, "clockRate");
    // A codec entry without a channel count gets 2, whatever its kind, and toMap then sends that
    // 2. An explicit 1 is kept.
    c.numChannels = wire::optInteger(map, "numChannels").value_or(2);
    // Missing, null and object are the accepted forms; an array, string or number is malformed.
    const Json *parameters = json::member(map, "parameters");
    if (parameters && !parameters->is_null() && !parameters->is_object())
        wire::malformed("parameters");
    // A missing key and an explicit null both end up as null, so toMap writes "parameters": null
    // for either.
    c.parameters = parameters ? *parameters : Json(nullptr);
    return c;
}

// List order is preserved in both directions, so an encoding keeps its index between reading and
// sending. Unset header extension fields are sent as null, while unset encoding fields are left
// out by RTCRtpEncoding::toMap.
Json RTCRtpParameters::toMap() const
{
    Json extensions = Json::array();
    for (const RTCHeaderExtension &x : headerExtensions)
        extensions.push_back(Json{{"uri", optional(x.uri)}, {"id", optional(x.id)}, {"encrypted", optional(x.encrypted)}});
    Json enc = Json::array();
    for (const RTCRtpEncoding &e : encodings)
        enc.push_back(e.toMap());
    Json cod = Json::array();
    for (const RTCRtpCodecParameters &c : codecs)
        cod.push_back(c.toMap());
    return Json{{"transactionId", optional(transactionId)},
                {"rtcp", Json{{"cname", optional(rtcpCname)}, {"reducedSize", rtcpReducedSize}}},
                {"headerExtensions", extensions},
                {"encodings", enc},
                {"codecs", cod},
                {"degradationPreference", degradationPreference}};
}

RTCRtpParameters RTCRtpParameters::fromMap(const Json &map)
{
    wire::map(map, "rtpParameters");
    RTCRtpParameters p;
    p.transactionId = wire::optText(map, "transactionId");
    const Json &rtcp = wire::object(map, "rtcp");
    p.rtcpCname = wire::optText(rtcp, "cname");
    p.rtcpReducedSize = wire::boolean(rtcp, "reducedSize");
    for (const Json &x : wire::list(map, "headerExtensions"))
        p.headerExtensions << RTCHeaderExtension{wire::optText(x, "uri"), wire::optInteger(x, "id"),
                                                 wire::optBoolean(x, "encrypted")};
    for (const Json &e : wire::list(map, "encodings"))
        p.encodings << RTCRtpEncoding::fromMap(e);
    for (const Json &c : wire::list(map, "codecs"))
        p.codecs << RTCRtpCodecParameters::fromMap(c);
    // A missing or unrecognised preference is accepted and stored as "balanced", so the original
    // text is not sent back by toMap.
    const auto degradation = wire::optText(map, "degradationPreference");
    p.degradationPreference =
        degradation && kDegradations.contains(*degradation) ? *degradation : QStringLiteral("balanced");
    return p;
}

// The clock rate and MIME type are written unconditionally; channels and sdpFmtpLine appear only
// when set.
Json RTCRtpCodecCapability::toMap() const
{
    Json map = Json::object();
    putIf(map, "channels", channels);
    map["clockRate"] = clockRate;
    map["mimeType"] = mimeType;
    putIf(map, "sdpFmtpLine", sdpFmtpLine);
    return map;
}

RTCRtpCodecCapability RTCRtpCodecCapability::fromMap(const Json &map)
{
    return RTCRtpCodecCapability{wire::optNumber(map, "channels"), wire::number(map, "clockRate"),
                                 wire::text(map, "mimeType"), wire::optText(map, "sdpFmtpLine")};
}

// A null reply means no statistics and gives an empty list; anything else must carry a "stats"
// list.
QList<StatsReport> statsFrom(const Json &reply, bool strictTimestamp)
{
    QList<StatsReport> out;
    if (reply.is_null())
        return out;
    for (const Json &entry : wire::list(reply, "stats")) {
        const Json &timestamp = wire::member(entry, "timestamp");
        // Strict mode accepts only JSON floating-point numbers: 1700.0 passes and the integer 1700
        // is malformed. Otherwise both pass and are converted to double below.
        if (strictTimestamp ? !timestamp.is_number_float() : !timestamp.is_number())
            wire::malformed("timestamp");
        out << StatsReport{wire::text(entry, "id"), wire::text(entry, "type"), timestamp.get<double>(),
                           wire::object(entry, "values")};
    }
    return out;
}

} // namespace media
