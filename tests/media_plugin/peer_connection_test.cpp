// Peer connections on a scripted native half: what creation and offers send, the connection's
// events (states, streams and tracks), senders' parameters and tracks, transceivers and stats.
#include <QtTest>

#include "core/media/plugin/peer_connection.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;
using testsupport::failureOf;

namespace {

// Checks one peer connection, "pc1", from both sides: the arguments it sends for a request, and
// what it makes of the replies and events that come back. Connected scripts the creation reply and
// awaits the connection, so a test starts with a usable one. Requests are answered through the
// event loop and therefore awaited, while event() reaches the connection directly and its effect
// can be checked on the next line. Senders, receivers and transceivers are built from the same
// maps that the half would send. Each test has its own Connected, so no state is shared.
struct Connected
{
    testsupport::ScriptedPlugin p;
    PeerConnectionPtr pc;
    Connected()
    {
        // Must be installed before the creation below. It stays in place, so a second connection
        // made on the same half is given the id "pc1" too.
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"peerConnectionId", "pc1"}});
        pc = testsupport::await(p->factory().createPeerConnection(Json{{"iceServers", Json::array()}}));
    }
    void event(Json e) { p.half->pcEvent(QStringLiteral("pc1"), e); }
};

QStringList ids(const QList<TrackPtr> &tracks)
{
    QStringList out;
    for (const TrackPtr &t : tracks)
        out << t->id();
    return out;
}

} // namespace

