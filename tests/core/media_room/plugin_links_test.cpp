// The room's peer connections on the media plug-in's program side, over a scripted native half:
// what the publisher's and a subscriber's connections send and in which order, candidates that
// come early, the data channels (ours and the ones the server opens), remote tracks with their
// feed's identity, a link closed halfway, failed steps, and quality and level from the stats.
#include <QSignalSpy>

#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/room/plugin_peer_links.h"
#include "media_plugin/scripted_half.h"
#include "test_registry.h"

using media::room::IceCandidate;
using media::room::Jsep;
using media::room::LinkFeed;
using media::room::PeerLink;
using media::room::PluginPeerLinks;
using LinkRole = media::room::PeerLinkFactory::Role;

namespace {

// One audio section with mid 0 and payload 111. The tests use it both as the native half's own
// offer and as the server's offer to a subscriber. Its msid line names track mic1, the id that
// localStream() gives the microphone, and the codec is written in capitals, so the stereo checks
// also need the codec name matched without regard to case.
const QString kOfferSdp = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=msid:local mic1\r\n"
                                         "a=rtpmap:111 OPUS/48000/2\r\n");

// A fresh program side for one test, with its replies scripted. The order of the members matters:
// links is built from *p, so p has to come first, and it is destroyed last. The struct has to stay
// where it was built, because a scripted reply keeps its address.
struct Links
{
    testsupport::ScriptedPlugin p;
    PluginPeerLinks links{*p};
    // Counts the connections handed out. The first one is "pc1", and the tests address their
    // native events to that name, so a test that makes a second link would have to use "pc2".
    int made = 0;

    Links()
    {
        // The reply is computed on each call, not stored, so two links of one fixture would get
        // different ids: ++made turns 0 into 1 and the first reply says "pc1".
        p.half->answer(QStringLiteral("createPeerConnection"), [this](const Json &) {
            return media::NativeReply::ok(Json{{"peerConnectionId", QStringLiteral("pc%1").arg(++made)}});
        });
        // Echoes the track it was asked to add, so "mic1" comes back under the sender "s-mic1".
        // The kind in the reply is "audio" for the camera too; the tests read the arguments of the
        // request, not this reply.
        p.half->answer(QStringLiteral("addTrack"), [](const Json &args) {
            const std::string id = args["trackId"].get<std::string>();
            return media::NativeReply::ok(
                testsupport::senderMap(("s-" + id).c_str(), testsupport::trackMap(id.c_str(), "audio")));
        });
        // The native half names a channel's event stream by connection and channel, so this reply
        // makes ours "media/dataChannelpc1dc1". The channel opened by the server later gets "dc7"
        // and id 2 to keep the two apart.
        p.half->answer(QStringLiteral("createDataChannel"), Json{{"id", 1}, {"dataChannelId", "dc1"}});
        p.half->answer(QStringLiteral("createOffer"), Json{{"sdp", kOfferSdp}, {"type", "offer"}});
        // Has no fmtp line, so a stereo line found in a subscriber's answer was put there by the
        // link. The lines end in a bare newline here, where the offer has carriage returns, so
        // both kinds of line end go through the SDP handling.
        p.half->answer(QStringLiteral("createAnswer"),
                       Json{{"sdp", "v=0\nm=audio 9 X 111\na=mid:0\na=rtpmap:111 opus/48000/2\n"}, {"type", "answer"}});
    }
    // Gives the links a stream "local" with one track for each kind, in the order asked, which is
    // the order the addTrack calls are expected in. "audio" becomes mic1 and any other kind cam1.
    // The tests call it before the link makes its offer, so that the tracks are there to be added.
    void localStream(const QStringList &kinds)
    {
        auto stream = std::make_shared<media::MediaStreamNative>(*p, QStringLiteral("local"), QStringLiteral("local"));
        for (const QString &kind : kinds)
            stream->addTrack(std::make_shared<media::MediaStreamTrackNative>(
                *p, kind == u"audio" ? QStringLiteral("mic1") : QStringLiteral("cam1"), kind, kind, true, QString()));
        links.setLocalStream(stream);
    }
    // The methods sent, with the connection's "createPeerConnection" and the start-up left out.
    QStringList linkMethods() const
    {
        // Just "initialize" is taken out, in every place it occurs. "createPeerConnection" stays
        // and leads the list of a new link, and its absence after a renegotiation shows that the
        // old connection was kept.
        QStringList out = p.half->methods();
        out.removeAll(QStringLiteral("initialize"));
        return out;
    }
};

