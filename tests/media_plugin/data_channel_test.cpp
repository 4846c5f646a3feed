// Data channels, media streams and devices on a scripted native half.
#include <QtTest>

#include "core/media/plugin/data_channel.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/peer_connection.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;
using testsupport::failureOf;

namespace {

// The tests run the plugin's data channels, streams and devices against a half that replies with
// what a test scripted beforehand and keeps the calls it received. WithChannel brings up a peer
// connection with one channel, and its event() plays the native side towards that channel. Checks
// look both ways: at the arguments that reached the half, mostly compared as dumped JSON text, so
// key order counts, and at the state, callbacks and streams that replies and events produce.
struct WithChannel
{
    testsupport::ScriptedPlugin p;
    PeerConnectionPtr pc;
    DataChannelPtr channel;
    // Each answer is scripted before the call that needs it, and the peer connection has to exist
    // before a channel can be made on it. The reply gives the channel two names: the number 3,
    // which id() returns, and the handle dc7, which addresses it in events and sends.
    WithChannel(RTCDataChannelInit init = {})
    {
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"peerConnectionId", "pc1"}});
        pc = testsupport::await(p->factory().createPeerConnection(Json::object()));
        p.half->answer(QStringLiteral("createDataChannel"), Json{{"id", 3}, {kDataChannelHandleKey, "dc7"}});
        channel = testsupport::await(pc->createDataChannel(QStringLiteral("_reliable"), init));
    }
    // The event name is the prefix, the peer connection's id and the channel's handle, joined
    // without a separator. "pc1dc7" therefore has to match the two replies scripted in the
    // constructor.
    void event(Json e) { p.half->event(QLatin1String(channels::kDataChannelPrefix) + QStringLiteral("pc1dc7"), e); }
};

} // namespace

// Every test builds its own WithChannel, so no channel state, callback or recorded call carries
// over from one test or row to the next.
class TestDataChannel : public QObject
{
    Q_OBJECT
private slots:
    void options_data()
    {
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<int>("retransmits");
        QTest::addColumn<int>("lifetime");
        QTest::addColumn<QByteArray>("expected");
        // A limit of 0 means the key is left out, not sent as 0, while the channel's id is sent
        // even when it is 0.
        QTest::newRow("lossy: zeros are not sent")
            << false << 0 << 0 << QByteArray(R"({"ordered":false,"protocol":"sctp","negotiated":false,"id":0})");
        QTest::newRow("limits above zero")
            << true << 2 << 500
            << QByteArray(R"({"ordered":true,"maxPacketLifeTime":500,"maxRetransmits":2,"protocol":"sctp","negotiated":false,"id":0})");
    }
    void options()
    {
        QFETCH(bool, ordered);
        QFETCH(int, retransmits);
        QFETCH(int, lifetime);
        QFETCH(QByteArray, expected);
        // The init takes the lifetime before the retransmits, the reverse of the data columns. The
        // second row uses different values, 2 and 500, so swapping them would show up in the
        // expected text.
        WithChannel c(RTCDataChannelInit{ordered, lifetime, retransmits});
        const Json sent = c.p.half->last(QStringLiteral("createDataChannel"));
        QCOMPARE(json::dump(sent["dataChannelDict"]), expected);
        QCOMPARE(sent["label"].get<QString>(), QStringLiteral("_reliable"));
        QCOMPARE(c.pc->dataChannel(), c.channel);
        // The id comes from the half's reply, not from the request, which carried 0.
        QCOMPARE(*c.channel->id(), 3);
        // Creating a channel does not make it open: the state stays empty until the half reports
        // one.
        QVERIFY(!c.channel->state());
    }

