#pragma once
// The records a peer connection exchanges with the native half: session descriptions, ICE
// candidates, connection states, RTP parameters, codec capabilities and statistics reports. Every
// fromMap is strict (MalformedReply on a missing key or a value of the wrong kind); toMap writes
// the keys the native half reads.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"

namespace media {

struct RTCSessionDescription
{
    std::optional<QString> sdp;
    std::optional<QString> type;

    Json toMap() const;
    // A reply: both keys must be text.
    static RTCSessionDescription fromMap(const Json &map);
};

struct RTCIceCandidate
{
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    Json toMap() const;
    static RTCIceCandidate fromMap(const Json &map);
};

enum class RTCSignalingState { stable, haveLocalOffer, haveLocalPranswer, haveRemoteOffer, haveRemotePranswer, closed };
enum class RTCPeerConnectionState { newState, connecting, connected, disconnected, failed, closed };
enum class RTCIceConnectionState { newState, checking, connected, completed, failed, disconnected, closed, count };

// A missing or unknown name reads as closed.
RTCSignalingState signalingStateFrom(const Json &name);
RTCPeerConnectionState connectionStateFrom(const Json &name);
RTCIceConnectionState iceConnectionStateFrom(const Json &name);

struct RTCRtpEncoding
{
    bool active = true;
    std::optional<QString> rid;
    std::optional<qint64> maxBitrate;
    std::optional<qint64> maxFramerate;
    std::optional<qint64> minBitrate;
    std::optional<qint64> numTemporalLayers;
    std::optional<double> scaleResolutionDownBy;
    std::optional<QString> scalabilityMode;
    std::optional<qint64> ssrc;
    QString priority = QStringLiteral("low"); // "very-low", "low", "medium", "high"
    std::optional<QString> networkPriority;

    Json toMap() const;
    static RTCRtpEncoding fromMap(const Json &map);
    bool operator==(const RTCRtpEncoding &) const = default;
};

struct RTCRtpCodecParameters
{
    std::optional<qint64> payloadType;
    std::optional<QString> name;
    std::optional<QString> kind;
    std::optional<qint64> clockRate;
    qint64 numChannels = 2;
    Json parameters; // a map, or null

    Json toMap() const;
    static RTCRtpCodecParameters fromMap(const Json &map);
    bool operator==(const RTCRtpCodecParameters &) const = default;
};

struct RTCHeaderExtension
{
    std::optional<QString> uri;
    std::optional<qint64> id;
    std::optional<bool> encrypted;
    bool operator==(const RTCHeaderExtension &) const = default;
};

struct RTCRtpParameters
{
    std::optional<QString> transactionId;
    std::optional<QString> rtcpCname;
    bool rtcpReducedSize = false;
    QList<RTCHeaderExtension> headerExtensions;
    QList<RTCRtpEncoding> encodings;
    QList<RTCRtpCodecParameters> codecs;
    QString degradationPreference = QStringLiteral("balanced");

    Json toMap() const;
    static RTCRtpParameters fromMap(const Json &map);
    bool operator==(const RTCRtpParameters &) const = default;
};

struct RTCRtpCodecCapability
{
    std::optional<double> channels;
    double clockRate = 0;
    QString mimeType;
    std::optional<QString> sdpFmtpLine;

    Json toMap() const;
    static RTCRtpCodecCapability fromMap(const Json &map);
};

struct StatsReport
{
    QString id;
    QString type; // "inbound-rtp", "media-source", "outbound-rtp", "candidate-pair", ...
    double timestamp = 0;
    Json values = Json::object();
};

// The reports of a stats reply: none for null, else each entry of "stats" in order. With
// `strictTimestamp` a timestamp must be a double (the senders' and receivers' reports).
QList<StatsReport> statsFrom(const Json &reply, bool strictTimestamp);

} // namespace media
