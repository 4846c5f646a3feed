// A three-layer share over the real media server: the publisher sends the test picture at 1280x720
// as three simulcast layers (a quarter, a half and the whole width, lowest first) on the share
// seat; a viewer in the same room asks for each layer in turn and draws frames of its width. The
// publisher's statistics name each layer with its own SSRC, rid and frame size.
#include <QtTest>

#include "await.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/video_renderer.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "gst_native_half.h"
#include "localsvc/localsvc_fixture.h"
#include "media_authority.h"
#include "media_harness.h"
#include "test_registry.h"

using namespace svctest;
using media::room::PluginPeerLinks;
using media::room::Room;

namespace {

// Upper limit in milliseconds for the waits that depend on media flowing: the publish, the first
// drawn frame and each change of layer. Those waits end as soon as their condition holds.
constexpr int kLayerPatienceMs = 20000;

// Builds one entry of the simulcast list. The scale divides the picture's size, so 4 turns 1280
// wide into 320, and the bitrate is in bits per second, which is how the statistics are compared
// later.
media::RTCRtpEncoding simulcastLayer(const char *rid, double scale, qint64 bitrate)
{
    media::RTCRtpEncoding e;
    e.rid = QString::fromLatin1(rid);
    e.scaleResolutionDownBy = scale;
    e.maxBitrate = bitrate;
    return e;
}

} // namespace