    void stateAndMessages()
    {
        WithChannel c;
        QList<RTCDataChannelState> states;
        QStringList heard;
        c.channel->stateChangeStream().listen(this, [&states](RTCDataChannelState s) { states << s; });
        // Each entry is marked with the path it came by, so the list shows both who got a message
        // and in what order.
        c.channel->onMessage = [&heard](const RTCDataChannelMessage &m) { heard << "callback " + QString::fromUtf8(m.binary); };
        c.channel->messageStream().listen(this, [&heard](const RTCDataChannelMessage &m) {
            heard << "stream " + (m.isBinary ? QString::fromUtf8(m.binary) : m.text);
        });
        // A state event also carries the channel's id, and that replaces the one from creation: 3
        // becomes 4 below.
        c.event(Json{{"event", "dataChannelStateChanged"}, {"id", 4}, {"state", "open"}});
        // A state name that is not known is read as closed and still reported to listeners, hence
        // two entries rather than one.
        c.event(Json{{"event", "dataChannelStateChanged"}, {"id", 4}, {"state", "weird"}});
        QCOMPARE(states, (QList<RTCDataChannelState>{RTCDataChannelState::open, RTCDataChannelState::closed}));
        QCOMPARE(*c.channel->id(), 4);
        c.event(Json{{"event", "dataChannelReceiveMessage"}, {"id", 4}, {"type", "binary"}, {"data", Json::binary({'h', 'i'})}});
        QCOMPARE(heard, (QStringList{"callback hi", "stream hi"})); // the callback first, synchronously
        heard.clear();
        // The callback is optional. With it cleared, messages must still reach the stream, so the
        // entries from here on can only be stream ones.
        c.channel->onMessage = nullptr;
        c.event(Json{{"event", "dataChannelReceiveMessage"}, {"id", 4}, {"data", "text"}}); // no type: text
        c.event(Json{{"event", "dataChannelReceiveMessage"}, {"id", 4}, {"type", "text"}, {"data", 5}}); // dropped
        QCOMPARE(heard, QStringList{"stream text"});
    }

    void bufferedAmountLow_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<bool>("called");
        QTest::newRow("64 is not below 64") << 64 << false;
        QTest::newRow("63 is") << 63 << true;
    }
    void bufferedAmountLow()
    {
        QFETCH(int, amount);
        QFETCH(bool, called);
        WithChannel c;
        QList<qint64> low;
        c.channel->onBufferedAmountLow = [&low](qint64 a) { low << a; };
        // Without a threshold even 63 calls nothing, although the amount itself is already taken
        // over.
        c.event(Json{{"event", "dataChannelBufferedAmountChange"}, {"bufferedAmount", amount}});
        QVERIFY(low.isEmpty()); // no threshold yet
        c.channel->bufferedAmountLowThreshold = 64;
        // The amount is the same as in the first event, so what counts is being below the
        // threshold now, not falling across it: 63 after 63 still calls, and 64 against a
        // threshold of 64 does not.
        c.event(Json{{"event", "dataChannelBufferedAmountChange"}, {"bufferedAmount", amount}});
        QCOMPARE(low, called ? QList<qint64>{amount} : QList<qint64>{});
        QCOMPARE(c.channel->bufferedAmount(), amount);
    }

    void sendAndRead()
    {
        WithChannel c;
        testsupport::await(c.channel->send(RTCDataChannelMessage::ofText(QStringLiteral("hello"))));
        // A send names the channel by its handle dc7, not by its number 3.
        QCOMPARE(json::dump(c.p.half->last(QStringLiteral("dataChannelSend"))),
                 QByteArray(R"({"peerConnectionId":"pc1","dataChannelId":"dc7","type":"text","data":"hello"})"));
        testsupport::await(c.channel->send(RTCDataChannelMessage::ofBinary(QByteArray("\x01\x02", 2))));
        const Json binary = c.p.half->last(QStringLiteral("dataChannelSend"));
        QCOMPARE(binary["type"].get<QString>(), QStringLiteral("binary"));
        // The bytes travel as a JSON binary value, not as text, so their length of 2 survives
        // unchanged.
        QVERIFY(binary["data"].is_binary() && binary["data"].get_binary().size() == 2);

        c.p.half->answer(QStringLiteral("dataChannelGetBufferedAmount"), Json{{"bufferedAmount", 12}});
        QCOMPARE(testsupport::await(c.channel->getBufferedAmount()), 12);
        // An amount that is not a number fails the future, and the last good value, 12, stays in
        // bufferedAmount() instead of being overwritten.
        c.p.half->answer(QStringLiteral("dataChannelGetBufferedAmount"), Json{{"bufferedAmount", "lots"}});
        QVERIFY(!failureOf(c.channel->getBufferedAmount()).isEmpty());
        QCOMPARE(c.channel->bufferedAmount(), 12);
    }

    void remoteChannelStartsOpen()
    {
        WithChannel c;
        DataChannelPtr opened;
        c.pc->onDataChannel = [&opened](const DataChannelPtr &d) { opened = d; };
        // The event carries no state, yet the channel counts as open at once, unlike one created
        // locally, whose state is empty at first. The callback is set beforehand because it runs
        // before pcEvent returns.
        c.p.half->pcEvent(QStringLiteral("pc1"),
                          Json{{"event", "didOpenDataChannel"}, {"id", 1}, {"label", "JanusDataChannel"}, {kDataChannelHandleKey, "dc9"}});
        QVERIFY(opened);
        QCOMPARE(opened->label(), QStringLiteral("JanusDataChannel"));
        QCOMPARE(*opened->state(), RTCDataChannelState::open);
        // The connection keeps the latest channel: dc9 takes the place of dc7 from the
        // constructor.
        QCOMPARE(c.pc->dataChannel(), opened);
    }
};

