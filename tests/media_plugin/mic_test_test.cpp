// The microphone loop test on a scripted native half: what it sends to connect and negotiate, the
// level poll, the release after a stop or a failed start, and hearing oneself.
#include <QtTest>

#include "core/context/app_context.h"
#include "core/media/plugin/mic_test.h"
#include "log_capture.h"
#include "manual_timers.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;
using testsupport::failureOf;

namespace {

// Runs the microphone loop from start to stop against a scripted media half and compares the calls
// it sends, in order, with fixed lists. Loop prepares the answers for capture, two peer
// connections, their negotiation and statistics. Its handlers read failOn and statsOf when a call
// arrives, so a test can change either one in the middle of a run. Replies travel through the
// event loop, so tests await a task or drain before they look at the calls, while events go
// straight into the installed sink. The level poll is stepped by hand with fireNext().
Json stats(const char *type, Json values)
{
    return Json{{"id", "x"}, {"type", type}, {"timestamp", 1.0}, {"values", std::move(values)}};
}

// A native half that plays the microphone and two connections named "sender" and "receiver".
struct Loop
{
    // Holds the plug-in and its scripted half together; the handlers installed below capture the
    // Loop's address, so a Loop has to stay where it was built.
    testsupport::ScriptedPlugin p;
    QHash<QString, Json> statsOf; // per connection id: the "stats" list
    // Compared with the method name at call time; while empty it matches no method, so nothing
    // fails through it.
    QString failOn;               // the method that fails

    Loop()
    {
        auto &half = *p.half;
        half.answer(QStringLiteral("getUserMedia"),
                    Json{{"streamId", "local"}, {"audioTracks", Json::array({testsupport::trackMap("mic", "audio")})}});
        // invoke() records a call before it runs the answer, so the count is already 1 during the
        // first creation. That one becomes "sender" and later ones "receiver". After clear() the
        // count restarts, and the next connection would be "sender" again.
        half.answer(QStringLiteral("createPeerConnection"), [this](const Json &) {
            const bool first = p.half->count(QStringLiteral("createPeerConnection")) == 1;
            return NativeReply::ok(Json{{"peerConnectionId", first ? "sender" : "receiver"}});
        });
        half.answer(QStringLiteral("addTrack"), [this](const Json &) {
            return reply(QStringLiteral("addTrack"), testsupport::senderMap("s1", testsupport::trackMap("mic", "audio")));
        });
        // The method name is captured by value because the loop variable changes, and it points at
        // a string literal, which outlives the handlers. createOffer, for example, answers with
        // sdp "createOffer-sdp" and type "offer".
        for (const char *m : {"createOffer", "createAnswer"})
            half.answer(QString::fromLatin1(m), [this, m](const Json &) {
                return reply(QString::fromLatin1(m),
                             Json{{"sdp", std::string(m) + "-sdp"}, {"type", std::string(m) == "createOffer" ? "offer" : "answer"}});
            });
        for (const char *m : {"setLocalDescription", "setRemoteDescription", "peerConnectionClose", "setVolume"})
            half.answer(QString::fromLatin1(m), [this, m](const Json &args) {
                // A track with the id "fails" refuses its volume whatever failOn says, so one
                // receiver can fail while the others succeed.
                if (QString::fromLatin1(m) == QLatin1String("setVolume") && args["trackId"] == "fails")
                    return NativeReply::failed(QStringLiteral("scripted"));
                return reply(QString::fromLatin1(m), nullptr);
            });
        half.answer(QStringLiteral("getStats"), [this](const Json &args) {
            const QString pc = args["peerConnectionId"].get<QString>();
            // getStats fails with its own text, which the poll test then looks for in the log. A
            // connection without an entry in statsOf gets an empty list, not an error.
            if (failOn == QLatin1String("getStats"))
                return NativeReply::failed(QStringLiteral("stats unavailable"));
            return NativeReply::ok(Json{{"stats", statsOf.value(pc, Json::array())}});
        });
    }
    // Lets failOn override an otherwise successful answer; the message is the fixed word
    // "scripted" that the expected errors end with.
    NativeReply reply(const QString &method, Json value) const
    {
        return failOn == method ? NativeReply::failed(QStringLiteral("scripted")) : NativeReply::ok(std::move(value));
    }
    // Each call as "method" or "method connection".
    QStringList calls() const
    {
        QStringList out;
        for (const auto &c : p.half->calls) {
            const Json *pc = json::member(c.arguments, "peerConnectionId");
            // The connection is appended only when the arguments hold it as a string, so an
            // addTrack on the first connection reads "addTrack sender" and getUserMedia stays
            // bare.
            out << (pc && pc->is_string() ? c.method + " " + pc->get<QString>() : c.method);
        }
        return out;
    }
    // Forgets the recorded calls only; the installed answers, failOn and statsOf stay as they are.
    void clear() { p.half->calls.clear(); }
};

} // namespace