class TestSimulcastShare : public QObject
{
    Q_OBJECT

private slots:
    // One slot holds the whole scenario because its stages build on each other: the key frame
    // check needs the layer switches before it, and the layer held back at the end would spoil the
    // earlier checks if it came first.
    void aViewerGetsEachLayerItAsksFor()
    {
        testsupport::MediaHarness server;
        if (!server.available())
            QSKIP(qPrintable(server.why()));
        QFile env(server.envFile());
        // Hands the media server's PULSE_SERVER setting to this process before the native half is
        // created. The prefix is 13 characters long, so mid(13) leaves just the value; without
        // such a line the environment stays as it was.
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("PULSE_SERVER="))
                    qputenv("PULSE_SERVER", line.mid(13));
        localsvc::Options options;
        options.media = localsvc::JanusEndpoints::fromEnvFile(server.envFile());
        ServiceFixture fx(options);
        QVERIFY(fx.started);
        // Tokens are asked for further down, so the service must first see its media authority as
        // available.
        QVERIFY(spinUntil([&] { return fx.service->mediaAuthority().available(); }, 10000));
        const Account owner = fx.signUp(QStringLiteral("sharer"));
        const Account watcher = fx.signUp(QStringLiteral("watcher"));
        // The server is created with an empty api_url, and the address in the reply becomes the
        // base of the channel, invite, join and token requests.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Layers"}, {"api_url", ""}, {"is_public", false}}, owner.access);
        const QString api = json::text(created.body["server"]["api_url"]).value_or(QString());
        const QString voice = json::text(request("POST", api + QStringLiteral("/channels"),
                                                 Json{{"name", "Lounge"}, {"type", "voice"}}, owner.access)
                                             .body["id"])
                                  .value_or(QString());
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), owner.access);
        request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, watcher.access);
        // Gets the URL and token one account needs to enter the voice channel's room. Both
        // accounts pass the same room name, which is what brings them together; a missing field
        // becomes an empty string.
        const auto grant = [&](const Account &who) {
            const Raw r = request("POST", api + QStringLiteral("/livekit/token"),
                                  Json{{"room", QStringLiteral("channel_") + voice}, {"username", who.username}}, who.access);
            return std::pair{QUrl(json::text(r.body["url"]).value_or(QString())), json::text(r.body["token"]).value_or(QString())};
        };

        Clock clock{[] { return QDateTime::currentMSecsSinceEpoch(); }};
        media::MediaPlugin plugin(testsupport::app().timers(), clock);
        // Both ends share this one plugin. It is declared before the links, rooms and renderer
        // that use it, so it is destroyed after them.
        media::GstNativeHalf::Options halfOptions;
        halfOptions.testDevices = true;
        halfOptions.loopbackIce = true;
        plugin.install(std::make_shared<media::GstNativeHalf>(halfOptions));

        // The sharer: the test picture at 1280x720 in three layers on the share seat.
        PluginPeerLinks sharerLinks(plugin);
        Room sharer(testsupport::app().timers(), sharerLinks);
        const media::StreamPtr picture = testsupport::await(plugin.mediaDevices().getUserMedia(
            Json{{"audio", false},
                 {"video", Json{{"deviceId", "test:camera"}, {"width", 1280}, {"height", 720}, {"frameRate", 30}}}}));
        QVERIFY(picture && !picture->videoTracks().isEmpty());
        // The stream and its encodings must be in place before connectTo, since the connected
        // handler publishes at once.
        sharerLinks.setLocalStream(picture);
        // The position in this list is the substream number the viewer asks for later: 0 is q at
        // 320 wide, 1 is h at 640 and 2 is f at 1280.
        sharerLinks.setVideoEncodings({simulcastLayer("q", 4, 150000), simulcastLayer("h", 2, 500000), simulcastLayer("f", 1, 1500000)});
        QObject::connect(&sharer, &Room::connected, &sharer, [&sharer] { sharer.publish(false, true); });
        QSignalSpy published(&sharer, &Room::published);
        const auto [sharerUrl, sharerToken] = grant(owner);
        sharerLinks.setServer(sharerUrl);
        QVERIFY(sharer.connectTo(sharerUrl, sharerToken, Room::Seat::share));
        QVERIFY2(spinUntil([&] { return published.count() == 1; }, kLayerPatienceMs), "the server did not take the layers");

        // The viewer: draws the share it receives and notes each frame's width.
        PluginPeerLinks viewerLinks(plugin);
        Room viewer(testsupport::app().timers(), viewerLinks);
        // Lives outside the handler so that drawing goes on after it returns. A null pointer also
        // means that no share has been taken up yet.
        std::unique_ptr<media::RTCVideoRenderer> renderer;
        // Width of the latest frame drawn; 0 until the first one arrives.
        int width = 0;
        QObject::connect(&viewerLinks, &PluginPeerLinks::trackSubscribed, &viewerLinks, [&](const PluginPeerLinks::RemoteTrack &t) {
            // Takes only a video track of the share, and only the first: once the renderer exists,
            // later signals are ignored.
            if (!t.share || !t.track || t.track->kind() != u"video" || renderer)
                return;
            renderer = std::make_unique<media::RTCVideoRenderer>(plugin);
            QObject::connect(renderer.get(), &media::RTCVideoRenderer::frameChanged, renderer.get(),
                             [&] { width = renderer->frame().width(); });
            media::StreamPtr stream = t.stream;
            // A track may arrive without a stream, but the renderer takes its source as a stream,
            // so one is made around the track with the track's own peer connection id.
            if (!stream) {
                stream = std::make_shared<media::MediaStreamNative>(plugin, t.track->id() + QStringLiteral("-view"),
                                                                    t.track->peerConnectionId());
                stream->addTrack(t.track);
            }
            // The renderer is initialized before it gets its source, and the frame handler above
            // is already connected, so the first frame is counted too.
            testsupport::await(renderer->initialize());
            renderer->setSrcObject(stream);
        });
        QObject::connect(&viewer, &Room::connected, &viewer, [&viewer] { viewer.publish(false, false); });
        const auto [viewerUrl, viewerToken] = grant(watcher);
        viewerLinks.setServer(viewerUrl);
        QVERIFY(viewer.connectTo(viewerUrl, viewerToken));
        // Any width will do here; which layer the viewer gets before asking is left open.
        QVERIFY2(spinUntil([&] { return width > 0; }, kLayerPatienceMs), "the viewer drew no frame of the share");

        const QString identity = sharer.identity();
        // The last step returns to 0, so a switch down from 1280 to 320 is tested as well as the
        // steps up. The width keeps its old value until a frame of the new size is drawn, so 320
        // cannot satisfy the wait for 640.
        for (const auto &[substream, expected] : {std::pair{0, 320}, std::pair{1, 640}, std::pair{2, 1280}, std::pair{0, 320}}) {
            QVERIFY(viewer.setShareSubstream(identity, substream));
            QVERIFY2(spinUntil([&] { return width == expected; }, kLayerPatienceMs),
                     qPrintable(QStringLiteral("layer %1: frames %2 wide, not %3").arg(substream).arg(width).arg(expected)));
        }

        // Each layer is its own stream in the sender's statistics. The server asked for a key
        // frame of the layers at every switch: each layer's encoder made more than its own
        // schedule (one every 60 frames) gives.
        const QList<media::StatsReport> reports = testsupport::await(sharerLinks.localStats());
        QMap<QString, std::pair<qint64, qint64>> layers; // rid -> ssrc, frame width
        QMap<QString, double> targets;                   // rid -> the encoder's bit/s
        for (const media::StatsReport &r : reports)
            if (r.type == u"outbound-rtp" && r.values.value("kind", std::string()) == "video") {
                const QString rid = QString::fromStdString(r.values.value("rid", std::string()));
                layers.insert(rid, {r.values.value("ssrc", qint64(0)), r.values.value("frameWidth", qint64(0))});
                targets.insert(rid, r.values.value("targetBitrate", -1.0));
                const qint64 frames = r.values.value("framesEncoded", qint64(0));
                const qint64 keys = r.values.value("keyFramesEncoded", qint64(0));
                // With integer division, 600 frames allow 600 / 60 + 1 = 11 key frames on
                // schedule, counting the one at the start, so at least 12 are needed to pass.
                QVERIFY2(keys > frames / 60 + 1, qPrintable(QStringLiteral("layer %1: %2 key frames of %3").arg(rid).arg(keys).arg(frames)));
            }
        // QMap keeps its keys sorted, hence f, h, q and not the order of publishing. A video
        // report without a rid would add an empty key and fail here.
        QCOMPARE(layers.keys(), (QStringList{QStringLiteral("f"), QStringLiteral("h"), QStringLiteral("q")}));
        QCOMPARE(layers[QStringLiteral("q")].second, 320);
        QCOMPARE(layers[QStringLiteral("h")].second, 640);
        QCOMPARE(layers[QStringLiteral("f")].second, 1280);
        QVERIFY(layers[QStringLiteral("q")].first != layers[QStringLiteral("h")].first);
        QVERIFY(layers[QStringLiteral("h")].first != layers[QStringLiteral("f")].first);
        // Each layer's encoder sends at the rate its encoding asked from the start.
        QCOMPARE(targets[QStringLiteral("q")], 150000.0);
        QCOMPARE(targets[QStringLiteral("h")], 500000.0);
        QCOMPARE(targets[QStringLiteral("f")], 1500000.0);
        // What the connection may send is the server's word (its REMB: the room's cap), not the
        // sum of what the encoders are set to.
        const auto available = [&] {
            for (const media::StatsReport &r : testsupport::await(sharerLinks.localStats()))
                if (r.type == u"candidate-pair" && r.values.contains("availableOutgoingBitrate"))
                    return r.values.value("availableOutgoingBitrate", -1.0);
            return -1.0;
        };
        QVERIFY2(spinUntil([&] { return available() == double(localsvc::MediaAuthority::kRoomBitrate); }, 10000),
                 qPrintable(QString::number(available())));

        // A layer held back encodes nothing more and says so; the others go on.
        const media::SenderPtr sender = testsupport::await(sharerLinks.localSender(QStringLiteral("video")));
        QVERIFY(sender);
        media::RTCRtpParameters parameters = sender->parameters();
        // Guards the index used next: a wrong count ends the test before encodings[1] is touched,
        // and the rid check then makes sure that entry is h.
        QCOMPARE(parameters.encodings.size(), 3);
        QCOMPARE(parameters.encodings[1].rid, std::optional(QStringLiteral("h")));
        // This changes a local copy; the sender learns of it through setParameters.
        parameters.encodings[1].active = false;
        QVERIFY(testsupport::await(sender->setParameters(parameters)));
        // Takes a snapshot per rid. A report with no active value counts as active, so h reads as
        // held back only when its report says so.
        const auto encoded = [&] {
            QMap<QString, std::pair<qint64, bool>> out; // rid -> frames encoded, active
            for (const media::StatsReport &r : testsupport::await(sharerLinks.localStats()))
                if (r.type == u"outbound-rtp" && r.values.value("kind", std::string()) == "video")
                    out.insert(QString::fromStdString(r.values.value("rid", std::string())),
                               {r.values.value("framesEncoded", qint64(0)), r.values.value("active", true)});
            return out;
        };
        // The condition never holds, so this is a plain pause that gives frames already on their
        // way through the encoder time to be counted before the first snapshot.
        spinUntil([] { return false; }, 500);
        const auto before = encoded();
        spinUntil([] { return false; }, 1500);
        const auto after = encoded();
        // Compares the whole pair, so both the frame count and the active flag must stand still
        // between the snapshots.
        QCOMPARE(after[QStringLiteral("h")], before[QStringLiteral("h")]);
        QVERIFY(!after[QStringLiteral("h")].second);
        // At 30 frames a second, 1500 ms gives about 45 frames; asking for more than 20 leaves
        // room for a slow machine.
        QVERIFY(after[QStringLiteral("f")].first > before[QStringLiteral("f")].first + 20);
        QVERIFY(after[QStringLiteral("f")].second);

        viewer.leave();
        sharer.leave();
        renderer.reset();
        // Gives the plugin up to five seconds to finish outstanding calls before the locals they
        // may concern are destroyed.
        spinUntil([&] { return plugin.pendingCalls() == 0; }, 5000);
    }
};

VEBRIN_TEST(TestSimulcastShare)
#include "simulcast_test.moc"
