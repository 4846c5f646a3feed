#pragma once
// Peer connections of the media plug-in and their RTP objects. Every operation is one method of
// the native half; every change of the native connection arrives on the connection's event
// channel. Offers and answers pass through the stereo Opus rewrites (sdp_stereo.h).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/media/plugin/data_channel.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/rtp_records.h"

namespace media {

class MediaPlugin;

class RTCRtpSenderNative : public std::enable_shared_from_this<RTCRtpSenderNative>
{
public:
    RTCRtpSenderNative(MediaPlugin &plugin, QString senderId, TrackPtr track, RTCRtpParameters parameters,
                       QString peerConnectionId);
    // "track" must be a map (an empty one: no track); "ownsTrack" must be a boolean.
    static std::shared_ptr<RTCRtpSenderNative> fromMap(MediaPlugin &plugin, const Json &map,
                                                       const QString &peerConnectionId);
    static QList<std::shared_ptr<RTCRtpSenderNative>> fromMaps(MediaPlugin &plugin, const Json &list,
                                                               const QString &peerConnectionId);

    const QString &senderId() const { return m_senderId; }
    const TrackPtr &track() const { return m_track; }
    const RTCRtpParameters &parameters() const { return m_parameters; }
    const QString &peerConnectionId() const { return m_peerConnectionId; }

    // The new track becomes the sender's only after the native half took it.
    QCoro::Task<> replaceTrack(TrackPtr track);
    // Sends the parameters; they are kept on the sender only after a successful reply.
    QCoro::Task<bool> setParameters(RTCRtpParameters parameters);
    QCoro::Task<QList<StatsReport>> getStats();

private:
    MediaPlugin &m_plugin;
    QString m_senderId;
    TrackPtr m_track;
    RTCRtpParameters m_parameters;
    QString m_peerConnectionId;
};

class RTCRtpReceiverNative
{
public:
    RTCRtpReceiverNative(MediaPlugin &plugin, TrackPtr track, QString peerConnectionId);
    static std::shared_ptr<RTCRtpReceiverNative> fromMap(MediaPlugin &plugin, const Json &map,
                                                         const QString &peerConnectionId);
    static QList<std::shared_ptr<RTCRtpReceiverNative>> fromMaps(MediaPlugin &plugin, const Json &list,
                                                                 const QString &peerConnectionId);

    const TrackPtr &track() const { return m_track; }
    const QString &peerConnectionId() const { return m_peerConnectionId; }
    QCoro::Task<QList<StatsReport>> getStats();

private:
    MediaPlugin &m_plugin;
    TrackPtr m_track;
    QString m_peerConnectionId;
};

using SenderPtr = std::shared_ptr<RTCRtpSenderNative>;
using ReceiverPtr = std::shared_ptr<RTCRtpReceiverNative>;

struct RTCRtpTransceiverInit
{
    QList<RTCRtpEncoding> sendEncodings;
    QStringList streamIds; // the streams the sent track belongs to (the offer's msid)
    // {"direction": "sendonly"}, "sendEncodings" and "streamIds" when there are any.
    Json toMap() const;
};

class RTCRtpTransceiverNative
{
public:
    RTCRtpTransceiverNative(MediaPlugin &plugin, QString transceiverId, SenderPtr sender, QString peerConnectionId);
    // "direction" must be one of "sendrecv", "sendonly", "recvonly", "inactive", "stopped".
    static std::shared_ptr<RTCRtpTransceiverNative> fromMap(MediaPlugin &plugin, const Json &map,
                                                            const QString &peerConnectionId);

    const QString &transceiverId() const { return m_transceiverId; }
    const SenderPtr &sender() const { return m_sender; }
    QCoro::Task<> setCodecPreferences(QList<RTCRtpCodecCapability> codecs);

private:
    MediaPlugin &m_plugin;
    QString m_transceiverId;
    SenderPtr m_sender;
    QString m_peerConnectionId;
};

using TransceiverPtr = std::shared_ptr<RTCRtpTransceiverNative>;

struct RTCTrackEvent
{
    ReceiverPtr receiver;
    QList<StreamPtr> streams;
    TrackPtr track;
    TransceiverPtr transceiver; // when the event named one
};

class RTCPeerConnectionNative : public std::enable_shared_from_this<RTCPeerConnectionNative>
{
public:
    // A connection with the id the native half gave it, subscribed to its event channel.
    static std::shared_ptr<RTCPeerConnectionNative> create(MediaPlugin &plugin, QString peerConnectionId);
    ~RTCPeerConnectionNative();