// Each test scripts its own half, so the calls it counts or looks up are its own.
class TestMediaDevices : public QObject
{
    Q_OBJECT
private slots:
    void captures()
    {
        testsupport::ScriptedPlugin p;
        // The reply has no videoTracks key at all, and the stream must still come out with an
        // empty video list.
        p.half->answer(QStringLiteral("getUserMedia"),
                       Json{{"streamId", "local1"}, {"audioTracks", Json::array({testsupport::trackMap("mic", "audio")})}});
        auto stream = testsupport::await(p->mediaDevices().getUserMedia(Json{{"audio", true}}));
        QCOMPARE(stream->ownerTag(), QStringLiteral("local"));
        QCOMPARE(stream->audioTracks().size(), 1);
        QVERIFY(stream->videoTracks().isEmpty());
        // A null reply is a failure, not an empty stream. The message is compared word for word,
        // so changing it in the plugin breaks this check.
        p.half->answer(QStringLiteral("getUserMedia"), Json(nullptr));
        QCOMPARE(failureOf(p->mediaDevices().getUserMedia(Json::object())),
                 QStringLiteral("getUserMedia return null, something wrong"));

        // Local tracks carry "local" as their connection id.
        const TrackPtr mic = stream->audioTracks().first();
        // For an audio track, disabling it makes it muted at once, without waiting for the half.
        mic->setEnabled(false);
        QVERIFY(mic->muted());
        testsupport::await(p->audio().setVolume(mic, 0.5));
        // setEnabled is not awaited, so pending work is drained before its call is looked up.
        testsupport::drain();
        QCOMPARE(json::dump(p.half->last(QStringLiteral("mediaStreamTrackSetEnable"))),
                 QByteArray(R"({"trackId":"mic","enabled":false,"peerConnectionId":"local"})"));
        QCOMPARE(json::dump(p.half->last(QStringLiteral("setVolume"))),
                 QByteArray(R"({"trackId":"mic","volume":0.5,"peerConnectionId":"local"})"));
        auto camera = std::make_shared<MediaStreamTrackNative>(*p, QStringLiteral("cam"), QString(), QStringLiteral("video"),
                                                               true, QStringLiteral("local"));
        // A video track behaves differently: disabling it does not make it muted.
        camera->setEnabled(false);
        QVERIFY(!camera->muted());
        // Volume applies to audio tracks only: for the camera the future completes without a call
        // to the half. The count is compared with its earlier value because the microphone's call
        // is already in it.
        const int before = p.half->count(QStringLiteral("setVolume"));
        testsupport::await(p->audio().setVolume(camera, 0.5));
        QCOMPARE(p.half->count(QStringLiteral("setVolume")), before);
    }

