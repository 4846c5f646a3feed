// The method channel of the media plug-in on a scripted native half: "initialize" goes first and
// once, failure texts, replies and events that cannot be read, and the global event stream.
#include <QtTest>

#include "core/context/app_context.h"
#include "core/media/plugin/desktop_capture.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/peer_connection.h"
#include "core/media/plugin/wire.h"
#include "log_capture.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;
using testsupport::failureOf;

// The tests fix the order of things with three steps: hold() keeps a scripted reply back, drain()
// lets the pending calls get as far as they can, and release() lets the reply through. What the
// half has heard in between shows which calls were really sent. failureOf() turns the failure of a
// call into its text, so most checks compare whole messages.
class TestMethodChannel : public QObject
{
    Q_OBJECT

    static QCoro::Task<> closeOnceInitialized(testsupport::ScriptedPlugin &owner)
    {
        // The coroutine keeps only a reference to owner, so the caller's ScriptedPlugin must
        // outlive this task.
        auto initializing = owner->initialize(Json{{"logSeverity", "none"}});
        co_await std::move(initializing);
        // Runs in the same turn in which the wait for "initialize" resumes, so the plug-in is gone
        // before a waiter queued behind this one gets its turn.
        owner.plugin.reset();
    }

private slots:
    void initializeGoesFirstAndOnce()
    {
        testsupport::ScriptedPlugin p;
        // Must come before the first call, since any method sends "initialize" ahead of itself and
        // the reply would otherwise arrive at once.
        p.half->hold(QStringLiteral("initialize"));
        auto first = p->invokeMethod(QStringLiteral("getSources"), Json::object());
        auto second = p->invokeMethod(QStringLiteral("selectAudioInput"), Json{{"deviceId", "mic"}});
        testsupport::drain();
        QCOMPARE(p.half->methods(), QStringList{"initialize"}); // the second method waits for the same reply
        // The test passed no options, so these are the ones the plug-in sends when a method call
        // starts the initialization by itself.
        QCOMPARE(json::dump(p.half->calls[0].arguments), QByteArray(R"({"options":{"logSeverity":"none"}})"));
        p.half->release();
        testsupport::await(std::move(first));
        testsupport::await(std::move(second));
        // A call made after the initialization goes straight out; the list below would show a
        // second "initialize" otherwise.
        testsupport::await(p->invokeMethod(QStringLiteral("getSources"), Json::object()));
        // The two waiting methods are sent in the order in which they were called.
        QCOMPARE(p.half->methods(), (QStringList{"initialize", "getSources", "selectAudioInput", "getSources"}));
        QVERIFY(p->initialized());
    }

    void failedInitializeFailsEveryWaiterAndIsRetried()
    {
        testsupport::ScriptedPlugin p;
        // The two settings combine: the reply will be a failure, and it is kept back until both
        // calls are waiting for it.
        p.half->fail(QStringLiteral("initialize"), QStringLiteral("no audio system"));
        p.half->hold(QStringLiteral("initialize"));
        // One call goes through mediaDevices(), which puts its own label before a failure, and the
        // other uses the bare channel, which does not. The same native failure must therefore
        // reach the two callers with different texts.
        auto first = p->mediaDevices().getSources();
        auto second = p->invokeMethod(QStringLiteral("selectAudioInput"), Json::object());
        testsupport::drain();
        p.half->release();
        QCOMPARE(failureOf(std::move(first)), QStringLiteral("Unable to getSources: no audio system"));
        QCOMPARE(failureOf(std::move(second)), QStringLiteral("no audio system"));
        QCOMPARE(p.half->methods(), QStringList{"initialize"}); // neither method was sent
        QVERIFY(!p->initialized());

        // A failed initialization is not remembered. The next call sends "initialize" again, and
        // this time it succeeds.
        p.half->answer(QStringLiteral("initialize"), Json(nullptr));
        p.half->answer(QStringLiteral("getSources"), Json{{"sources", Json::array()}});
        QCOMPARE(testsupport::await(p->mediaDevices().getSources()), Json::array());
        // The first entry is the failed attempt; the second comes from the retry, followed by the
        // one method that was sent.
        QCOMPARE(p.half->methods(), (QStringList{"initialize", "initialize", "getSources"}));
    }