    // {"mandatory": {"OfferToReceiveAudio": true, "OfferToReceiveVideo": true}, "optional": []}.
    static Json defaultConstraints();

    const QString &peerConnectionId() const { return m_peerConnectionId; }
    const QList<StreamPtr> &remoteStreams() const { return m_remoteStreams; }
    const DataChannelPtr &dataChannel() const { return m_dataChannel; }
    std::optional<RTCSignalingState> signalingState() const { return m_signalingState; }
    std::optional<RTCIceConnectionState> iceConnectionState() const { return m_iceConnectionState; }
    std::optional<RTCPeerConnectionState> connectionState() const { return m_connectionState; }

    std::function<void(RTCPeerConnectionState)> onConnectionState;
    std::function<void(RTCIceConnectionState)> onIceConnectionState;
    std::function<void(const RTCIceCandidate &)> onIceCandidate;
    std::function<void(const StreamPtr &, const TrackPtr &)> onRemoveTrack;
    std::function<void(const DataChannelPtr &)> onDataChannel;
    std::function<void(const RTCTrackEvent &)> onTrack;

    QCoro::Task<RTCSessionDescription> createOffer(std::optional<Json> constraints = std::nullopt);
    QCoro::Task<RTCSessionDescription> createAnswer();
    QCoro::Task<> setLocalDescription(RTCSessionDescription description);
    QCoro::Task<> setRemoteDescription(RTCSessionDescription description);
    QCoro::Task<std::optional<RTCSessionDescription>> getLocalDescription();
    QCoro::Task<std::optional<RTCSessionDescription>> getRemoteDescription();
    QCoro::Task<> addCandidate(RTCIceCandidate candidate);
    QCoro::Task<> restartIce();
    QCoro::Task<> setConfiguration(Json configuration);
    QCoro::Task<std::optional<RTCSignalingState>> getSignalingState();
    QCoro::Task<std::optional<RTCPeerConnectionState>> getConnectionState();
    QCoro::Task<SenderPtr> addTrack(TrackPtr track, StreamPtr stream);
    QCoro::Task<bool> removeTrack(SenderPtr sender);
    // `kind`: "audio", "video" or "data"; `track` may be none.
    QCoro::Task<TransceiverPtr> addTransceiver(TrackPtr track, QString kind, RTCRtpTransceiverInit init);
    QCoro::Task<QList<SenderPtr>> getSenders();
    QCoro::Task<QList<ReceiverPtr>> getReceivers();
    QCoro::Task<QList<StatsReport>> getStats();
    QCoro::Task<DataChannelPtr> createDataChannel(QString label, RTCDataChannelInit init);
    // Stops hearing events, then closes; may be followed by dispose, and both may be repeated.
    QCoro::Task<> close();
    QCoro::Task<> dispose();

private:
    RTCPeerConnectionNative(MediaPlugin &plugin, QString peerConnectionId);
    void onEvent(const Json &event);
    void onAddTrack(const Json &event);
    void onRemoveTrackEvent(const QString &trackId);
    Json withId(Json arguments = Json::object()) const;

    MediaPlugin &m_plugin;
    QString m_peerConnectionId;
    QList<StreamPtr> m_remoteStreams;
    DataChannelPtr m_dataChannel;
    std::optional<RTCSignalingState> m_signalingState;
    std::optional<RTCIceConnectionState> m_iceConnectionState;
    std::optional<RTCPeerConnectionState> m_connectionState;
    reactive::Subscription m_subscription;
};

using PeerConnectionPtr = std::shared_ptr<RTCPeerConnectionNative>;

class RTCFactoryNative
{
public:
    explicit RTCFactoryNative(MediaPlugin &plugin) : m_plugin(plugin) {}
    // Empty constraints send {"mandatory": {}, "optional": [{"DtlsSrtpKeyAgreement": true}]}.
    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration, Json constraints = Json::object());
    // The codec capabilities the native half can receive for `kind`.
    QCoro::Task<QList<RTCRtpCodecCapability>> getRtpReceiverCapabilities(QString kind);

private:
    MediaPlugin &m_plugin;
};

} // namespace media
