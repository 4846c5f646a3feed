/*
 * Turns the operations of a peer connection, its senders, receivers and transceivers into named
 * plug-in methods, and turns the native half's replies and events back into objects. Each call
 * builds an argument map carrying the connection's id, awaits the reply and parses it with the
 * wire helpers. Events come through the subscription made in RTCPeerConnectionNative::create and
 * end in onEvent, which updates the stored states and remote streams and then runs the owner's
 * callbacks. Methods that touch their object after an await first take a shared reference to it,
 * since its last owner may let go meanwhile.
 */
#include "core/media/plugin/peer_connection.h"

#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_half.h"
#include "core/media/plugin/sdp_stereo.h"
#include "core/media/plugin/wire.h"

namespace media {

namespace {

// The text labelled gets along with a call, so that a failure names its operation:
// pcText("addTrack") gives "Unable to RTCPeerConnection::addTrack: ".
QString pcText(const char *operation)
{
    return QStringLiteral("Unable to RTCPeerConnection::") + QLatin1String(operation) + QStringLiteral(": ");
}

QString senderText(const char *operation)
{
    return QStringLiteral("Unable to RTCRtpSenderNative::") + QLatin1String(operation) + QStringLiteral(": ");
}

// The directions a transceiver map may name; RTCRtpTransceiverNative::fromMap refuses others.
const QStringList kDirections{QStringLiteral("sendrecv"), QStringLiteral("sendonly"), QStringLiteral("recvonly"),
                              QStringLiteral("inactive"), QStringLiteral("stopped")};

// An event without a state yields JSON null, so the state parsers are handed a value in either
// case.
Json stateOf(const Json &event)
{
    const Json *state = json::member(event, "state");
    return state ? *state : Json(nullptr);
}

} // namespace

// ---- senders, receivers, transceivers ----------------------------------------------------------

RTCRtpSenderNative::RTCRtpSenderNative(MediaPlugin &plugin, QString senderId, TrackPtr track,
                                       RTCRtpParameters parameters, QString peerConnectionId)
    : m_plugin(plugin), m_senderId(std::move(senderId)), m_track(std::move(track)), m_parameters(std::move(parameters)),
      m_peerConnectionId(std::move(peerConnectionId))
{}

// Builds a sender from its wire map. An empty track map stands for a sender without a track and
// becomes a null m_track. ownsTrack is read for the check alone and its value is not kept.
SenderPtr RTCRtpSenderNative::fromMap(MediaPlugin &plugin, const Json &map, const QString &peerConnectionId)
{
    wire::map(map, "sender");
    const Json &trackMap = wire::object(map, "track");
    wire::boolean(map, "ownsTrack");
    TrackPtr track = trackMap.empty() ? nullptr : MediaStreamTrackNative::fromMap(plugin, trackMap, peerConnectionId);
    return std::make_shared<RTCRtpSenderNative>(plugin, wire::text(map, "senderId"), std::move(track),
                                                RTCRtpParameters::fromMap(wire::member(map, "rtpParameters")),
                                                peerConnectionId);
}

QList<SenderPtr> RTCRtpSenderNative::fromMaps(MediaPlugin &plugin, const Json &list, const QString &peerConnectionId)
{
    QList<SenderPtr> out;
    for (const Json &map : list)
        out << fromMap(plugin, map, peerConnectionId);
    return out;
}

// Swaps the sent track, or sends a null trackId to leave the sender without one. m_track changes
// only after the reply, so a failed call leaves it naming the track still in use.
QCoro::Task<> RTCRtpSenderNative::replaceTrack(TrackPtr track)
{
    // Keeps the sender alive across the await, because m_track is written afterwards.
    const auto self = shared_from_this();
    auto call = labelled(senderText("replaceTrack"),
                         m_plugin.invokeMethod(QStringLiteral("rtpSenderReplaceTrack"),
                                               Json{{"peerConnectionId", m_peerConnectionId},
                                                    {"rtpSenderId", m_senderId},
                                                    {"trackId", track ? Json(track->id()) : Json(nullptr)}}));
    co_await std::move(call);
    m_track = std::move(track);
}

QCoro::Task<bool> RTCRtpSenderNative::setParameters(RTCRtpParameters parameters)
{
    const auto self = shared_from_this();
    auto call = labelled(senderText("setParameters"),
                         m_plugin.invokeMethod(QStringLiteral("rtpSenderSetParameters"),
                                               Json{{"peerConnectionId", m_peerConnectionId},
                                                    {"rtpSenderId", m_senderId},
                                                    {"parameters", parameters.toMap()}}));
    const Json reply = co_await std::move(call);
    const bool result = wire::boolean(wire::map(reply, "result"), "result");
    // Stored after the reply has been read, so a call that fails or answers without a boolean
    // result leaves the earlier parameters in place.
    m_parameters = std::move(parameters);
    co_return result;
}

QCoro::Task<QList<StatsReport>> RTCRtpSenderNative::getStats()
{
    Json arguments{{"peerConnectionId", m_peerConnectionId}};
    // The trackId key is left out altogether when there is no track, whereas the connection's own
    // getStats sends it as null.
    if (m_track)
        arguments["trackId"] = m_track->id();
    auto call = labelled(senderText("getStats"), m_plugin.invokeMethod(QStringLiteral("getStats"), std::move(arguments)));
    const Json reply = co_await std::move(call);
    co_return statsFrom(reply, true);
}

RTCRtpReceiverNative::RTCRtpReceiverNative(MediaPlugin &plugin, TrackPtr track, QString peerConnectionId)
    : m_plugin(plugin), m_track(std::move(track)), m_peerConnectionId(std::move(peerConnectionId))
{}

// Builds a receiver from its wire map. Unlike a sender's, an empty track map is not taken to mean
// "no track". The parameters and the receiver id are parsed as a check and then dropped, since
// later calls go by the track's id.
ReceiverPtr RTCRtpReceiverNative::fromMap(MediaPlugin &plugin, const Json &map, const QString &peerConnectionId)
{
    wire::map(map, "receiver");
    TrackPtr track = MediaStreamTrackNative::fromMap(plugin, wire::object(map, "track"), peerConnectionId);
    RTCRtpParameters::fromMap(wire::member(map, "rtpParameters"));
    wire::text(map, "receiverId");
    return std::make_shared<RTCRtpReceiverNative>(plugin, std::move(track), peerConnectionId);
}

QList<ReceiverPtr> RTCRtpReceiverNative::fromMaps(MediaPlugin &plugin, const Json &list,
                                                  const QString &peerConnectionId)
{
    QList<ReceiverPtr> out;
    for (const Json &map : list)
        out << fromMap(plugin, map, peerConnectionId);
    return out;
}

QCoro::Task<QList<StatsReport>> RTCRtpReceiverNative::getStats()
{
    // m_track is used without a null check, so a receiver has to be built with a track.
    auto call = labelled(QStringLiteral("Unable to RTCRtpReceiverNative::getStats: "),
                         m_plugin.invokeMethod(QStringLiteral("getStats"), Json{{"peerConnectionId", m_peerConnectionId},
                                                                                {"trackId", m_track->id()}}));
    const Json reply = co_await std::move(call);
    co_return statsFrom(reply, true);
}

// The direction is fixed to sendonly, and an empty list leaves its key out instead of sending an
// empty array. With no encodings and the one stream id "s1" the result is {"direction":
// "sendonly", "streamIds": ["s1"]}.
Json RTCRtpTransceiverInit::toMap() const
{
    Json map{{"direction", "sendonly"}};
    if (!sendEncodings.isEmpty()) {
        Json encodings = Json::array();
        for (const RTCRtpEncoding &e : sendEncodings)
            encodings.push_back(e.toMap());
        map["sendEncodings"] = encodings;
    }
    if (!streamIds.isEmpty()) {
        Json ids = Json::array();
        for (const QString &id : streamIds)
            ids.push_back(id.toStdString());
        map["streamIds"] = ids;
    }
    return map;
}

RTCRtpTransceiverNative::RTCRtpTransceiverNative(MediaPlugin &plugin, QString transceiverId, SenderPtr sender,
                                                 QString peerConnectionId)
    : m_plugin(plugin), m_transceiverId(std::move(transceiverId)), m_sender(std::move(sender)),
      m_peerConnectionId(std::move(peerConnectionId))
{}

// Reads a transceiver map and keeps its id and sender. The direction, mid and receiver are parsed
// only so that a malformed map is noticed here. A missing transceiverId becomes an empty string
// and is no error.
TransceiverPtr RTCRtpTransceiverNative::fromMap(MediaPlugin &plugin, const Json &map, const QString &peerConnectionId)
{
    wire::map(map, "transceiver");
    const QString id = wire::optText(map, "transceiverId").value_or(QString());
    if (!kDirections.contains(wire::text(map, "direction")))
        wire::malformed("direction");
    wire::optText(map, "mid");
    SenderPtr sender = RTCRtpSenderNative::fromMap(plugin, wire::member(map, "sender"), peerConnectionId);
    RTCRtpReceiverNative::fromMap(plugin, wire::member(map, "receiver"), peerConnectionId);
    return std::make_shared<RTCRtpTransceiverNative>(plugin, id, std::move(sender), peerConnectionId);
}

// Sends the codecs in the order given, which is their order of preference. No member is read after
// the await, so no reference to the transceiver is taken.
QCoro::Task<> RTCRtpTransceiverNative::setCodecPreferences(QList<RTCRtpCodecCapability> codecs)
{
    Json list = Json::array();
    for (const RTCRtpCodecCapability &c : codecs)
        list.push_back(c.toMap());
    auto call = labelled(QStringLiteral("Unable to RTCRtpTransceiver::setCodecPreferences: "),
                         m_plugin.invokeMethod(QStringLiteral("setCodecPreferences"),
                                               Json{{"peerConnectionId", m_peerConnectionId},
                                                    {"transceiverId", m_transceiverId},
                                                    {"codecs", list}}));
    co_await std::move(call);
}

// ---- the connection ---------------------------------------------------------------------------

RTCPeerConnectionNative::RTCPeerConnectionNative(MediaPlugin &plugin, QString peerConnectionId)
    : m_plugin(plugin), m_peerConnectionId(std::move(peerConnectionId))
{}

// Cancelled here too, for a connection that is dropped without close or dispose.
RTCPeerConnectionNative::~RTCPeerConnectionNative()
{
    m_subscription.cancel();
}

// The way to make a connection that hears its events. The subscription is added once the
// shared_ptr exists, because the callback needs a weak reference to it. A strong one would have
// the connection own a callback that owns the connection, and the destructor would never run. The
// channel is the prefix plus the id: "media/peerConnection7" for the id "7".
PeerConnectionPtr RTCPeerConnectionNative::create(MediaPlugin &plugin, QString peerConnectionId)
{
    PeerConnectionPtr pc(new RTCPeerConnectionNative(plugin, std::move(peerConnectionId)));
    std::weak_ptr<RTCPeerConnectionNative> weak = pc;
    pc->m_subscription =
        plugin.openEventChannel(QLatin1String(channels::kPeerConnectionPrefix) + pc->m_peerConnectionId,
                                [weak](const Json &event) {
                                    if (auto c = weak.lock())
                                        c->onEvent(event);
                                });
    return pc;
}

// Asks to receive both audio and video. createAnswer sends these each time, createOffer when its
// caller passes none.
Json RTCPeerConnectionNative::defaultConstraints()
{
    return Json{{"mandatory", Json{{"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", true}}},
                {"optional", Json::array()}};
}

// Puts the connection's id in front of a method's own arguments: {"candidate": c} becomes
// {"peerConnectionId": id, "candidate": c}. The arguments are copied in last, so a key of the same
// name in them would replace the id.
Json RTCPeerConnectionNative::withId(Json arguments) const
{
    Json out{{"peerConnectionId", m_peerConnectionId}};
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        out[it.key()] = it.value();
    return out;
}

// Asks for an offer and rewrites its SDP for the tracks the plug-in lists as stereo Opus. The
// caller gets the rewritten text and should pass that one to setLocalDescription. Constraints that
// are given replace the defaults as a whole; the two are not merged.
QCoro::Task<RTCSessionDescription> RTCPeerConnectionNative::createOffer(std::optional<Json> constraints)
{
    const auto self = shared_from_this();
    auto call = labelled(pcText("createOffer"),
                         m_plugin.invokeMethod(QStringLiteral("createOffer"),
                                               withId(Json{{"constraints", constraints.value_or(defaultConstraints())}})));
    const Json reply = co_await std::move(call);
    RTCSessionDescription offer = RTCSessionDescription::fromMap(reply);
    // The track ids are read after the reply, so a track listed while the call was under way
    // counts as well.
    offer.sdp = sdpWithStereoOpus(*offer.sdp, m_plugin.opusStereoTrackIds());
    co_return offer;
}

// The answer's SDP is rewritten too, here for receiving stereo and without any track ids. Nothing
// of this object is needed after the await, so no shared reference is held.
QCoro::Task<RTCSessionDescription> RTCPeerConnectionNative::createAnswer()
{
    auto call = labelled(pcText("createAnswer"), m_plugin.invokeMethod(QStringLiteral("createAnswer"),
                                                                      withId(Json{{"constraints", defaultConstraints()}})));
    const Json reply = co_await std::move(call);
    RTCSessionDescription answer = RTCSessionDescription::fromMap(reply);
    answer.sdp = sdpAnswerReceivingStereoOpus(*answer.sdp);
    co_return answer;
}

QCoro::Task<> RTCPeerConnectionNative::setLocalDescription(RTCSessionDescription description)
{
    auto call = labelled(pcText("setLocalDescription"),
                         m_plugin.invokeMethod(QStringLiteral("setLocalDescription"),
                                               withId(Json{{"description", description.toMap()}})));
    co_await std::move(call);
}

// Applies the other side's description. An answer is first adapted to the local description when
// stereo Opus tracks are listed; offers, and answers when none are listed, go through unchanged.
QCoro::Task<> RTCPeerConnectionNative::setRemoteDescription(RTCSessionDescription description)
{
    const auto self = shared_from_this();
    if (description.type == QLatin1String("answer") && !m_plugin.opusStereoTrackIds().isEmpty()) {
        // The local description is read back from the native half, as this object keeps no copy of
        // what setLocalDescription sent. If either side lacks an SDP text, the answer is sent as
        // it came.
        auto reading = getLocalDescription();
        const std::optional<RTCSessionDescription> local = co_await std::move(reading);
        if (local && local->sdp && description.sdp)
            description.sdp = sdpAnswerWithStereoOpus(*description.sdp, *local->sdp, m_plugin.opusStereoTrackIds());
    }
    auto call = labelled(pcText("setRemoteDescription"),
                         m_plugin.invokeMethod(QStringLiteral("setRemoteDescription"),
                                               withId(Json{{"description", description.toMap()}})));
    co_await std::move(call);
}

QCoro::Task<std::optional<RTCSessionDescription>> RTCPeerConnectionNative::getLocalDescription()
{
    auto call = labelled(pcText("getLocalDescription"),
                         m_plugin.invokeMethod(QStringLiteral("getLocalDescription"), withId()));
    const Json reply = co_await std::move(call);
    // A null reply means that no description has been set, which is an ordinary result and not a
    // failure.
    if (reply.is_null())
        co_return std::nullopt;
    co_return RTCSessionDescription::fromMap(reply);
}

QCoro::Task<std::optional<RTCSessionDescription>> RTCPeerConnectionNative::getRemoteDescription()
{
    auto call = labelled(pcText("getRemoteDescription"),
                         m_plugin.invokeMethod(QStringLiteral("getRemoteDescription"), withId()));
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        co_return std::nullopt;
    co_return RTCSessionDescription::fromMap(reply);
}

QCoro::Task<> RTCPeerConnectionNative::addCandidate(RTCIceCandidate candidate)
{
    // The argument map is complete before the await and no member is read after it, so this call
    // may outlive the connection object, as it can when nobody waits for it.
    auto call = labelled(pcText("addCandidate"), m_plugin.invokeMethod(QStringLiteral("addCandidate"),
                                                                      withId(Json{{"candidate", candidate.toMap()}})));
    co_await std::move(call);
}

QCoro::Task<> RTCPeerConnectionNative::restartIce()
{
    auto call = labelled(pcText("resartIce"), m_plugin.invokeMethod(QStringLiteral("restartIce"), withId()));
    co_await std::move(call);
}

QCoro::Task<> RTCPeerConnectionNative::setConfiguration(Json configuration)
{
    auto call = labelled(pcText("setConfiguration"), m_plugin.invokeMethod(QStringLiteral("setConfiguration"),
                                                                          withId(Json{{"configuration", configuration}})));
    co_await std::move(call);
}

// Asks the native half for the state and stores it in the field that signalingState events also
// write. A null reply gives nullopt and leaves the stored state alone.
QCoro::Task<std::optional<RTCSignalingState>> RTCPeerConnectionNative::getSignalingState()
{
    const auto self = shared_from_this();
    auto call = labelled(pcText("getSignalingState"), m_plugin.invokeMethod(QStringLiteral("getSignalingState"), withId()));
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        co_return std::nullopt;
    m_signalingState = signalingStateFrom(wire::member(reply, "state"));
    co_return std::optional<RTCSignalingState>(m_signalingState);
}

QCoro::Task<std::optional<RTCPeerConnectionState>> RTCPeerConnectionNative::getConnectionState()
{
    const auto self = shared_from_this();
    auto call =
        labelled(pcText("getConnectionState"), m_plugin.invokeMethod(QStringLiteral("getConnectionState"), withId()));
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        co_return std::nullopt;
    // Updates the stored state without calling onConnectionState; that callback runs for events
    // only.
    m_connectionState = connectionStateFrom(wire::member(reply, "state"));
    co_return std::optional<RTCPeerConnectionState>(m_connectionState);
}

// Only the ids of the track and the stream travel, and both pointers are read without a check, so
// neither may be null. The returned sender is built from the reply.
QCoro::Task<SenderPtr> RTCPeerConnectionNative::addTrack(TrackPtr track, StreamPtr stream)
{
    const auto self = shared_from_this(); // its last owner may close it while the call is under way
    auto call = labelled(pcText("addTrack"),
                         m_plugin.invokeMethod(QStringLiteral("addTrack"),
                                               withId(Json{{"trackId", track->id()},
                                                           {"streamIds", Json::array({stream->id().toStdString()})}})));
    const Json reply = co_await std::move(call);
    co_return RTCRtpSenderNative::fromMap(m_plugin, reply, m_peerConnectionId);
}

// Names the sender by its id and gives back the native half's own verdict, so false is a reply and
// not a failed call.
QCoro::Task<bool> RTCPeerConnectionNative::removeTrack(SenderPtr sender)
{
    auto call = labelled(pcText("removeTrack"), m_plugin.invokeMethod(QStringLiteral("removeTrack"),
                                                                     withId(Json{{"senderId", sender->senderId()}})));
    const Json reply = co_await std::move(call);
    co_return wire::boolean(wire::map(reply, "result"), "result");
}

QCoro::Task<TransceiverPtr> RTCPeerConnectionNative::addTransceiver(TrackPtr track, QString kind,
                                                                    RTCRtpTransceiverInit init)
{
    const auto self = shared_from_this();
    // Without a track, trackId is sent as null and the media type alone says what the transceiver
    // is for.
    auto call = labelled(pcText("addTransceiver"),
                         m_plugin.invokeMethod(QStringLiteral("addTransceiver"),
                                               withId(Json{{"trackId", track ? Json(track->id()) : Json(nullptr)},
                                                           {"mediaType", kind},
                                                           {"transceiverInit", init.toMap()}})));
    const Json reply = co_await std::move(call);
    co_return RTCRtpTransceiverNative::fromMap(m_plugin, reply, m_peerConnectionId);
}

// Each call builds new sender objects from the reply. They reach the same native senders as the
// one addTrack returned, but keep their own m_track and m_parameters, so a replaceTrack on one
// does not show in another.
QCoro::Task<QList<SenderPtr>> RTCPeerConnectionNative::getSenders()
{
    const auto self = shared_from_this(); // its last owner may close it while the call is under way
    auto call = labelled(pcText("getSenders"), m_plugin.invokeMethod(QStringLiteral("getSenders"), withId()));
    const Json reply = co_await std::move(call);
    co_return RTCRtpSenderNative::fromMaps(m_plugin, wire::list(reply, "senders"), m_peerConnectionId);
}

// New objects on each call here as well, so two receivers are better compared by their track's id
// than by pointer.
QCoro::Task<QList<ReceiverPtr>> RTCPeerConnectionNative::getReceivers()
{
    const auto self = shared_from_this(); // its last owner may close it while the call is under way
    auto call = labelled(pcText("getReceivers"), m_plugin.invokeMethod(QStringLiteral("getReceivers"), withId()));
    const Json reply = co_await std::move(call);
    co_return RTCRtpReceiverNative::fromMaps(m_plugin, wire::list(reply, "receivers"), m_peerConnectionId);
}

QCoro::Task<QList<StatsReport>> RTCPeerConnectionNative::getStats()
{
    // A null trackId asks about the connection as a whole instead of a single track.
    auto call = labelled(pcText("getStats"),
                         m_plugin.invokeMethod(QStringLiteral("getStats"), withId(Json{{"trackId", nullptr}})));
    const Json reply = co_await std::move(call);
    co_return statsFrom(reply, false);
}

QCoro::Task<DataChannelPtr> RTCPeerConnectionNative::createDataChannel(QString label, RTCDataChannelInit init)
{
    const auto self = shared_from_this();
    auto call = labelled(pcText("createDataChannel"),
                         m_plugin.invokeMethod(QStringLiteral("createDataChannel"),
                                               withId(Json{{"label", label}, {"dataChannelDict", init.toMap()}})));
    const Json reply = co_await std::move(call);
    wire::map(reply, "createDataChannel");
    // The id may be null, as a channel can be made before its number is settled. An integer such
    // as 3 is kept and null becomes nullopt, while "3" or 3.5 counts as malformed.
    const Json &id = wire::member(reply, "id");
    if (!id.is_null() && !id.is_number_integer())
        wire::malformed("id");
    auto channel = RTCDataChannelNative::create(m_plugin, m_peerConnectionId, label,
                                                id.is_null() ? std::nullopt : std::optional<qint64>(id.get<qint64>()),
                                                wire::text(reply, kDataChannelHandleKey), std::nullopt);
    // Holds the newest channel only, and didOpenDataChannel writes the same field. An earlier
    // channel lives on only if someone else holds it.
    m_dataChannel = channel;
    co_return channel;
}

// Events are cut off before the native half is asked to close, so the state changes that closing
// causes do not reach the callbacks. No member is used after the await, so the caller may drop its
// reference right after the call.
QCoro::Task<> RTCPeerConnectionNative::close()
{
    m_subscription.cancel();
    auto call = labelled(pcText("close"), m_plugin.invokeMethod(QStringLiteral("peerConnectionClose"), withId()));
    co_await std::move(call);
}

QCoro::Task<> RTCPeerConnectionNative::dispose()
{
    m_subscription.cancel();
    // Sent without a label, so a failure here carries no operation text, unlike the one from
    // close.
    auto call = m_plugin.invokeMethod(QStringLiteral("peerConnectionDispose"), withId());
    co_await std::move(call);
}

// Handles one event from the connection's channel, picked by its "event" name; a name not listed
// here is ignored. States are stored before their callback runs, so a callback that asks the
// object sees the new value. A signalingState event only updates the field, with no callback.
void RTCPeerConnectionNative::onEvent(const Json &event)
{
    const auto self = shared_from_this(); // a callback may drop the last owner
    const QString name = wire::text(event, "event");
    if (name == QLatin1String("signalingState")) {
        m_signalingState = signalingStateFrom(stateOf(event));
    } else if (name == QLatin1String("peerConnectionState")) {
        m_connectionState = connectionStateFrom(stateOf(event));
        if (onConnectionState)
            onConnectionState(*m_connectionState);
    } else if (name == QLatin1String("iceConnectionState")) {
        m_iceConnectionState = iceConnectionStateFrom(stateOf(event));
        if (onIceConnectionState)
            onIceConnectionState(*m_iceConnectionState);
    } else if (name == QLatin1String("onCandidate")) {
        // Parsed before the handler is looked at, so a malformed candidate is noticed even when
        // nobody listens.
        const RTCIceCandidate candidate = RTCIceCandidate::fromMap(wire::object(event, "candidate"));
        if (onIceCandidate)
            onIceCandidate(candidate);
    } else if (name == QLatin1String("onAddStream")) {
        const QString streamId = wire::text(event, "streamId");
        // The stream may already be here, made by an earlier onAddTrack. Returning keeps one
        // stream per id in m_remoteStreams, together with the tracks it has gathered.
        for (const StreamPtr &s : m_remoteStreams)
            if (s->id() == streamId)
                return;
        auto stream = std::make_shared<MediaStreamNative>(m_plugin, streamId, m_peerConnectionId);
        stream->setMediaTracks(wire::list(event, "audioTracks"), wire::list(event, "videoTracks"));
        m_remoteStreams << stream;
    } else if (name == QLatin1String("onRemoveStream")) {
        const QString streamId = wire::text(event, "streamId");
        m_remoteStreams.removeIf([&streamId](const StreamPtr &s) { return s->id() == streamId; });
    } else if (name == QLatin1String("onAddTrack")) {
        onAddTrack(event);
    } else if (name == QLatin1String("onRemoveTrack")) {
        onRemoveTrackEvent(wire::text(event, "trackId"));
    } else if (name == QLatin1String("didOpenDataChannel")) {
        const std::optional<qint64> id = wire::optInteger(event, "id");
        // A channel announced by this event starts in the open state, whereas createDataChannel
        // makes one with no state yet.
        auto channel = RTCDataChannelNative::create(m_plugin, m_peerConnectionId, wire::text(event, "label"), id,
                                                    wire::text(event, kDataChannelHandleKey), RTCDataChannelState::open);
        m_dataChannel = channel;
        if (onDataChannel)
            onDataChannel(channel);
    } else if (name == QLatin1String("onTrack")) {
        QList<StreamPtr> streams;
        // These streams are built from the event itself, not looked up in m_remoteStreams or added
        // to it, so the handler gets objects apart from those onAddStream keeps.
        for (const Json &map : wire::list(event, "streams"))
            streams << MediaStreamNative::fromMap(m_plugin, map);
        if (!onTrack)
            return;
        RTCTrackEvent track;
        track.receiver = RTCRtpReceiverNative::fromMap(m_plugin, wire::member(event, "receiver"), m_peerConnectionId);
        track.streams = std::move(streams);
        track.track = MediaStreamTrackNative::fromMap(m_plugin, wire::member(event, "track"), m_peerConnectionId);
        const Json *transceiver = json::member(event, "transceiver");
        // The transceiver is optional: absent or null, it leaves the field at its default, and a
        // handler has to allow for that.
        if (transceiver && !transceiver->is_null())
            track.transceiver = RTCRtpTransceiverNative::fromMap(m_plugin, *transceiver, m_peerConnectionId);
        onTrack(track);
    }
}

// Adds a track to its remote stream, making the stream if no event has announced it yet. A stream
// keeps one track of each kind here: when one holding audio "a1" gets audio "a2", a1 is taken out
// and reported through onRemoveTrack, and then a2 goes in.
void RTCPeerConnectionNative::onAddTrack(const Json &event)
{
    TrackPtr track = MediaStreamTrackNative::fromMap(m_plugin, wire::member(event, "track"), m_peerConnectionId);
    const QString streamId = wire::text(event, "streamId");
    StreamPtr stream;
    for (const StreamPtr &s : m_remoteStreams)
        if (s->id() == streamId) {
            stream = s;
            break;
        }
    if (!stream) {
        stream = std::make_shared<MediaStreamNative>(m_plugin, streamId, m_peerConnectionId);
        m_remoteStreams << stream;
    }
    // A kind other than "audio" is treated as video.
    const QList<TrackPtr> &sameKind = track->kind() == QLatin1String("audio") ? stream->audioTracks() : stream->videoTracks();
    if (!sameKind.isEmpty()) {
        // A copy of the pointer, which keeps the track alive for the callback once the stream has
        // let go of it.
        const TrackPtr replaced = sameKind.first();
        stream->removeTrack(replaced);
        if (onRemoveTrack)
            onRemoveTrack(stream, replaced);
    }
    stream->addTrack(std::move(track));
}

// Takes the track out of each remote stream that holds it; an id found nowhere does nothing. The
// stream itself stays, even without tracks, until onRemoveStream names it.
void RTCPeerConnectionNative::onRemoveTrackEvent(const QString &trackId)
{
    // Walks a copy of the list, because the callback may lead to a change of m_remoteStreams,
    // which would upset a loop over the list itself.
    const QList<StreamPtr> streams = m_remoteStreams;
    for (const StreamPtr &stream : streams) {
        for (const TrackPtr &track : stream->getTracks()) {
            if (track->id() != trackId)
                continue;
            // The callback runs while the stream still holds the track; when onAddTrack replaces
            // one, the track is already out by then.
            if (onRemoveTrack)
                onRemoveTrack(stream, track);
            stream->removeTrack(track);
        }
    }
}

// ---- the factory ------------------------------------------------------------------------------

QCoro::Task<PeerConnectionPtr> RTCFactoryNative::createPeerConnection(Json configuration, Json constraints)
{
    // Null or empty constraints become a default that asks for DTLS-SRTP key agreement.
    // Constraints that are given are sent as they are, without this entry being added.
    if (constraints.is_null() || constraints.empty())
        constraints = Json{{"mandatory", Json::object()}, {"optional", Json::array({Json{{"DtlsSrtpKeyAgreement", true}}})}};
    auto call = m_plugin.invokeMethod(QStringLiteral("createPeerConnection"),
                                      Json{{"configuration", configuration}, {"constraints", constraints}});
    const Json reply = co_await std::move(call);
    // The event channel's name contains the id, so the subscription can be made only now that the
    // reply has named it.
    co_return RTCPeerConnectionNative::create(m_plugin, wire::text(reply, "peerConnectionId"));
}

QCoro::Task<QList<RTCRtpCodecCapability>> RTCFactoryNative::getRtpReceiverCapabilities(QString kind)
{
    auto call = m_plugin.invokeMethod(QStringLiteral("getRtpReceiverCapabilities"), Json{{"kind", kind}});
    const Json reply = co_await std::move(call);
    QList<RTCRtpCodecCapability> codecs;
    // Keeps the order of the reply. The items have the type setCodecPreferences takes, so a caller
    // can filter or reorder this list and pass it on.
    for (const Json &c : wire::list(reply, "codecs"))
        codecs << RTCRtpCodecCapability::fromMap(c);
    co_return codecs;
}

} // namespace media