class TestPeerConnection : public QObject
{
    Q_OBJECT
private slots:
    void creationAndOfferConstraints()
    {
        Connected c;
        // Without constraints from the caller a default set is sent, with the DTLS-SRTP option in
        // it.
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("createPeerConnection"))["constraints"]),
                 QByteArray(R"({"mandatory":{},"optional":[{"DtlsSrtpKeyAgreement":true}]})"));
        // Constraints from the caller replace the default set and are not merged with it: the dump
        // below has no "optional" key at all.
        testsupport::await(c.p->factory().createPeerConnection(Json::object(), Json{{"mandatory", Json::object()}}));
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("createPeerConnection"))["constraints"]),
                 QByteArray(R"({"mandatory":{}})"));

        c.p.half->answer(QStringLiteral("createOffer"), Json{{"sdp", "v=0"}, {"type", "offer"}});
        testsupport::await(c.pc->createOffer());
        // An offer made without arguments asks to receive both audio and video.
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("createOffer"))),
                 QByteArray(R"({"peerConnectionId":"pc1","constraints":{"mandatory":{"OfferToReceiveAudio":true,"OfferToReceiveVideo":true},"optional":[]}})"));
    }

    void answersAreRewrittenOnlyWithStereoTracks()
    {
        Connected c;
        // The local section ties mid 0 to the track "snd" through its msid line. The remote text
        // has no msid, so only the shared mid can link its section to that track.
        const QString local = QStringLiteral("m=audio 9 X 111\na=mid:0\na=msid:s snd\na=rtpmap:111 opus/48000/2");
        const QString remote = QStringLiteral("m=audio 9 X 111\na=mid:0\na=rtpmap:111 opus/48000/2");
        c.p.half->answer(QStringLiteral("getLocalDescription"), Json{{"sdp", local}, {"type", "offer"}});
        testsupport::await(c.pc->setRemoteDescription(RTCSessionDescription{remote, QStringLiteral("answer")}));
        QCOMPARE(c.p.half->count(QStringLiteral("getLocalDescription")), 0); // no stereo track: not even read
        QCOMPARE(c.p.half->last(QStringLiteral("setRemoteDescription"))["description"]["sdp"].get<QString>(), remote);

        // The set belongs to the plug-in and is read at each call, so marking a track changes the
        // next description on a connection that already exists.
        c.p->opusStereoTrackIds().insert(QStringLiteral("snd"));
        testsupport::await(c.pc->setRemoteDescription(RTCSessionDescription{remote, QStringLiteral("answer")}));
        // Mid 0 holds "snd" locally, so the remote section with mid 0 gets the settings for
        // payload 111. It has no fmtp line, so a new one follows the rtpmap line, which is the
        // last line of the text.
        QVERIFY(c.p.half->last(QStringLiteral("setRemoteDescription"))["description"]["sdp"].get<QString>().endsWith(
            QStringLiteral("a=fmtp:111 stereo=1;sprop-stereo=1;maxaveragebitrate=128000")));

        // Once a stereo track is marked the local description is needed, so failing to read it
        // fails the whole call, under the name of the read and not of setRemoteDescription.
        c.p.half->fail(QStringLiteral("getLocalDescription"), QStringLiteral("closed"));
        QCOMPARE(failureOf(c.pc->setRemoteDescription(RTCSessionDescription{remote, QStringLiteral("answer")})),
                 QStringLiteral("Unable to RTCPeerConnection::getLocalDescription: closed"));
    }

    void states_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("state");
        // The expected state travels as an int so that three different enums fit into one table.
        QTest::addColumn<int>("expected");
        QTest::newRow("failed") << "peerConnectionState" << "failed" << int(RTCPeerConnectionState::failed);
        // A state name that is not known does not raise an error; it is taken as closed, and the
        // callback is told so.
        QTest::newRow("unknown reads as closed") << "peerConnectionState" << "odd" << int(RTCPeerConnectionState::closed);
        QTest::newRow("ice checking") << "iceConnectionState" << "checking" << int(RTCIceConnectionState::checking);
        QTest::newRow("signaling, no callback") << "signalingState" << "have-local-offer"
                                                << int(RTCSignalingState::haveLocalOffer);
    }
    void states()
    {
        QFETCH(QString, event);
        QFETCH(QString, state);
        QFETCH(int, expected);
        Connected c;
        // Both callbacks write into the same list, so a call of the wrong one, or a second call,
        // would show up in the final comparison.
        QList<int> told;
        c.pc->onConnectionState = [&told](RTCPeerConnectionState s) { told << int(s); };
        c.pc->onIceConnectionState = [&told](RTCIceConnectionState s) { told << int(s); };
        c.event(Json{{"event", event}, {"state", state}});
        // The getters return something that has to be dereferenced, so only the one whose event
        // was sent is read here.
        if (event == QLatin1String("peerConnectionState"))
            QCOMPARE(int(*c.pc->connectionState()), expected);
        else if (event == QLatin1String("iceConnectionState"))
            QCOMPARE(int(*c.pc->iceConnectionState()), expected);
        else
            QCOMPARE(int(*c.pc->signalingState()), expected);
        // The signaling state is stored, but neither of the two callbacks may report it.
        QCOMPARE(told, event == QLatin1String("signalingState") ? QList<int>{} : QList<int>{expected});
    }

    void onAddTrack()
    {
        Connected c;
        QStringList removed;
        c.pc->onRemoveTrack = [&removed](const StreamPtr &s, const TrackPtr &t) { removed << s->id() + "/" + t->id(); };
        // No stream "s1" exists yet, so the first track event has to create it, with the
        // connection's id as owner of both the stream and the track.
        c.event(Json{{"event", "onAddTrack"}, {"streamId", "s1"}, {"track", testsupport::trackMap("a1", "audio")}});
        QCOMPARE(c.pc->remoteStreams().size(), 1);
        const StreamPtr stream = c.pc->remoteStreams().first();
        QCOMPARE(stream->ownerTag(), QStringLiteral("pc1"));
        QCOMPARE(stream->audioTracks().first()->peerConnectionId(), QStringLiteral("pc1"));
        // The limit of one track holds per kind: the video track joins the stream and leaves the
        // audio track alone.
        c.event(Json{{"event", "onAddTrack"}, {"streamId", "s1"}, {"track", testsupport::trackMap("v1", "video")}});
        c.event(Json{{"event", "onAddTrack"}, {"streamId", "s1"}, {"track", testsupport::trackMap("a2", "audio")}});
        QCOMPARE(removed, QStringList{"s1/a1"}); // a second audio track replaces the first
        QCOMPARE(ids(stream->audioTracks()), QStringList{"a2"});
        QCOMPARE(ids(stream->videoTracks()), QStringList{"v1"});

        // The event names only the track, so the stream has to be found through it. An id that no
        // stream holds changes nothing and calls nothing.
        c.event(Json{{"event", "onRemoveTrack"}, {"trackId", "v1"}});
        c.event(Json{{"event", "onRemoveTrack"}, {"trackId", "unknown"}});
        QCOMPARE(removed, (QStringList{"s1/a1", "s1/v1"}));
        QVERIFY(stream->videoTracks().isEmpty());

        // A track map without "kind" is dropped whole; the stream keeps what it had.
        c.event(Json{{"event", "onAddTrack"}, {"streamId", "s1"}, {"track", Json{{"id", "x"}}}});
        QCOMPARE(ids(stream->getTracks()), QStringList{"a2"});
    }

    void streamsEvents()
    {
        Connected c;
        const Json added{{"event", "onAddStream"},
                         {"streamId", "s1"},
                         {"audioTracks", Json::array({testsupport::trackMap("a1", "audio")})},
                         {"videoTracks", Json::array()}};
        c.event(added);
        // A repeated onAddStream with the same id must not give a second entry.
        c.event(added);
        QCOMPARE(c.pc->remoteStreams().size(), 1);
        // Removing a stream that is not there leaves the list as it was.
        c.event(Json{{"event", "onRemoveStream"}, {"streamId", "nope"}});
        QCOMPARE(c.pc->remoteStreams().size(), 1);
        c.event(Json{{"event", "onRemoveStream"}, {"streamId", "s1"}});
        QVERIFY(c.pc->remoteStreams().isEmpty());

        QList<RTCTrackEvent> tracks;
        c.pc->onTrack = [&tracks](const RTCTrackEvent &e) { tracks << e; };
        // The streams of this event come inside it as full maps and are handed to the callback
        // together with the receiver.
        c.event(Json{{"event", "onTrack"},
                     {"streams", Json::array({Json{{"streamId", "s2"},
                                                   {"ownerTag", "pc1"},
                                                   {"audioTracks", Json::array()},
                                                   {"videoTracks", Json::array()}}})},
                     {"receiver", testsupport::receiverMap("r1", testsupport::trackMap("a3", "audio"))},
                     {"track", testsupport::trackMap("a3", "audio")}});
        QCOMPARE(tracks.size(), 1);
        QCOMPARE(tracks[0].streams.first()->id(), QStringLiteral("s2"));
        QCOMPARE(tracks[0].receiver->track()->id(), QStringLiteral("a3"));
        QVERIFY(c.pc->remoteStreams().isEmpty()); // onTrack's streams are not remote streams
    }

    void setParametersStoresOnlyAfterSuccess()
    {
        Connected c;
        // An empty track object in the sender's map means no track, not a track with empty fields.
        auto sender = RTCRtpSenderNative::fromMap(*c.p, testsupport::senderMap("s1", Json::object()), QStringLiteral("pc1"));
        QVERIFY(!sender->track());
        // The parameters are changed on a copy, so the sender's own stay empty until the half has
        // accepted the new ones.
        RTCRtpParameters wanted = sender->parameters();
        wanted.encodings << RTCRtpEncoding{};
        wanted.encodings[0].maxBitrate = 64000;
        c.p.half->fail(QStringLiteral("rtpSenderSetParameters"), QStringLiteral("busy"));
        QCOMPARE(failureOf(sender->setParameters(wanted)), QStringLiteral("Unable to RTCRtpSenderNative::setParameters: busy"));
        // The refused encoding must not be visible: the parameters still have none, just as before
        // the call.
        QVERIFY(sender->parameters().encodings.isEmpty());
        c.p.half->answer(QStringLiteral("rtpSenderSetParameters"), Json{{"result", true}});
        QVERIFY(testsupport::await(sender->setParameters(wanted)));
        QCOMPARE(sender->parameters(), wanted);
        // Only maxBitrate was set by hand; active and the priority "low" are defaults that are
        // written out as well.
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("rtpSenderSetParameters"))["parameters"]["encodings"]),
                 QByteArray(R"([{"active":true,"maxBitrate":64000,"priority":"low"}])"));

        // A sender without a track asks for stats without a track id.
        c.p.half->answer(QStringLiteral("getStats"), Json(nullptr));
        QVERIFY(testsupport::await(sender->getStats()).isEmpty());
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("getStats"))), QByteArray(R"({"peerConnectionId":"pc1"})"));
    }

    void replaceTrackKeepsTheOldOneOnFailure()
    {
        Connected c;
        auto sender = RTCRtpSenderNative::fromMap(*c.p, testsupport::senderMap("s1", testsupport::trackMap("a1", "audio")),
                                                  QStringLiteral("pc1"));
        auto next = std::make_shared<MediaStreamTrackNative>(*c.p, QStringLiteral("a2"), QString(), QStringLiteral("audio"),
                                                             true, QStringLiteral("local"));
        // While the half refuses the swap, the sender must go on naming the track that is really
        // being sent, a1.
        c.p.half->fail(QStringLiteral("rtpSenderReplaceTrack"), QStringLiteral("no"));
        QVERIFY(!failureOf(sender->replaceTrack(next)).isEmpty());
        QCOMPARE(sender->track()->id(), QStringLiteral("a1"));
        // A null value counts as success here, unlike for setParameters, which is given a result
        // to return.
        c.p.half->answer(QStringLiteral("rtpSenderReplaceTrack"), Json(nullptr));
        testsupport::await(sender->replaceTrack(next));
        QCOMPARE(sender->track()->id(), QStringLiteral("a2"));
    }

    void transceiversAndStats()
    {
        Connected c;
        // Builds the same transceiver reply with a chosen direction, so that the two cases below
        // differ in that one field.
        auto transceiver = [](const char *direction) {
            return Json{{"transceiverId", "x1"},
                        {"mid", "0"},
                        {"direction", direction},
                        {"sender", testsupport::senderMap("s1", Json::object())},
                        {"receiver", testsupport::receiverMap("r1", testsupport::trackMap("a1", "audio"))}};
        };
        RTCRtpTransceiverInit init;
        init.sendEncodings << RTCRtpEncoding{};
        c.p.half->answer(QStringLiteral("addTransceiver"), transceiver("sendonly"));
        auto made = testsupport::await(c.pc->addTransceiver(nullptr, QStringLiteral("video"), init));
        QCOMPARE(made->transceiverId(), QStringLiteral("x1"));
        // The direction was not set on init, so "sendonly" is its default. The single encoding is
        // sent with its default fields and without a bitrate.
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("addTransceiver"))["transceiverInit"]),
                 QByteArray(R"({"direction":"sendonly","sendEncodings":[{"active":true,"priority":"low"}]})"));
        // Unlike a connection state, a direction that is not known is not mapped to a fallback;
        // the whole reply is refused as malformed.
        c.p.half->answer(QStringLiteral("addTransceiver"), transceiver("sideways"));
        QCOMPARE(failureOf(c.pc->addTransceiver(nullptr, QStringLiteral("video"), {})),
                 QStringLiteral("malformed reply: direction"));

        c.p.half->answer(QStringLiteral("getStats"), Json(nullptr));
        // A null reply to getStats reads as an empty report, not as an error.
        QVERIFY(testsupport::await(c.pc->getStats()).isEmpty());
        // Asking for the whole connection sends trackId as an explicit null, whereas a sender
        // without a track leaves the key out.
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("getStats"))), QByteArray(R"({"peerConnectionId":"pc1","trackId":null})"));
        // The connection takes any number as a timestamp; a receiver wants a double.
        const Json stats{{"stats", Json::array({Json{{"id", "i"}, {"type", "inbound-rtp"}, {"timestamp", 5}, {"values", Json::object()}}})}};
        c.p.half->answer(QStringLiteral("getStats"), stats);
        QCOMPARE(testsupport::await(c.pc->getStats()).first().timestamp, 5.0);
        RTCRtpReceiverNative receiver(*c.p, std::make_shared<MediaStreamTrackNative>(*c.p, QStringLiteral("a1"), QString(),
                                                                                    QStringLiteral("audio"), true,
                                                                                    QStringLiteral("pc1")),
                                      QStringLiteral("pc1"));
        // The same reply that the connection has just read as 5.0 is refused here, since its
        // timestamp is the integer 5.
        QCOMPARE(failureOf(receiver.getStats()), QStringLiteral("malformed reply: timestamp"));
    }

    void closeStopsEvents()
    {
        Connected c;
        int told = 0;
        c.pc->onConnectionState = [&told](RTCPeerConnectionState) { ++told; };
        testsupport::await(c.pc->close());
        // The event is still pushed into the half's sink after the close, yet the callback must
        // stay silent.
        c.event(Json{{"event", "peerConnectionState"}, {"state", "closed"}});
        QCOMPARE(told, 0);
        testsupport::await(c.pc->dispose());
        // The first two calls are initialize and createPeerConnection. After them come one close
        // and one dispose, so disposing of a closed connection does not close it again.
        QCOMPARE(c.p.half->methods().mid(2), (QStringList{"peerConnectionClose", "peerConnectionDispose"}));
    }
};

VEBRIN_TEST(TestPeerConnection)
#include "peer_connection_test.moc"