// Every slot that talks to the scripted half builds its own Loop, so recorded calls and scripted
// failures do not carry over from one slot to the next.
class TestMicTest : public QObject
{
    Q_OBJECT
private slots:
    void constraints()
    {
        // No device and a null device id give the same plain request. The comparison is on the
        // dumped bytes, so it also fixes the order of the keys.
        QCOMPARE(json::dump(micTestConstraints(std::nullopt)), QByteArray(R"({"audio":true,"video":false})"));
        QCOMPARE(json::dump(micTestConstraints(QString())), QByteArray(R"({"audio":true,"video":false})"));
        QCOMPARE(json::dump(micTestConstraints(QStringLiteral("hw:1"))),
                 QByteArray(R"({"audio":{"optional":[{"sourceId":"hw:1"}]},"video":false})"));
    }

    void startConnectsAndNegotiates()
    {
        testsupport::ManualTimers timers;
        Loop loop;
        auto test = testsupport::await(loop.p->startMicTest(QStringLiteral("hw:1"), [](double) {}));
        QVERIFY(test->isRunning());
        // The order is part of the check: the track is added before the offer is made, and each
        // description is set on the side that made it before the other side receives it.
        QCOMPARE(loop.calls(), (QStringList{"initialize", "getUserMedia", "createPeerConnection", "createPeerConnection",
                                            "addTrack sender", "createOffer sender", "setLocalDescription sender",
                                            "setRemoteDescription receiver", "createAnswer receiver",
                                            "setLocalDescription receiver", "setRemoteDescription sender"}));
        // Index 2 is the first createPeerConnection, after initialize and getUserMedia. The loop
        // is set up with an empty list of ICE servers.
        QCOMPARE(json::dump(loop.p.half->calls[2].arguments["configuration"]),
                 QByteArray(R"({"iceServers":[],"sdpSemantics":"unified-plan"})"));
        // Exactly one timer has been started by now, the level poll at 50 ms.
        QVERIFY(timers.started() == std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50)});

        // Candidates cross over; a received track's first stream becomes the remote stream.
        loop.clear();
        const Json candidate{{"candidate", Json{{"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
        Json fromSender = candidate;
        fromSender["event"] = "onCandidate";
        // A candidate reported by one connection must be added to the other one; here the sender's
        // goes to the receiver, and no further call is made.
        loop.p.half->pcEvent(QStringLiteral("sender"), fromSender);
        testsupport::drain();
        QCOMPARE(loop.calls(), QStringList{"addCandidate receiver"});
        const Json onTrack{{"event", "onTrack"},
                           {"streams", Json::array({Json{{"streamId", "remote"},
                                                         {"ownerTag", "receiver"},
                                                         {"audioTracks", Json::array()},
                                                         {"videoTracks", Json::array()}}})},
                           {"receiver", testsupport::receiverMap("r", testsupport::trackMap("heard", "audio"))},
                           {"track", testsupport::trackMap("heard", "audio")}};
        loop.p.half->pcEvent(QStringLiteral("receiver"), onTrack);
        // No drain is needed before this check, because pcEvent() calls the sink directly and the
        // stream is stored during that call.
        QCOMPARE(test->remoteStream->id(), QStringLiteral("remote"));
        stopMicTest(*test);
    }

    void levelPoll()
    {
        testsupport::ManualTimers timers;
        Loop loop;
        QList<double> levels;
        auto test = testsupport::await(loop.p->startMicTest(std::nullopt, [&levels](double v) { levels << v; }));
        // Only the last entry counts: the first has a level but the wrong type, and the second has
        // the right type but no level. Its 1.7 is above the range and is reported as 1.0.
        loop.statsOf[QStringLiteral("receiver")] =
            Json::array({stats("candidate-pair", {{"audioLevel", 0.2}}), stats("inbound-rtp", {{"bytes", 1}}),
                         stats("inbound-rtp", {{"audioLevel", 1.7}})});
        loop.statsOf[QStringLiteral("sender")] = Json::array({stats("media-source", {{"kind", "audio"}, {"audioLevel", 0.3}})});
        QVERIFY(timers.fireNext());
        testsupport::drain();
        QCOMPARE(levels, QList<double>{1.0}); // the receiver answered: the sender is not asked

        // With nothing from the receiver the poll falls back to the sender. The video source's 0.9
        // is passed over, and the audio source's -0.4 is raised to 0.0.
        loop.statsOf[QStringLiteral("receiver")] = Json::array();
        loop.statsOf[QStringLiteral("sender")] = Json::array(
            {stats("media-source", {{"kind", "video"}, {"audioLevel", 0.9}}),
             stats("media-source", {{"kind", "audio"}, {"audioLevel", -0.4}})});
        QVERIFY(timers.fireNext());
        testsupport::drain();
        QCOMPARE(levels, (QList<double>{1.0, 0.0}));

        testsupport::LogCapture log;
        // A failed read must be logged and must not end the poll, so the timer is still active
        // afterwards and goes away only with the stop.
        loop.failOn = QStringLiteral("getStats");
        QVERIFY(timers.fireNext());
        testsupport::drain();
        QVERIFY(log.contains(QStringLiteral("[MicTest] Stats polling error: Unable to RTCPeerConnection::getStats: stats unavailable")));
        QCOMPARE(timers.activeCount(), 1); // the poll goes on

        stopMicTest(*test);
        QCOMPARE(timers.activeCount(), 0);
    }

    void stopReleasesEverything()
    {
        testsupport::ManualTimers timers;
        Loop loop;
        auto test = testsupport::await(loop.p->startMicTest(std::nullopt, [](double) {}));
        // Drops the calls of the start, so that the list below holds those of the stop alone.
        loop.clear();
        loop.failOn = QStringLiteral("peerConnectionClose"); // close errors are ignored
        stopMicTest(*test);
        testsupport::drain();
        // Both connections are closed before the captured track and stream are disposed of, and
        // the failing close of the sender does not keep the later steps from running.
        QCOMPARE(loop.calls(), (QStringList{"peerConnectionClose sender", "peerConnectionClose receiver", "trackDispose",
                                            "streamDispose"}));
        QVERIFY(!test->localStream && !test->sender && !test->receiver && !test->remoteStream && !test->pollTimer);

        loop.clear();
        // A second stop, and monitoring switched on after the stop, find the members empty and
        // must send nothing.
        stopMicTest(*test);
        setMicMonitoring(*test, true);
        testsupport::drain();
        QVERIFY(loop.calls().isEmpty());
    }

    void failedStartReleasesWhatItOpened_data()
    {
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QString>("error");
        // The two rows fail at different depths: createAnswer in the middle of the negotiation,
        // addTrack before any offer exists. Both connections and the captured stream are open in
        // either case, so the same release is expected.
        QTest::newRow("answer") << "createAnswer" << "Unable to RTCPeerConnection::createAnswer: scripted";
        QTest::newRow("adding the track") << "addTrack" << "Unable to RTCPeerConnection::addTrack: scripted";
    }
    void failedStartReleasesWhatItOpened()
    {
        QFETCH(QString, failOn);
        QFETCH(QString, error);
        testsupport::ManualTimers timers;
        Loop loop;
        loop.failOn = failOn;
        QCOMPARE(failureOf(loop.p->startMicTest(std::nullopt, [](double) {})), error);
        // The error may reach the caller before the last release calls have been sent, so the
        // queue is emptied first.
        testsupport::drain();
        // Looks at the last four calls only, since the number before them depends on the row. A
        // failed addTrack leaves five calls and then these four, so the slice starts at index 5.
        QCOMPARE(loop.calls().mid(loop.calls().size() - 4),
                 (QStringList{"peerConnectionClose sender", "peerConnectionClose receiver", "trackDispose", "streamDispose"}));
        QCOMPARE(timers.activeCount(), 0);
    }

    void failedCaptureOpensNothing()
    {
        testsupport::ManualTimers timers;
        Loop loop;
        // Replaces the answer that Loop installed. With no captured stream there must be no
        // connection to clean up either.
        loop.p.half->fail(QStringLiteral("getUserMedia"), QStringLiteral("no microphone"));
        QCOMPARE(failureOf(loop.p->startMicTest(std::nullopt, [](double) {})),
                 QStringLiteral("Unable to getUserMedia: no microphone"));
        QCOMPARE(loop.p.half->count(QStringLiteral("createPeerConnection")), 0);
    }

    void monitoring()
    {
        testsupport::ManualTimers timers;
        Loop loop;
        auto test = testsupport::await(loop.p->startMicTest(std::nullopt, [](double) {}));
        // The remote stream is built by hand and assigned directly, in place of the onTrack event
        // that would normally bring it.
        auto remote = std::make_shared<MediaStreamNative>(*loop.p, QStringLiteral("remote"), QStringLiteral("receiver"));
        remote->setMediaTracks(Json::array({testsupport::trackMap("heard", "audio")}),
                               Json::array({testsupport::trackMap("cam", "video")}));
        test->remoteStream = remote;
        // The refusing receiver is put first on purpose of the check: the volume of "heard" is
        // sent only if the failure before it does not end the walk. The video receiver between
        // them must get no volume.
        loop.p.half->answer(QStringLiteral("getReceivers"),
                            Json{{"receivers", Json::array({testsupport::receiverMap("r1", testsupport::trackMap("fails", "audio")),
                                                           testsupport::receiverMap("r2", testsupport::trackMap("cam", "video")),
                                                           testsupport::receiverMap("r3", testsupport::trackMap("heard", "audio"))})}});
        for (const bool on : {true, false}) {
            loop.clear();
            setMicMonitoring(*test, on);
            testsupport::drain();
            // One track is enabled or disabled, the audio one, and two volumes are sent, for
            // "fails" and then "heard". The video track and the video receiver add no call.
            QCOMPARE(loop.calls(), (QStringList{"mediaStreamTrackSetEnable receiver", "getReceivers receiver",
                                                "setVolume receiver", "setVolume receiver"}));
            // Monitoring maps to full volume or silence, 1.0 when on and 0.0 when off.
            QCOMPARE(loop.p.half->last(QStringLiteral("setVolume"))["volume"].get<double>(), on ? 1.0 : 0.0);
            QCOMPARE(loop.p.half->last(QStringLiteral("setVolume"))["trackId"].get<QString>(), QStringLiteral("heard"));
        }
        stopMicTest(*test);
    }

    void trackVolume()
    {
        Loop loop;
        testsupport::LogCapture capture;
        auto track = [&loop](const char *id, const char *kind) {
            return MediaStreamTrackNative::fromMap(*loop.p, testsupport::trackMap(id, kind), QStringLiteral("pc"));
        };
        // The first argument shows up in the log line, while the native call carries the id of the
        // track itself, so "t1" is logged and "fails" is sent.
        loop.p->setTrackVolume(QStringLiteral("t1"), track("fails", "audio"), 0.5);
        loop.p->setTrackVolume(QStringLiteral("t2"), track("cam", "video"), 0.5);
        loop.p->setTrackVolume(QStringLiteral("t3"), track("ok", "audio"), 2.0);
        testsupport::drain();
        QStringList sent;
        for (const auto &c : loop.p.half->calls)
            if (c.method == QLatin1String("setVolume"))
                sent << c.arguments["trackId"].get<QString>() + " " + QString::number(c.arguments["volume"].get<double>());
        // The video track produces no call, and 2.0 goes through without being cut to 1.0;
        // QString::number writes it as "2".
        QCOMPARE(sent, (QStringList{"fails 0.5", "ok 2"}));
        QVERIFY(capture.contains(QStringLiteral("[Volume] setVolume(t1) ignored: scripted")));
    }

    void noNativeHalfFailsTheStart()
    {
        testsupport::ManualTimers timers;
        AppContext app;
        // No half is installed here, so the start has to end with an error. Only the presence of a
        // message is checked, not its wording.
        QVERIFY(!failureOf(app.media().startMicTest(std::nullopt, [](double) {})).isEmpty());
    }
};

VEBRIN_TEST(TestMicTest)
#include "mic_test_test.moc"