// Where a description's callback leaves its result. The two fields tell three cases apart: called
// is false while nothing was said, called with an empty jsep is a failed step, and called with a
// jsep is a description to send on.
struct Outcome
{
    bool called = false;
    std::optional<Jsep> jsep;
    PeerLink::Described done()
    {
        // The callback writes through this, so the Outcome has to stay alive and in place for as
        // long as the link may still call it. The tests keep it on the stack next to the link.
        return [this](std::optional<Jsep> j) {
            called = true;
            jsep = std::move(j);
        };
    }
};

// Runs the event loop until the condition holds, since the links' steps go on after the call that
// started them has returned. A condition that holds already costs no turn of the loop.
bool settles(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(3000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that came true in the last turn before the
    // three seconds ran out still counts.
    return done();
}

} // namespace

// Each slot builds its own Links, so nothing carries over from one test to the next. A slot whose
// name ends in _data fills the table for the slot without that ending, which Qt Test then runs
// once for each row.
class TestPluginPeerLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publisherSendsItsTracksAndChannel()
    {
        Links fx;
        fx.localStream({QStringLiteral("audio"), QStringLiteral("video")});
        // Marks the microphone for stereo before the offer is made. The id is the one in the
        // offer's msid line, which is how a section of the SDP can be tied to a marked track.
        fx.p->opusStereoTrackIds().insert(QStringLiteral("mic1"));
        // Set before the link is made, so that the address is known when the connection's
        // configuration is written; it is expected there as the only ICE server.
        fx.links.setServer(QUrl(QStringLiteral("ws://127.0.0.1:8188/")));
        auto link = fx.links.make(LinkRole::Publisher, LinkFeed{11, QStringLiteral("ada")});
        std::vector<IceCandidate> ours;
        // An empty optional means that gathering has ended. It is passed over here, so ours holds
        // real candidates only.
        link->onLocalCandidate = [&](std::optional<IceCandidate> c) {
            if (c)
                ours.push_back(*c);
        };
        Outcome offer;
        link->createOffer(QStringLiteral("ada"), offer.done());
        QVERIFY(settles([&] { return offer.called; }));

        // The tracks and the data channel have to be on the connection before createOffer, because
        // an offer describes what is there when it is made. Setting the local description comes
        // last, as it needs the offer's text.
        QCOMPARE(fx.linkMethods(), (QStringList{"createPeerConnection", "addTrack", "addTrack", "createDataChannel",
                                                "createOffer", "setLocalDescription"}));
        const auto &half = *fx.p.half;
        QCOMPARE(half.last(QStringLiteral("createPeerConnection"))["configuration"]["iceServers"],
                 Json::array({Json{{"urls", Json::array({"ws://127.0.0.1:8188/"})}}}));
        // last() would show the camera's call alone, so both addTrack calls are collected from the
        // full record, cut down to the two arguments under test.
        Json added = Json::array();
        for (const auto &call : half.calls)
            if (call.method == u"addTrack")
                added.push_back(
                    Json{{"trackId", call.arguments["trackId"]}, {"streamIds", call.arguments["streamIds"]}});
        QCOMPARE(added,
                 Json::parse(R"([{"trackId":"mic1","streamIds":["local"]},{"trackId":"cam1","streamIds":["local"]}])"));
        QCOMPARE(half.last(QStringLiteral("createDataChannel"))["label"], Json("ada"));
        // The publisher's connection sends and does not receive; other people's media comes over
        // the subscribers' connections. Without the two refusals the offer could ask for media in
        // the other direction.
        QCOMPARE(half.last(QStringLiteral("createOffer"))["constraints"]["mandatory"],
                 (Json{{"OfferToReceiveAudio", false}, {"OfferToReceiveVideo", false}}));
        // The marked microphone asks for stereo, in what the server gets and what is set locally.
        QVERIFY(offer.jsep && offer.jsep->sdp.contains(QLatin1String("a=fmtp:111 stereo=1;sprop-stereo=1")));
        QCOMPARE(offer.jsep->type, QStringLiteral("offer"));
        QCOMPARE(half.last(QStringLiteral("setLocalDescription"))["description"]["sdp"], Json(offer.jsep->sdp));

        // A candidate whose section the native half could not name gets its mid from our offer.
        for (const Json &mid : {Json("0"), Json(nullptr)})
            fx.p.half->pcEvent(QStringLiteral("pc1"),
                               Json{{"event", "onCandidate"},
                                    {"candidate", Json{{"candidate", "candidate:1 1 UDP 1 127.0.0.1 5000 typ host"},
                                                       {"sdpMid", mid},
                                                       {"sdpMLineIndex", 0}}}});
        // Both candidates are here without a turn of the event loop: a native event reaches the
        // link's callback within the pcEvent call. The second came with a null mid and section
        // index 0, and the first section of our offer has mid 0, so it also reads "0".
        QCOMPARE(ours.size(), size_t(2));
        QCOMPARE(ours[0].sdpMid, QStringLiteral("0"));
        QCOMPARE(ours[1].sdpMid, QStringLiteral("0"));

        // A server candidate before the answer waits for it; one after goes at once.
        link->addRemoteCandidate(IceCandidate{QStringLiteral("candidate:early"), QStringLiteral("0"), 0});
        bool taken = false;
        fx.p->opusStereoTrackIds().clear();
        link->acceptAnswer(Jsep{QStringLiteral("answer"), QStringLiteral("v=0 server")}, [&](bool ok) { taken = ok; });
        QVERIFY(settles([&] { return taken; }));
        const QStringList methods = fx.linkMethods();
        // The list is cut from setRemoteDescription on. Had the early candidate been sent before
        // the answer was set, the tail would hold one entry and the comparison would fail. A
        // connection cannot take remote candidates before it has a remote description.
        QCOMPARE(methods.mid(methods.indexOf(QStringLiteral("setRemoteDescription"))),
                 (QStringList{"setRemoteDescription", "addCandidate"}));
        QCOMPARE(half.last(QStringLiteral("addCandidate"))["candidate"]["candidate"], Json("candidate:early"));
    }

    void subscriberAnswersOpensTheServersChannelAndAnnouncesTracks()
    {
        Links fx;
        // Both spies watch the factory, not the link: tracks are announced by PluginPeerLinks for
        // all its links together, which is why each announcement has to carry its feed and
        // identity.
        QSignalSpy subscribed(&fx.links, &PluginPeerLinks::trackSubscribed);
        QSignalSpy unsubscribed(&fx.links, &PluginPeerLinks::trackUnsubscribed);
        auto link = fx.links.make(LinkRole::Subscriber, LinkFeed{77, QStringLiteral("bob")});
        std::vector<std::pair<QByteArray, QString>> heard;
        // Set before answer(), so that no data can arrive while nobody listens. The label is kept
        // with the bytes because it is what tells the sender.
        link->onData = [&](const QByteArray &bytes, const QString &label) { heard.emplace_back(bytes, label); };
        link->addRemoteCandidate(IceCandidate{QStringLiteral("candidate:early"), QStringLiteral("0"), 0});
        Outcome answer;
        link->answer(Jsep{QStringLiteral("offer"), kOfferSdp}, answer.done());
        QVERIFY(settles([&] { return answer.called; }));

        // The early candidate was given to a link that had no connection yet. It is sent right
        // after the server's offer is set. Our own channel is made before createAnswer, and the
        // local description is set last.
        QCOMPARE(fx.linkMethods(), (QStringList{"createPeerConnection", "setRemoteDescription", "addCandidate",
                                                "createDataChannel", "createAnswer", "setLocalDescription"}));
        // The server's offer goes to the native half unchanged; the stereo line is added to our
        // own descriptions only.
        QCOMPARE(fx.p.half->last(QStringLiteral("setRemoteDescription"))["description"]["sdp"], Json(kOfferSdp));
        QCOMPARE(fx.p.half->last(QStringLiteral("createDataChannel"))["label"], Json("JanusDataChannel"));
        // Our answer says it takes stereo.
        QVERIFY(answer.jsep && answer.jsep->sdp.contains(QLatin1String("a=fmtp:111 stereo=1")));
        QCOMPARE(answer.jsep->type, QStringLiteral("answer"));

        // A remote track is announced with the feed it belongs to.
        fx.p.half->pcEvent(
            QStringLiteral("pc1"),
            Json{{"event", "onTrack"},
                 {"streams", Json::array({Json{{"streamId", "bs"},
                                               {"ownerTag", "pc1"},
                                               {"audioTracks", Json::array({testsupport::trackMap("pc1/a", "audio")})},
                                               {"videoTracks", Json::array()}}})},
                 {"receiver", testsupport::receiverMap("r1", testsupport::trackMap("pc1/a", "audio"))},
                 {"track", testsupport::trackMap("pc1/a", "audio")}});
        // The event names the same track three times, in its stream, in its receiver and by
        // itself, and still gives one announcement.
        QCOMPARE(subscribed.count(), 1);
        const auto track = subscribed[0][0].value<PluginPeerLinks::RemoteTrack>();
        QCOMPARE(track.identity, QStringLiteral("bob"));
        QCOMPARE(track.feed, quint64(77));
        QCOMPARE(track.track->id(), QStringLiteral("pc1/a"));
        QCOMPARE(fx.links.remoteTracks().size(), 1);

        // Room data comes on the channel the server opened, labelled with its sender.
        fx.p.half->pcEvent(
            QStringLiteral("pc1"),
            Json{{"event", "didOpenDataChannel"}, {"id", 2}, {"label", "bob"}, {"dataChannelId", "dc7"}});
        // The stream's name is put together from the connection "pc1" and the channel "dc7" of the
        // open event just before. The message itself carries no label, so the link has to remember
        // "bob" from that open event.
        fx.p.half->event(
            QStringLiteral("media/dataChannelpc1dc7"),
            Json{{"event", "dataChannelReceiveMessage"}, {"id", 2}, {"type", "text"}, {"data", "{\"topic\":\"t\"}"}});
        QCOMPARE(heard.size(), size_t(1));
        QCOMPARE(heard[0], (std::pair<QByteArray, QString>("{\"topic\":\"t\"}", QStringLiteral("bob"))));

        // Ours sends once it is open.
        QVERIFY(!link->sendData("x"));
        // This is our own channel, dc1. Until its state says open, sendData() answers false and
        // nothing is queued for later, as the single send counted below shows.
        fx.p.half->event(QStringLiteral("media/dataChannelpc1dc1"),
                         Json{{"event", "dataChannelStateChanged"}, {"id", 1}, {"state", "open"}});
        QVERIFY(link->sendData("{\"topic\":\"u\"}"));
        // sendData() has answered already, but the call to the native half follows on the event
        // loop, so the count is waited for.
        QVERIFY(settles([&] { return fx.p.half->count(QStringLiteral("dataChannelSend")) == 1; }));
        QCOMPARE(fx.p.half->last(QStringLiteral("dataChannelSend"))["data"], Json("{\"topic\":\"u\"}"));

        // Closing takes back the announced track at once, which the next two checks read without
        // waiting. Giving up the native connection takes turns of the event loop.
        link->close();
        QCOMPARE(unsubscribed.count(), 1);
        QVERIFY(fx.links.remoteTracks().isEmpty());
        QVERIFY(settles([&] { return fx.p.half->count(QStringLiteral("peerConnectionDispose")) == 1; }));
        QCOMPARE(fx.p.half->count(QStringLiteral("peerConnectionClose")), 1);
        // Nothing reaches a closed link.
        fx.p.half->event(QStringLiteral("media/dataChannelpc1dc7"),
                         Json{{"event", "dataChannelReceiveMessage"}, {"id", 2}, {"type", "text"}, {"data", "late"}});
        QCOMPARE(heard.size(), size_t(1));
    }

    // What the connection and its ICE transport say reaches the room as one standing, each change
    // once; a failure or a loss on either counts; our own close says nothing, nor anything after.
    void aConnectionsStandingReachesItsLink_data()
    {
        // A row is a small script. "pc:" and "ice:" are states reported by the native half for the
        // connection and for its ICE transport; "close" is our own call on the link.
        QTest::addColumn<QStringList>("events"); // "pc:<state>" / "ice:<state>" / "close"
        QTest::addColumn<QStringList>("told");
        QTest::newRow("up, then failed") << QStringList{"pc:connecting", "pc:connected", "pc:failed"}
                                         << QStringList{"connecting", "connected", "failed"};
        // The first two events both mean connected and are told once. The ICE loss is told
        // although the connection itself still says connected, and so is the recovery, which makes
        // three words out of four events.
        QTest::newRow("ICE lost and back")
            << QStringList{"pc:connected", "ice:connected", "ice:disconnected", "ice:connected"}
            << QStringList{"connected", "disconnected", "connected"};
        QTest::newRow("ICE failed") << QStringList{"ice:checking", "ice:failed"} << QStringList{"connecting", "failed"};
        // A repeated "checking" adds nothing, and "completed" counts as connected, so four events
        // shrink to two words.
        QTest::newRow("each change once")
            << QStringList{"ice:checking", "ice:checking", "ice:connected", "ice:completed"}
            << QStringList{"connecting", "connected"};
        // "closed" is not told, and it also ends the telling: the failure after it stays unheard.
        QTest::newRow("our close says nothing")
            << QStringList{"pc:connected", "pc:closed", "pc:failed"} << QStringList{"connected"};
        QTest::newRow("nothing after the link closed")
            << QStringList{"pc:connected", "close", "pc:failed"} << QStringList{"connected"};
    }
    void aConnectionsStandingReachesItsLink()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, told);
        Links fx;
        auto link = fx.links.make(LinkRole::Subscriber, LinkFeed{77, QStringLiteral("bob")});
        QStringList heard;
        link->onConnection = [&](PeerLink::Connection state) {
            // Indexed by the number of the state, so the names have to keep the order of
            // PeerLink::Connection, and a new state needs a name here.
            static const char *const kNames[] = {"connecting", "connected", "disconnected", "failed"};
            heard << QString::fromLatin1(kNames[int(state)]);
        };
        Outcome answer;
        // The events are addressed to "pc1", which exists once the link has answered, so the
        // answer has to be complete before the script starts.
        link->answer(Jsep{QStringLiteral("offer"), kOfferSdp}, answer.done());
        QVERIFY(settles([&] { return answer.called; }));
        for (const QString &event : events) {
            if (event == u"close") {
                link->close();
                continue;
            }
            const QStringList parts = event.split(u':');
            fx.p.half->pcEvent(QStringLiteral("pc1"),
                               Json{{"event", parts[0] == u"pc" ? "peerConnectionState" : "iceConnectionState"},
                                    {"state", parts[1].toStdString()}});
        }
        QCOMPARE(heard, told);
    }

    // The server's new offer on a subscription is answered on the same connection; a track whose
    // section no longer sends (its publisher's camera went off) is no longer announced.
    void aNewOfferIsAnsweredOnTheSameConnection()
    {
        Links fx;
        QSignalSpy unsubscribed(&fx.links, &PluginPeerLinks::trackUnsubscribed);
        auto link = fx.links.make(LinkRole::Subscriber, LinkFeed{77, QStringLiteral("bob")});
        Outcome first;
        link->answer(Jsep{QStringLiteral("offer"), kOfferSdp}, first.done());
        QVERIFY(settles([&] { return first.called; }));
        // Announces two tracks, "pc1/a" and "pc1/v", with no stream named in the event. A track is
        // taken over all the same, so the feed's tracks do not depend on a stream.
        for (const char *kind : {"audio", "video"}) {
            const std::string id = std::string("pc1/") + (kind[0] == 'a' ? "a" : "v");
            fx.p.half->pcEvent(QStringLiteral("pc1"),
                               Json{{"event", "onTrack"},
                                    {"streams", Json::array()},
                                    {"receiver", testsupport::receiverMap(("r-" + id).c_str(),
                                                                          testsupport::trackMap(id.c_str(), kind))},
                                    {"track", testsupport::trackMap(id.c_str(), kind)}});
        }
        QCOMPARE(fx.links.remoteTracks().size(), 2);
        // Forgets the calls of the first answer, so that linkMethods() further down lists the
        // renegotiation alone.
        fx.p.half->calls.clear();

        // In the new offer the audio section still sends and its msid names track a. The video
        // section has port 0, is inactive and names no track, which is what takes "pc1/v" away.
        // The last section is the data channel's.
        const QString again =
            QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=sendonly\r\n"
                           "a=msid:bs a\r\nm=video 0 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=inactive\r\n"
                           "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:2\r\n");
        Outcome second;
        link->reanswer(Jsep{QStringLiteral("offer"), again}, second.done());
        QVERIFY(settles([&] { return second.called; }));
        QVERIFY(second.jsep);
        QCOMPARE(second.jsep->type, QStringLiteral("answer"));
        // No createPeerConnection and no second createDataChannel: the connection and our channel
        // are those of the first answer.
        QCOMPARE(fx.linkMethods(), (QStringList{"setRemoteDescription", "createAnswer", "setLocalDescription"}));
        QCOMPARE(fx.p.half->last(QStringLiteral("setRemoteDescription"))["description"]["sdp"], Json(again));
        QCOMPARE(unsubscribed.count(), 1);
        QCOMPARE(unsubscribed[0][0].value<PluginPeerLinks::RemoteTrack>().track->id(), QStringLiteral("pc1/v"));
        QCOMPARE(fx.links.remoteTracks().size(), 1);
        QCOMPARE(fx.links.remoteTracks().first().track->id(), QStringLiteral("pc1/a"));
    }

    // A subscriber's answers, the first and a renegotiation's, take the DTLS server's side: what
    // is set on the connection and what goes to the server alike.
    void subscriberAnswersAsTheDtlsServer()
    {
        Links fx;
        // Replaces the fixture's answer with one that takes the DTLS client's side,
        // a=setup:active, so that a passive side in the result can come from the link alone.
        fx.p.half->answer(QStringLiteral("createAnswer"),
                          Json{{"sdp", "v=0\r\nm=audio 9 X 111\r\na=mid:0\r\na=setup:active\r\n"}, {"type", "answer"}});
        auto link = fx.links.make(LinkRole::Subscriber, LinkFeed{77, QStringLiteral("bob")});
        Outcome first;
        link->answer(Jsep{QStringLiteral("offer"), kOfferSdp}, first.done());
        QVERIFY(settles([&] { return first.called; }));
        Outcome again;
        link->reanswer(Jsep{QStringLiteral("offer"), kOfferSdp}, again.done());
        QVERIFY(settles([&] { return again.called; }));
        for (const Outcome *o : {&first, &again}) {
            QVERIFY(o->jsep);
            QVERIFY2(o->jsep->sdp.contains(QLatin1String("a=setup:passive\r\n")), qPrintable(o->jsep->sdp));
            QVERIFY(!o->jsep->sdp.contains(QLatin1String("a=setup:active")));
        }
        // last() is the description set for the second answer. It has to agree with what went to
        // the server, or the two ends would disagree about who starts the DTLS handshake.
        const Json set = fx.p.half->last(QStringLiteral("setLocalDescription"))["description"]["sdp"];
        QVERIFY(QString::fromStdString(set.get<std::string>()).contains(QLatin1String("a=setup:passive")));
    }

    // A link closed while its connection is made leaves no connection behind and answers nothing.
    void closedWhileConnecting()
    {
        Links fx;
        fx.localStream({QStringLiteral("audio")});
        // Keeps back the reply to createPeerConnection until release(), which leaves the link
        // between asking for its connection and knowing its id.
        fx.p.half->hold(QStringLiteral("createPeerConnection"));
        auto link = fx.links.make(LinkRole::Publisher, LinkFeed{11, QStringLiteral("ada")});
        Outcome offer;
        link->createOffer(QStringLiteral("ada"), offer.done());
        QVERIFY(settles([&] { return fx.p.half->count(QStringLiteral("createPeerConnection")) == 1; }));
        // Destroys the link while its request is on the way. The reply released next brings an id
        // that nobody waits for, and that connection has to be disposed of, or it would stay in
        // the native half.
        link.reset();
        fx.p.half->release();
        QVERIFY(settles([&] { return fx.p.half->count(QStringLiteral("peerConnectionDispose")) == 1; }));
        // Looked at after the dispose was seen, so the late reply has been handled by then and a
        // step that wrongly went on would show.
        QCOMPARE(fx.p.half->count(QStringLiteral("addTrack")), 0);
        QVERIFY(!offer.called);
    }

    void aFailedStepFailsTheDescription_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("publisher");
        for (const char *m :
             {"createPeerConnection", "addTrack", "createDataChannel", "createOffer", "setLocalDescription"})
            QTest::newRow(m) << QString::fromLatin1(m) << true;
        // createDataChannel is in both lists, so the subscriber's rows get a prefix to keep the
        // row names distinct.
        for (const char *m : {"setRemoteDescription", "createDataChannel", "createAnswer"})
            QTest::addRow("subscriber %s", m) << QString::fromLatin1(m) << false;
    }
    void aFailedStepFailsTheDescription()
    {
        QFETCH(QString, method);
        QFETCH(bool, publisher);
        Links fx;
        fx.localStream({QStringLiteral("audio")});
        fx.p.half->fail(method, QStringLiteral("no"));
        auto link =
            fx.links.make(publisher ? LinkRole::Publisher : LinkRole::Subscriber, LinkFeed{5, QStringLiteral("x")});
        Outcome outcome;
        if (publisher)
            link->createOffer(QStringLiteral("x"), outcome.done());
        else
            link->answer(Jsep{QStringLiteral("offer"), kOfferSdp}, outcome.done());
        QVERIFY(settles([&] { return outcome.called; }));
        QVERIFY(!outcome.jsep);
        // The refused method is also the last one sent. With createOffer refused, for example,
        // setLocalDescription must not follow, since there is no description to set.
        QCOMPARE(fx.p.half->methods().last(), method);
    }

    void qualityAndLevelFromTheStats_data()
    {
        QTest::addColumn<Json>("stats");
        QTest::addColumn<double>("roundTripMs"); // -1: none
        QTest::addColumn<double>("loss");        // -1: none
        QTest::addColumn<double>("level");       // -1: none
        // Builds one entry in the shape of the native half's stats, with the measured values
        // nested under "values". The type also serves as the id, since no row looks at ids.
        const auto report = [](const char *type, Json values) {
            return Json{{"id", type}, {"type", type}, {"timestamp", 1.0}, {"values", std::move(values)}};
        };
        // The round trip is given in seconds: 0.05 becomes 50 ms. The candidate pair's 0.9 would
        // be 900 ms and is passed over, because the receiver report comes first when there is one.
        QTest::newRow("receiver report") << Json::array({report("remote-inbound-rtp", Json{{"kind", "audio"},
                                                                                           {"roundTripTime", 0.05},
                                                                                           {"fractionLost", 0.25}}),
                                                         report("candidate-pair", Json{{"currentRoundTripTime", 0.9}})})
                                         << 50.0 << 0.25 << -1.0;
        // Without a receiver report the pair's 0.02 s is used and gives 20 ms. A pair knows no
        // loss, so the loss stays empty.
        QTest::newRow("candidate pair only")
            << Json::array({report("candidate-pair", Json{{"currentRoundTripTime", 0.02}})}) << 20.0 << -1.0 << -1.0;
        QTest::newRow("video report is not the voice's")
            << Json::array({report("remote-inbound-rtp",
                                   Json{{"kind", "video"}, {"roundTripTime", 0.3}, {"fractionLost", 0.5}})})
            << -1.0 << -1.0 << -1.0;
        // The video source's 0.9 comes first in the list, so taking the first media-source without
        // looking at its kind would fail this row.
        QTest::newRow("microphone level")
            << Json::array({report("media-source", Json{{"kind", "video"}, {"audioLevel", 0.9}}),
                            report("media-source", Json{{"kind", "audio"}, {"audioLevel", 0.5}})})
            << -1.0 << -1.0 << 0.5;
    }
    void qualityAndLevelFromTheStats()
    {
        QFETCH(Json, stats);
        QFETCH(double, roundTripMs);
        QFETCH(double, loss);
        QFETCH(double, level);
        Links fx;
        QVERIFY(!testsupport::await(fx.links.quality()).roundTripMs); // no publisher yet
        fx.p.half->answer(QStringLiteral("getStats"), Json{{"stats", stats}});
        auto link = fx.links.make(LinkRole::Publisher, LinkFeed{11, QStringLiteral("ada")});
        Outcome offer;
        link->createOffer(QStringLiteral("ada"), offer.done());
        QVERIFY(settles([&] { return offer.called; }));
        // Both readings ask the native half for stats anew and are awaited, and both get the row's
        // list, set above before the publisher was made.
        const media::room::LinkQuality q = testsupport::await(fx.links.quality());
        // An empty optional is turned into the table's -1. QCOMPARE allows doubles a small
        // relative difference, so 0.05 times 1000 need not be 50 to the last bit.
        QCOMPARE(q.roundTripMs.value_or(-1.0), roundTripMs);
        QCOMPARE(q.lossFraction.value_or(-1.0), loss);
        QCOMPARE(testsupport::await(fx.links.localAudioLevel()).value_or(-1.0), level);
    }
};

// Adds the class to the test program. The moc file has to be included at the end, since a class
// with Q_OBJECT is declared in this source file and not in a header.
VEBRIN_TEST(TestPluginPeerLinks)
#include "plugin_links_test.moc"