    void aReplyAfterThePluginIsGoneFailsItsCall_data()
    {
        QTest::addColumn<bool>("answeredWhileOpen");
        QTest::newRow("answered after it closed") << false;
        // The answer came while it was open, but the waiting call resumes only on the next turn.
        QTest::newRow("answered, resumed after it closed") << true;
    }

    void aReplyAfterThePluginIsGoneFailsItsCall()
    {
        // The native half may outlive the plug-in (the module stays loaded): a reply that comes
        // after the plug-in closed must fail the waiting call, not hand it a peer connection of a
        // plug-in that no longer exists.
        QFETCH(bool, answeredWhileOpen);
        testsupport::ScriptedPlugin p;
        // Gets "initialize" out of the way. Otherwise createPeerConnection could still be waiting
        // for it when the plug-in closes, and would fail as a method that was never sent.
        testsupport::await(p->invokeMethod(QStringLiteral("getSources"), Json::object()));
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"peerConnectionId", "pc1"}});
        p.half->hold(QStringLiteral("createPeerConnection"));
        auto creating = p->factory().createPeerConnection(Json::object());
        testsupport::drain();
        // Makes sure the call has reached the half, so what follows is about its reply.
        QCOMPARE(p.half->methods().last(), QStringLiteral("createPeerConnection"));
        // There is no drain() after this release, so the reply has arrived but the waiting call
        // has not resumed when the plug-in closes on the next line.
        if (answeredWhileOpen)
            p.half->release();
        p.plugin.reset();
        // In the first row this is the late reply, reaching a plug-in that is gone. In the second
        // row the reply was already let through above.
        p.half->release();
        // Both rows expect the same text: what counts is whether the plug-in is open when the call
        // resumes, not when the answer came.
        QCOMPARE(failureOf(std::move(creating)),
                 QStringLiteral("the media plug-in was closed before createPeerConnection answered"));
    }

    // The plug-in closes once "initialize" answered, before a method waiting for it was sent: the
    // method fails as one the closed plug-in never sent (a method the half lacks would be passed
    // by as a feature this system does not have), and the half never hears it.
    void aMethodNotYetSentWhenThePluginClosesFails()
    {
        testsupport::ScriptedPlugin p;
        p.half->hold(QStringLiteral("initialize"));
        // The first to wait for "initialize" closes the plug-in as soon as it answered.
        auto closing = closeOnceInitialized(p);
        // Started after closing, so it is second in line for the same "initialize" reply and
        // resumes only once the plug-in is gone.
        auto waiting = p->invokeMethod(QStringLiteral("getSources"), Json::object());
        testsupport::drain();
        p.half->release();
        testsupport::await(std::move(closing));
        QVERIFY(!p.plugin);
        // The error is copied out of the handler because the checks below need more than its text,
        // which is all failureOf() would give.
        std::optional<ChannelError> error;
        try {
            testsupport::await(std::move(waiting));
        } catch (const ChannelError &e) {
            error = e;
        }
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("the media plug-in was closed before getSources was sent"));
        QVERIFY(!error->missingMethod());
        // With false as second argument, a missing method does not count as a channel error.
        // Passing here shows that callers which skip missing methods still see this failure.
        QVERIFY(isChannelError(std::make_exception_ptr(*error), false));
        // Only "initialize" was heard, so getSources was dropped before it was sent.
        QCOMPARE(p.half->methods(), QStringList{"initialize"});
    }

    // A plain AppContext has no scripted half, so nothing answers its channel.
    void noNativeHalfFailsAsMissing()
    {
        AppContext app;
        QString error;
        bool missing = false;
        try {
            testsupport::await(app.media().invokeMethod(QStringLiteral("getSources")));
        } catch (const ChannelError &e) {
            error = e.message();
            missing = e.missingMethod();
        }
        QVERIFY(missing);
        // The message names "initialize" and not getSources, because the initialization goes first
        // and is what fails.
        QCOMPARE(error, QStringLiteral("No implementation found for method initialize"));
        // The probe absorbs it.
        QVERIFY(!testsupport::await(app.media().captureProbe().gaps(QStringLiteral("t"))));
    }

    // The operation column is also the native method to script, except for "receiverStats", which
    // failureTexts() maps to getStats.
    void failureTexts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("native");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("offer") << "createOffer" << "bad state" << false << "Unable to RTCPeerConnection::createOffer: bad state";
        // An empty native message is written out as "null" after the label.
        QTest::newRow("no message") << "createOffer" << "" << false << "Unable to RTCPeerConnection::createOffer: null";
        QTest::newRow("ice restart, spelled so") << "restartIce" << "x" << false << "Unable to RTCPeerConnection::resartIce: x";
        QTest::newRow("close") << "peerConnectionClose" << "gone" << false << "Unable to RTCPeerConnection::close: gone";
        // Unlike close, dispose adds no label, so the native text arrives as it is.
        QTest::newRow("dispose passes unchanged") << "peerConnectionDispose" << "gone" << false << "gone";
        QTest::newRow("capture") << "getUserMedia" << "Overconstrained" << false << "Unable to getUserMedia: Overconstrained";
        QTest::newRow("sender parameters") << "rtpSenderSetParameters" << "no" << false << "Unable to RTCRtpSenderNative::setParameters: no";
        QTest::newRow("receiver stats") << "receiverStats" << "no" << false << "Unable to RTCRtpReceiverNative::getStats: no";
        QTest::newRow("codec preferences") << "setCodecPreferences" << "no" << false << "Unable to RTCRtpTransceiver::setCodecPreferences: no";
        // The native column is unused in this row, as a missing method brings its own text. That
        // text must come through without the createOffer label.
        QTest::newRow("missing method is not relabelled") << "createOffer" << "" << true << "No implementation found for method createOffer";
    }
    void failureTexts()
    {
        QFETCH(QString, operation);
        QFETCH(QString, native);
        QFETCH(bool, missing);
        QFETCH(QString, expected);
        testsupport::ScriptedPlugin p;
        // The peer connection has to exist before the failure is scripted, so this call is
        // answered properly in every row.
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"peerConnectionId", "pc1"}});
        auto pc = testsupport::await(p->factory().createPeerConnection(Json::object()));
        // "receiverStats" is a name of this table only. The half knows the method as getStats, and
        // the label in the expected text comes from the receiver object that makes the call.
        const QString method = operation == QLatin1String("receiverStats") ? QStringLiteral("getStats") : operation;
        if (missing)
            p.half->missing(method);
        else
            p.half->fail(method, native);
        QString got;
        // Built directly, without asking the half; only the sender and receiver rows use it.
        auto track = std::make_shared<MediaStreamTrackNative>(*p, QStringLiteral("t"), QString(), QStringLiteral("audio"),
                                                              true, QStringLiteral("pc1"));
        if (operation == QLatin1String("createOffer"))
            got = failureOf(pc->createOffer());
        else if (operation == QLatin1String("restartIce"))
            got = failureOf(pc->restartIce());
        else if (operation == QLatin1String("peerConnectionClose"))
            got = failureOf(pc->close());
        else if (operation == QLatin1String("peerConnectionDispose"))
            got = failureOf(pc->dispose());
        else if (operation == QLatin1String("getUserMedia"))
            got = failureOf(p->mediaDevices().getUserMedia(Json{{"audio", true}}));
        else if (operation == QLatin1String("rtpSenderSetParameters")) {
            auto sender = std::make_shared<RTCRtpSenderNative>(*p, QStringLiteral("s"), track, RTCRtpParameters{},
                                                               QStringLiteral("pc1"));
            got = failureOf(sender->setParameters(RTCRtpParameters{}));
        } else if (operation == QLatin1String("receiverStats"))
            got = failureOf(RTCRtpReceiverNative(*p, track, QStringLiteral("pc1")).getStats());
        else if (operation == QLatin1String("setCodecPreferences"))
            got = failureOf(RTCRtpTransceiverNative(*p, QStringLiteral("x"), nullptr, QStringLiteral("pc1"))
                                .setCodecPreferences({}));
        // An operation that matches no branch above leaves got empty, so a new row without its own
        // branch fails here and does not pass unnoticed.
        QCOMPARE(got, expected);
    }

    // The kind column picks which exception whatCountsAsAChannelError() throws. The channel column
    // is the verdict when missing methods count, and channelNotMissing the verdict when they do
    // not, so only the "missing method" row differs between the two.
    void whatCountsAsAChannelError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("channelNotMissing");
        QTest::addColumn<QString>("labelled");
        QTest::newRow("native error") << 0 << true << true << "Unable to X: busy";
        QTest::newRow("missing method") << 1 << true << false << "No implementation found for method m";
        QTest::newRow("malformed reply") << 2 << false << false << "malformed reply: id";
        QTest::newRow("anything else") << 3 << false << false << "other";
    }
    void whatCountsAsAChannelError()
    {
        QFETCH(int, kind);
        QFETCH(bool, channel);
        QFETCH(bool, channelNotMissing);
        QFETCH(QString, labelled);
        std::exception_ptr error;
        try {
            if (kind == 0)
                throw ChannelError(QStringLiteral("m"), NativeError{QStringLiteral("busy"), false});
            // Takes the error out of a ready-made missing reply, so the test uses the same text
            // and flag that a half without the method would give.
            if (kind == 1)
                throw ChannelError(QStringLiteral("m"), *NativeReply::missing(QStringLiteral("m")).error);
            // Expected to throw by itself. If it returned, the runtime_error below would be thrown
            // instead and the expected text would not match.
            if (kind == 2)
                wire::malformed("id");
            throw std::runtime_error("other");
        } catch (...) {
            // The exception_ptr keeps the exception alive after this handler ends, so it can be
            // examined and thrown again below.
            error = std::current_exception();
        }
        QCOMPARE(isChannelError(error), channel);
        QCOMPARE(isChannelError(error, false), channelNotMissing);
        QString got;
        try {
            // The label goes only before a native error, giving "Unable to X: busy". The other
            // three kinds are thrown again with their text unchanged.
            rethrowLabelled(QStringLiteral("Unable to X: "), error);
        } catch (const std::exception &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, labelled);
    }

    void malformedReplyFailsOnlyItsCall()
    {
        testsupport::ScriptedPlugin p;
        // The reply is a map, but it has "id" where "peerConnectionId" is expected, so no
        // connection can be made from it.
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"id", "pc1"}});
        QVERIFY(failureOf(p->factory().createPeerConnection(Json::object())).startsWith(QStringLiteral("malformed reply")));
        // The same plug-in then takes a correct reply, which shows that the bad one left nothing
        // broken behind.
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"peerConnectionId", "pc2"}});
        auto pc = testsupport::await(p->factory().createPeerConnection(Json::object()));
        QCOMPARE(pc->peerConnectionId(), QStringLiteral("pc2"));
        // A description reply whose "sdp" is not text fails that offer; the connection goes on.
        p.half->answer(QStringLiteral("createOffer"), Json{{"sdp", 5}, {"type", "offer"}});
        QVERIFY(failureOf(pc->createOffer()).startsWith(QStringLiteral("malformed reply")));
        p.half->answer(QStringLiteral("createOffer"), Json{{"sdp", "v=0\n"}, {"type", "offer"}});
        // The text must arrive exactly as sent, including its final line break.
        QCOMPARE(*testsupport::await(pc->createOffer()).sdp, QStringLiteral("v=0\n"));
    }

    void malformedEventIsLoggedAndDropped()
    {
        testsupport::ScriptedPlugin p;
        p.half->answer(QStringLiteral("createPeerConnection"), Json{{"peerConnectionId", "pc1"}});
        auto pc = testsupport::await(p->factory().createPeerConnection(Json::object()));
        QList<RTCIceCandidate> candidates;
        pc->onIceCandidate = [&candidates](const RTCIceCandidate &c) { candidates << c; };
        testsupport::LogCapture log;
        // Two ways to be unreadable: here a known event carries a candidate that is not a map, and
        // the next one has no "event" key at all. Neither may reach the handler.
        p.half->pcEvent(QStringLiteral("pc1"), Json{{"event", "onCandidate"}, {"candidate", "not a map"}});
        p.half->pcEvent(QStringLiteral("pc1"), Json{{"state", "stable"}});
        // The channel name in the log is "media/peerConnection" followed directly by the
        // connection's id, here "pc1".
        QVERIFY(log.contains(QStringLiteral("[media] event dropped on media/peerConnectionpc1:")));
        QVERIFY(candidates.isEmpty());
        // A well-formed event after the two bad ones shows that the connection still listens.
        p.half->pcEvent(QStringLiteral("pc1"),
                        Json{{"event", "onCandidate"},
                             {"candidate", Json{{"candidate", "c1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}});
        // There is no drain() before this check: connection events reach their handler at once,
        // unlike the global events in globalEventsAreWrappedOnce().
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(*candidates[0].candidate, QStringLiteral("c1"));
    }

    void globalEventsAreWrappedOnce()
    {
        testsupport::ScriptedPlugin p;
        QList<Json> heard;
        p->eventChannel().stream().listen(this, [&heard](const Json &e) { heard << e; });
        int changes = 0;
        // Fed by the same global events as the stream above, so one onDeviceChange must reach both
        // listeners.
        p->mediaDevices().ondevicechange = [&changes] { ++changes; };
        const QString global = QLatin1String(channels::kGlobal);
        testsupport::LogCapture log;
        p.half->event(global, Json{{"event", "onDeviceChange"}});
        // The event name is a number, so this one is logged and dropped while the events before
        // and after it pass.
        p.half->event(global, Json{{"event", 7}});
        p.half->event(global, Json{{"event", "onLogData"}, {"data", "x"}});
        QCOMPARE(changes, 0); // delivered after the current task
        testsupport::drain();
        // Three events were sent and the unreadable one is missing.
        QCOMPARE(heard.size(), 2);
        // The wrapper has the event's name as its only key and the whole original map, "event"
        // included, as its value. Wrapping twice would nest that name once more.
        QCOMPARE(json::dump(heard[0]), QByteArray(R"({"onDeviceChange":{"event":"onDeviceChange"}})"));
        // Only onDeviceChange counts as a device change; onLogData went to the stream alone.
        QCOMPARE(changes, 1);
        QVERIFY(log.contains(QStringLiteral("[media] event dropped on media/events:")));
    }

    void cameraControlsFailAtOnce_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zoom") << 0 << "setZoom only support for mobile devices!";
        QTest::newRow("focus") << 1 << "setFocusPoint only support for mobile devices!";
        QTest::newRow("exposure") << 2 << "setExposurePoint only support for mobile devices!";
    }
    void cameraControlsFailAtOnce()
    {
        QFETCH(int, which);
        QFETCH(QString, expected);
        testsupport::ScriptedPlugin p;
        // These calls are static and take no plug-in. The focus row passes a point and the
        // exposure row passes none, and both fail the same way.
        const QString got = which == 0   ? failureOf(CameraUtils::setZoom(2))
                            : which == 1 ? failureOf(CameraUtils::setFocusPoint(std::pair(0.5, 0.5)))
                                         : failureOf(CameraUtils::setExposurePoint(std::nullopt));
        QCOMPARE(got, expected);
        // Not even "initialize" was sent, so the failure comes before anything touches the
        // channel.
        QVERIFY(p.half->calls.empty());
    }
};

VEBRIN_TEST(TestMethodChannel)
#include "method_channel_test.moc"