    void displayHints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("constraints");
        QTest::addColumn<QByteArray>("sent");
        // The target is sent only when both sides are set: 1920 by 0 leaves out the width too,
        // while the cursor and content hint still go along.
        QTest::newRow("height 0: no target") << 1920 << 0 << QByteArray(R"({"video":{}})")
                                             << QByteArray(R"({"video":{"cursor":true,"contentHint":"detail"}})");
        QTest::newRow("both set") << 1280 << 720 << QByteArray(R"({"video":{}})")
                                  << QByteArray(R"({"video":{"cursor":true,"contentHint":"detail","targetWidth":1280,"targetHeight":720}})");
        // Hints are added only to a video entry that is a map; a plain true passes through
        // unchanged, even with every hint set.
        QTest::newRow("video not a map") << 1280 << 720 << QByteArray(R"({"video":true})") << QByteArray(R"({"video":true})");
    }
    void displayHints()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, constraints);
        QFETCH(QByteArray, sent);
        testsupport::ScriptedPlugin p;
        // Taken by reference, so the hints land on the plugin's own object, which merges them into
        // the constraints when getDisplayMedia is called.
        auto &devices = p->mediaDevices();
        devices.displayCursor = true;
        devices.displayContentHint = QStringLiteral("detail");
        devices.displayTargetWidth = width;
        devices.displayTargetHeight = height;
        p.half->answer(QStringLiteral("getDisplayMedia"),
                       Json{{"streamId", "d"}, {"audioTracks", Json::array()}, {"videoTracks", Json::array()}});
        testsupport::await(devices.getDisplayMedia(*json::parse(constraints)));
        QCOMPARE(json::dump(p.half->last(QStringLiteral("getDisplayMedia"))["constraints"]), sent);
    }

    void deviceChoices()
    {
        testsupport::ScriptedPlugin p;
        testsupport::await(p->selectAudioOutput(QStringLiteral("spk")));
        testsupport::await(p->audio().selectAudioInput(QStringLiteral("mic")));
        QCOMPARE(json::dump(p.half->last(QStringLiteral("selectAudioOutput"))), QByteArray(R"({"deviceId":"spk"})"));
        QCOMPARE(json::dump(p.half->last(QStringLiteral("selectAudioInput"))), QByteArray(R"({"deviceId":"mic"})"));
        // A null groupId must be accepted and come out as no group, rather than failing the whole
        // list.
        p.half->answer(QStringLiteral("getSources"),
                       Json{{"sources", Json::array({Json{{"deviceId", "d"}, {"groupId", nullptr}, {"kind", "audioinput"}, {"label", "Mic"}}})}});
        const auto devices = testsupport::await(p->mediaDevices().enumerateDevices());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].label, QStringLiteral("Mic"));
        QVERIFY(!devices[0].groupId);
        QCOMPARE(json::dump(p.half->last(QStringLiteral("getSources"))), QByteArray("{}"));
    }

    void removeTrackRemovesEveryEntryOfTheId()
    {
        testsupport::ScriptedPlugin p;
        MediaStreamNative stream(*p, QStringLiteral("s"), QStringLiteral("local"));
        auto a = std::make_shared<MediaStreamTrackNative>(*p, QStringLiteral("a"), QString(), QStringLiteral("audio"), true,
                                                          QStringLiteral("local"));
        // The same track goes in twice. If removeTrack stopped at the first match, a second "a"
        // would stay and the count below would be 2 instead of 1.
        stream.addTrack(a);
        stream.addTrack(a);
        stream.addTrack(std::make_shared<MediaStreamTrackNative>(*p, QStringLiteral("b"), QString(), QStringLiteral("audio"),
                                                                 true, QStringLiteral("local")));
        stream.removeTrack(a);
        QCOMPARE(stream.audioTracks().size(), 1);
        QCOMPARE(stream.audioTracks().first()->id(), QStringLiteral("b"));
        // Adding and removing tracks here changes only the stream's own list; the half is never
        // called for it.
        QVERIFY(p.half->calls.empty());
    }
};

VEBRIN_TEST(TestDataChannel)
VEBRIN_TEST(TestMediaDevices)
#include "data_channel_test.moc"
