// The microphone loop test against a scripted media plug-in, and the audio device helpers.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/utils/media/audio_devices.h"
#include "core/utils/media/mic_test.h"
#include "log_capture.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace media;
using namespace mediaplugin;

namespace {

// A scripted stand-in for the plug-in's native half: records every call, answers from a script.
struct PluginLog
{
    // One list is shared through a shared_ptr by the plug-in and the tracks, streams and
    // connections it makes, so entries from different objects stand in the order they happened.
    // The tests on release order depend on that.
    QStringList calls;
    QString failOn; // the call that fails, e.g. "createAnswer"
};

// A track that remembers its enabled flag and writes each change and stop into the shared log. It
// plays nothing, so a test learns what was done to it from the log.
class FakeTrack final : public MediaStreamTrack
{
public:
    FakeTrack(QString id, QString kind, std::shared_ptr<PluginLog> log)
        : m_id(std::move(id)), m_kind(std::move(kind)), m_log(std::move(log))
    {}
    QString id() const override { return m_id; }
    QString kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        // A bool passed to arg() is printed as a number, so switching a track named heard on reads
        // "enable heard 1" and switching it off reads "enable heard 0".
        m_log->calls << QStringLiteral("enable %1 %2").arg(m_id).arg(enabled);
    }
    QCoro::Task<> stop() override
    {
        // A QCoro task starts running as soon as it is called, and this body never suspends, so
        // the entry is in the log before stop() returns to its caller.
        m_log->calls << QStringLiteral("stop %1").arg(m_id);
        co_return;
    }

private:
    QString m_id;
    QString m_kind;
    std::shared_ptr<PluginLog> m_log;
    bool m_enabled = true;
};

// A stream with fixed track lists. Disposing it does not touch its tracks, so a "stop mic" entry
// in the log has to come from the code under test and not from here.
class FakeStream final : public MediaStream
{
public:
    FakeStream(QString id, QList<std::shared_ptr<MediaStreamTrack>> audio,
               QList<std::shared_ptr<MediaStreamTrack>> video, std::shared_ptr<PluginLog> log)
        : m_id(std::move(id)), m_audio(std::move(audio)), m_video(std::move(video)), m_log(std::move(log))
    {}
    QString id() const override { return m_id; }
    QList<std::shared_ptr<MediaStreamTrack>> audioTracks() const override { return m_audio; }
    QList<std::shared_ptr<MediaStreamTrack>> videoTracks() const override { return m_video; }
    QCoro::Task<> dispose() override
    {
        m_log->calls << QStringLiteral("dispose %1").arg(m_id);
        co_return;
    }

private:
    QString m_id;
    QList<std::shared_ptr<MediaStreamTrack>> m_audio, m_video;
    std::shared_ptr<PluginLog> m_log;
};

// Ties a track to a connection's receiver list. The monitoring test uses it to offer tracks that
// differ from those in the remote stream.
class FakeReceiver final : public RtpReceiver
{
public:
    explicit FakeReceiver(std::shared_ptr<MediaStreamTrack> t) : m_track(std::move(t)) {}
    std::shared_ptr<MediaStreamTrack> track() const override { return m_track; }

private:
    std::shared_ptr<MediaStreamTrack> m_track;
};

// One end of the loop. The negotiation calls go through call(), which logs them and may throw,
// while getStats() and getReceivers() leave no entry, so polling does not disturb the compared
// call lists.
class FakeConnection final : public PeerConnection
{
public:
    FakeConnection(QString name, std::shared_ptr<PluginLog> log) : m_name(std::move(name)), m_log(std::move(log)) {}

    // Set by the test between timer ticks; the next getStats() hands out a copy of whatever is
    // here at that moment.
    QList<StatsReport> stats;
    bool statsFail = false;
    QList<std::shared_ptr<RtpReceiver>> receivers;

    QCoro::Task<std::shared_ptr<RtpSender>> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                     std::shared_ptr<MediaStream> stream) override
    {
        // The track id and the stream id both go into the entry, so "addTrack mic local" also
        // proves that the track was added together with the stream it was captured in.
        call(QStringLiteral("addTrack %1 %2").arg(track->id(), stream->id()));
        co_return std::make_shared<RtpSender>();
    }
    QCoro::Task<SessionDescription> createOffer() override
    {
        call(QStringLiteral("createOffer"));
        // The description text is a placeholder. The two description setters log the type alone,
        // which is enough to tell an offer from an answer.
        co_return SessionDescription{QStringLiteral("offer-sdp"), QStringLiteral("offer")};
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        call(QStringLiteral("createAnswer"));
        co_return SessionDescription{QStringLiteral("answer-sdp"), QStringLiteral("answer")};
    }
    QCoro::Task<> setLocalDescription(SessionDescription d) override
    {
        call(QStringLiteral("setLocalDescription ") + d.type);
        co_return;
    }
    QCoro::Task<> setRemoteDescription(SessionDescription d) override
    {
        call(QStringLiteral("setRemoteDescription ") + d.type);
        co_return;
    }
    QCoro::Task<> addCandidate(IceCandidate c) override
    {
        call(QStringLiteral("addCandidate ") + c.candidate);
        co_return;
    }
    QCoro::Task<QList<StatsReport>> getStats() override
    {
        // Thrown inside a coroutine, this is stored in the task and reaches the caller when it
        // awaits the result, as a failure of a real asynchronous call would.
        if (statsFail)
            throw std::runtime_error("stats unavailable");
        co_return QList<StatsReport>(stats);
    }
    QCoro::Task<QList<std::shared_ptr<RtpReceiver>>> getReceivers() override
    {
        co_return QList<std::shared_ptr<RtpReceiver>>(receivers);
    }
    QCoro::Task<> close() override
    {
        // Closing is logged first and then always fails, so every test that stops the loop also
        // checks that a failing close does not keep the later release steps from running.
        m_log->calls << m_name + QStringLiteral(": close");
        throw std::runtime_error("close errors are ignored");
        // Never reached, but a co_ keyword is what makes this function a coroutine. Without it the
        // exception would leave the call itself instead of being kept in the returned task.
        co_return;
    }

private:
    // Shared path of the negotiation calls. The entry is written before the throw, so a call that
    // is scripted to fail still shows in the log as attempted.
    void call(const QString &what)
    {
        m_log->calls << m_name + QStringLiteral(": ") + what;
        // The match is by prefix, since entries carry arguments: failOn "addTrack" hits "addTrack
        // mic local". Every string starts with the empty string, so without the isEmpty() test an
        // unset failOn would make all calls fail.
        if (what.startsWith(m_log->failOn) && !m_log->failOn.isEmpty())
            throw std::runtime_error(("Unable to RTCPeerConnection::" + m_log->failOn + ": scripted").toStdString());
    }

    QString m_name;
    std::shared_ptr<PluginLog> m_log;
};

// The entry point handed to the code under test. It builds the fake objects, gives them its own
// log, and keeps the connections so that a test can change their stats or raise their events
// later.
class FakePlugin final : public MediaPlugin
{
public:
    std::shared_ptr<PluginLog> log = std::make_shared<PluginLog>();
    // In order of creation: index 0 is the sender and index 1 the receiver. The tests index this
    // list directly, so they rely on both having been opened.
    QList<std::shared_ptr<FakeConnection>> connections;
    QList<Json> constraints;
    bool captureFails = false;

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(Json c) override
    {
        constraints << c;
        // A failed capture throws before anything is logged or created, so a test sees neither a
        // "getUserMedia" entry nor a track to release.
        if (captureFails)
            throw std::runtime_error("Unable to getUserMedia: no microphone");
        log->calls << QStringLiteral("getUserMedia");
        auto mic = std::make_shared<FakeTrack>(QStringLiteral("mic"), QStringLiteral("audio"), log);
        co_return std::make_shared<FakeStream>(QStringLiteral("local"), QList<std::shared_ptr<MediaStreamTrack>>{mic},
                                               QList<std::shared_ptr<MediaStreamTrack>>{}, log);
    }
    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(Json configuration) override
    {
        // Roles go by order of creation: the first connection is the sender, any later one the
        // receiver. This holds for one start per plug-in, which the fresh plug-in in init()
        // provides.
        const QString name = connections.isEmpty() ? QStringLiteral("sender") : QStringLiteral("receiver");
        // The whole configuration goes into the entry as JSON, so the expected call list also pins
        // down the exact settings of both connections.
        log->calls << QStringLiteral("createPeerConnection ") + QString::fromUtf8(json::dump(configuration));
        auto pc = std::make_shared<FakeConnection>(name, log);
        connections << pc;
        co_return pc;
    }
    QCoro::Task<> setVolume(std::shared_ptr<MediaStreamTrack> track, double volume) override
    {
        // arg() prints a double in its short form, so a volume of 0.5 reads "0.5" and 2.0 reads
        // "2".
        log->calls << QStringLiteral("setVolume %1 %2").arg(track->id()).arg(volume);
        // Failure is chosen by track id here and not through failOn, so that one track in a list
        // can fail while its neighbours succeed.
        if (track->id() == QLatin1String("fails"))
            throw std::runtime_error("Unable to setVolume: scripted");
        co_return;
    }
};

// Builds a report from its type and values, the two parts that the level tests vary; the remaining
// fields stay blank.
StatsReport report(const char *type, Json values)
{
    return StatsReport{QString(), QString::fromLatin1(type), 0, values};
}

// Lets work finish that was started but not awaited. A step run in one pass may queue another,
// hence several passes; processEvents() does not wait when nothing is pending, so this costs
// almost no time.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Drives the loop test through its free functions, startMicTest(), setMicMonitoring() and
// stopMicTest(), with hand-fired timers, and judges it by the call log and by the fields of the
// returned test object.
class TestMicTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so the log, the connection
    // list and the failure script start out empty each time.
    void init() { m_plugin = std::make_shared<FakePlugin>(); }

    // No device id and an empty one both ask for the default microphone with a plain true. A real
    // id is wrapped in an optional sourceId entry instead.
    void constraints()
    {
        QCOMPARE(json::dump(micTestConstraints(std::nullopt)), QByteArray(R"({"audio":true,"video":false})"));
        QCOMPARE(json::dump(micTestConstraints(QString())), QByteArray(R"({"audio":true,"video":false})"));
        QCOMPARE(json::dump(micTestConstraints(QStringLiteral("hw:1"))),
                 QByteArray(R"({"audio":{"optional":[{"sourceId":"hw:1"}]},"video":false})"));
    }

    void startConnectsAndNegotiates()
    {
        testsupport::ManualTimers timers;
        auto test = testsupport::await(startMicTest(m_plugin, timers, QStringLiteral("hw:1"), [](double) {}));
        QVERIFY(test->isRunning());
        const QString config =
            QStringLiteral(R"(createPeerConnection {"iceServers":[],"sdpSemantics":"unified-plan"})");
        // The full list fixes the order. Both connections exist before the track is added, the
        // track is added before the offer so that the offer can describe it, and each description
        // is set locally before the other end receives it.
        QCOMPARE(m_plugin->log->calls, (QStringList{
                                           "getUserMedia",
                                           config,
                                           config,
                                           "sender: addTrack mic local",
                                           "sender: createOffer",
                                           "sender: setLocalDescription offer",
                                           "receiver: setRemoteDescription offer",
                                           "receiver: createAnswer",
                                           "receiver: setLocalDescription answer",
                                           "sender: setRemoteDescription answer",
                                       }));
        // Starting sets up exactly one timer, the level poll, at 50 ms.
        QVERIFY(timers.started() == std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50)});

        // Candidates cross over; a received track's first stream becomes the remote stream.
        m_plugin->log->calls.clear();
        // The test raises the events itself by calling the handlers that startMicTest() installed.
        // A candidate found by one end must be added to the other, since an end cannot use its
        // own.
        m_plugin->connections[0]->onIceCandidate(IceCandidate{QStringLiteral("c-from-sender")});
        m_plugin->connections[1]->onIceCandidate(IceCandidate{QStringLiteral("c-from-receiver")});
        drainEvents();
        QCOMPARE(m_plugin->log->calls,
                 (QStringList{"receiver: addCandidate c-from-sender", "sender: addCandidate c-from-receiver"}));
        auto remote = std::make_shared<FakeStream>(QStringLiteral("remote"), QList<std::shared_ptr<MediaStreamTrack>>{},
                                                   QList<std::shared_ptr<MediaStreamTrack>>{}, m_plugin->log);
        // A track event without streams must leave remoteStream unset; the handler may not assume
        // that the list has a first element.
        m_plugin->connections[1]->onTrack(TrackEvent{nullptr, {}});
        QVERIFY(!test->remoteStream);
        m_plugin->connections[1]->onTrack(TrackEvent{nullptr, {remote}});
        QCOMPARE(test->remoteStream, std::shared_ptr<MediaStream>(remote));
        stopMicTest(*test);
    }

    // Each timer tick asks the receiver for its stats first and turns to the sender when the
    // receiver gives no level. The test moves one tick at a time and checks what reaches the
    // callback.
    void levelPoll()
    {
        testsupport::ManualTimers timers;
        QList<double> levels;
        auto test = testsupport::await(startMicTest(m_plugin, timers, std::nullopt, [&levels](double v) { levels << v; }));
        auto receiver = m_plugin->connections[1];
        auto sender = m_plugin->connections[0];

        // The first report has a level but the wrong type, the second the right type but no level,
        // so the third is used. Its 1.7 is clamped to 1.0.
        receiver->stats = {report("candidate-pair", {{"audioLevel", 0.2}}), report("inbound-rtp", {{"bytes", 1}}),
                           report("inbound-rtp", {{"audioLevel", 1.7}})};
        // Were the sender asked as well, this 0.3 would turn up in the list of levels.
        sender->stats = {report("media-source", {{"kind", "audio"}, {"audioLevel", 0.3}})};
        QVERIFY(timers.fireNext());
        drainEvents();
        QCOMPARE(levels, QList<double>{1.0}); // the receiver answered: the sender is not asked

        // With no receiver reports the sender decides. Its video source is skipped despite the
        // 0.9, and the audio source's -0.4 is clamped to 0.0.
        receiver->stats.clear();
        sender->stats = {report("media-source", {{"kind", "video"}, {"audioLevel", 0.9}}),
                         report("media-source", {{"kind", "audio"}, {"audioLevel", -0.4}})};
        QVERIFY(timers.fireNext());
        drainEvents();
        QCOMPARE(levels, (QList<double>{1.0, 0.0}));

        // Now neither end has a level. The callback must stay silent rather than report 0, so the
        // count remains at two.
        sender->stats.clear();
        QVERIFY(timers.fireNext());
        drainEvents();
        QCOMPARE(levels.size(), 2); // nothing found, nothing reported

        testsupport::LogCapture log;
        // A failing stats call is logged and swallowed inside the poll. The timer has to remain
        // active afterwards, or one bad reading would freeze the level display.
        receiver->statsFail = true;
        QVERIFY(timers.fireNext());
        drainEvents();
        QVERIFY(log.contains(QStringLiteral("[MicTest] Stats polling error: stats unavailable")));
        QCOMPARE(timers.activeCount(), 1); // the poll goes on

        stopMicTest(*test);
        QCOMPARE(timers.activeCount(), 0);
    }

    void stopReleasesEverything()
    {
        testsupport::ManualTimers timers;
        auto test = testsupport::await(startMicTest(m_plugin, timers, std::nullopt, [](double) {}));
        // Drops the entries of the start, so the comparison below covers the release steps alone.
        m_plugin->log->calls.clear();
        stopMicTest(*test);
        drainEvents();
        // The connections are closed before the microphone they carry is stopped, and the stream
        // is disposed last. Both closes throw in this fake, yet the remaining steps still follow.
        QCOMPARE(m_plugin->log->calls, (QStringList{"sender: close", "receiver: close", "stop mic", "dispose local"}));
        QVERIFY(!test->localStream && !test->sender && !test->receiver && !test->remoteStream && !test->pollTimer);

        m_plugin->log->calls.clear();
        // Stopping twice and switching monitoring on after a stop must both be harmless. The
        // released pointers are empty by then, so no call may reach the plug-in.
        stopMicTest(*test);
        setMicMonitoring(*test, true);
        drainEvents();
        QVERIFY(m_plugin->log->calls.isEmpty());
    }

    // Both rows fail after the microphone and the two connections have been opened, one at the
    // first negotiation call and one in the middle, so the same four release steps are due.
    void failedStartReleasesWhatItOpened_data()
    {
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QStringList>("released");
        QTest::newRow("answer") << "createAnswer"
                                << QStringList{"sender: close", "receiver: close", "stop mic", "dispose local"};
        QTest::newRow("adding the track")
            << "addTrack" << QStringList{"sender: close", "receiver: close", "stop mic", "dispose local"};
    }
    void failedStartReleasesWhatItOpened()
    {
        QFETCH(QString, failOn);
        QFETCH(QStringList, released);
        testsupport::ManualTimers timers;
        m_plugin->log->failOn = failOn;
        QString error;
        try {
            // The await rethrows what the task stored. The caller must see the original error, not
            // one from the clean-up, although both closes throw as well.
            testsupport::await(startMicTest(m_plugin, timers, std::nullopt, [](double) {}));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, QStringLiteral("Unable to RTCPeerConnection::%1: scripted").arg(failOn));
        drainEvents();
        // Only the end of the log is compared, because the calls before it differ by row. For
        // createAnswer there are 8 calls up to the failure and 4 releases, so mid(8) yields the
        // releases.
        QStringList tail = m_plugin->log->calls.mid(m_plugin->log->calls.size() - released.size());
        QCOMPARE(tail, released);
        // A failed start may not leave a poll timer behind, as the caller got no test object with
        // which to stop it.
        QCOMPARE(timers.activeCount(), 0);
    }

    // Capture comes first, so when it fails no connection has been made, and its message reaches
    // the caller unchanged.
    void failedCaptureOpensNothing()
    {
        testsupport::ManualTimers timers;
        m_plugin->captureFails = true;
        QString error;
        try {
            testsupport::await(startMicTest(m_plugin, timers, std::nullopt, [](double) {}));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, QStringLiteral("Unable to getUserMedia: no microphone"));
        QVERIFY(m_plugin->connections.isEmpty());
    }

    // Monitoring acts in two places: it enables or disables the audio tracks of the remote stream,
    // and it sets the volume of the audio tracks found through the receiving connection.
    void monitoring()
    {
        testsupport::ManualTimers timers;
        auto test = testsupport::await(startMicTest(m_plugin, timers, std::nullopt, [](double) {}));
        auto log = m_plugin->log;
        auto heard = std::make_shared<FakeTrack>(QStringLiteral("heard"), QStringLiteral("audio"), log);
        auto failing = std::make_shared<FakeTrack>(QStringLiteral("fails"), QStringLiteral("audio"), log);
        auto video = std::make_shared<FakeTrack>(QStringLiteral("cam"), QStringLiteral("video"), log);
        // Set directly instead of through a track event, which lets the test mix an audio and a
        // video track in the stream.
        test->remoteStream =
            std::make_shared<FakeStream>(QStringLiteral("remote"), QList<std::shared_ptr<MediaStreamTrack>>{heard},
                                         QList<std::shared_ptr<MediaStreamTrack>>{video}, log);
        // The failing track stands first, so a volume entry for "heard" proves that one failure
        // does not end the walk over the receivers. The video track between them must be passed
        // over.
        m_plugin->connections[1]->receivers = {std::make_shared<FakeReceiver>(failing),
                                               std::make_shared<FakeReceiver>(video),
                                               std::make_shared<FakeReceiver>(heard)};
        log->calls.clear();
        setMicMonitoring(*test, true);
        drainEvents();
        // The failing track is not in the remote stream, so it gets a volume call but no enable
        // call. "cam" appears in neither place because it is video.
        QCOMPARE(log->calls, (QStringList{"enable heard 1", "setVolume fails 1", "setVolume heard 1"}));
        log->calls.clear();
        setMicMonitoring(*test, false);
        drainEvents();
        QCOMPARE(log->calls, (QStringList{"enable heard 0", "setVolume fails 0", "setVolume heard 0"}));
        stopMicTest(*test);
    }

    // Three cases: a plug-in error is logged and swallowed, a video track never reaches the
    // plug-in, and a volume above 1 is passed on as it is, without clamping.
    void trackVolume()
    {
        auto log = m_plugin->log;
        testsupport::LogCapture capture;
        setTrackVolume(m_plugin, QStringLiteral("t1"),
                       std::make_shared<FakeTrack>(QStringLiteral("fails"), QStringLiteral("audio"), log), 0.5);
        setTrackVolume(m_plugin, QStringLiteral("t2"),
                       std::make_shared<FakeTrack>(QStringLiteral("cam"), QStringLiteral("video"), log), 0.5);
        setTrackVolume(m_plugin, QStringLiteral("t3"),
                       std::make_shared<FakeTrack>(QStringLiteral("ok"), QStringLiteral("audio"), log), 2.0);
        drainEvents();
        QCOMPARE(log->calls, (QStringList{"setVolume fails 0.5", "setVolume ok 2"}));
        // The log line names the caller's label "t1", not the track's own id "fails".
        QVERIFY(capture.contains(QStringLiteral("[Volume] setVolume(t1) ignored: Unable to setVolume: scripted")));
    }

    // With no plug-in present the start must throw something the caller can catch; the message is
    // left open here.
    void noPluginFailsQuietly()
    {
        testsupport::ManualTimers timers;
        bool failed = false;
        try {
            testsupport::await(startMicTest(missingPlugin(), timers, std::nullopt, [](double) {}));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
    }

private:
    std::shared_ptr<FakePlugin> m_plugin;
};

// Covers the stored history of chosen devices, the search for a replacement when a device
// disappears, and the cached id of the selected output.
class TestAudioDevices : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets its own directory and preferences file, so no stored history or setting
        // carries over to the next one.
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_shared<Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        // The cached output id lives outside the preferences object, so a new file alone would not
        // clear it and an earlier test's id would still be returned.
        resetAudioOutputCacheForTesting();
    }
    // One test installs a reader that captures a local counter by reference. Removing it after
    // each test keeps it from being called once that counter is gone.
    void cleanup() { setAudioOutputReader({}); }

    void noteKeepsRecentChoices()
    {
        const QString kind = QStringLiteral("audiooutput");
        // The first choice of a real device stores the default, an empty id, ahead of it, so that
        // a later fallback has something older to return to.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QStringLiteral("A")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"", "A"}));
        QCOMPARE(m_prefs->value(QStringLiteral("audio_device_history_audiooutput"))->dump(),
                 std::string(R"(["","A"])"));
        // Choosing the current device again changes nothing; an id appears once in the list.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QStringLiteral("A")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"", "A"}));
        // The five new ids would bring the list to seven. It holds six, so the oldest entry, the
        // default, drops out.
        for (const char *id : {"B", "C", "D", "E", "F"})
            testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QString::fromLatin1(id)));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"A", "B", "C", "D", "E", "F"}));
        // Choosing a known device again moves it to the newest place at the end instead of adding
        // it twice, so the length stays at six.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QStringLiteral("B")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"A", "C", "D", "E", "F", "B"}));
        // The input history is its own list; choosing the default first stores it once.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, QStringLiteral("audioinput"), QString()));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, QStringLiteral("audioinput")), QStringList{""});
    }

    void fallback_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QString>("expected"); // "-" for none
        // The walk starts at the missing device and goes towards older entries. A is the next
        // older one after B and is available, so it is chosen.
        QTest::newRow("previous device") << QStringList{"", "A", "B"} << "B" << QStringList{"A", "C"} << "A";
        // A is not available, so the walk goes on to the default entry and ends there. The answer
        // is then no id at all.
        QTest::newRow("walk reaches the default") << QStringList{"", "A", "B"} << "B" << QStringList{"C"} << "-";
        QTest::newRow("nothing present") << QStringList{"A", "B"} << "B" << QStringList{"C"} << "-";
        // The default was used more recently than A, so the walk ends at it and A is not offered
        // although it is available.
        QTest::newRow("default is newer") << QStringList{"A", "", "B"} << "B" << QStringList{"A"} << "-";
        QTest::newRow("empty history") << QStringList{} << "B" << QStringList{"A"} << "-";
    }
    void fallback()
    {
        QFETCH(QStringList, history);
        QFETCH(QString, missing);
        QFETCH(QStringList, available);
        QFETCH(QString, expected);
        // The list is written straight to the preferences, because note() puts the default in
        // front of a first device and could not produce a history such as A, B.
        Json stored = Json::array();
        for (const QString &id : history)
            stored.push_back(id);
        QVERIFY(m_prefs->setValue(AudioDeviceHistory::keyFor(QStringLiteral("audioinput")), stored));
        const auto answer =
            testsupport::await(AudioDeviceHistory::fallback(*m_prefs, QStringLiteral("audioinput"), missing, available));
        // A missing answer is turned into "-", which keeps it distinct from an empty id in the
        // comparison.
        QCOMPARE(answer.value_or(QStringLiteral("-")), expected);
    }

    // A stored value of the wrong type counts as an empty history: the fallback finds nothing, and
    // the next note() replaces the value with a proper list.
    void unreadableHistoryMeansDefault()
    {
        QVERIFY(
            m_prefs->setValue(AudioDeviceHistory::keyFor(QStringLiteral("audioinput")), "not a list"));
        QVERIFY(!testsupport::await(AudioDeviceHistory::fallback(*m_prefs, QStringLiteral("audioinput"), QString(), {"A"})));
        testsupport::await(AudioDeviceHistory::note(*m_prefs, QStringLiteral("audioinput"), QStringLiteral("A")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, QStringLiteral("audioinput")), (QStringList{"", "A"}));
    }

    void outputIdIsReadOnceAndCached()
    {
        int reads = 0;
        // The co_return after the throw makes this lambda a coroutine, so the error is kept in the
        // task and surfaces when selectedAudioOutputId() awaits it.
        setAudioOutputReader([&reads]() -> QCoro::Task<std::optional<QString>> {
            ++reads;
            throw std::runtime_error("settings unavailable");
            co_return std::nullopt;
        });
        // A failed read counts as no selected device, and that result is cached too. The second
        // call therefore gives the same answer without another read, and the counter stays at one.
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QString());
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QString());
        QCOMPARE(reads, 1);
        // Setting the id replaces the cached one directly; the reader is not asked again.
        setCachedAudioOutputId(QStringLiteral("speakers"));
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QStringLiteral("speakers"));
        QCOMPARE(reads, 1);
    }

    // With no reader installed the id comes from the stored device setting. The cache was reset in
    // init(), so this call really reads it.
    void outputIdFromTheDeviceSetting()
    {
        QVERIFY(m_prefs->setValue(QStringLiteral("setting.voice_output_device_id"), "headset"));
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QStringLiteral("headset"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<Preferences> m_prefs;
};

VEBRIN_TEST(TestMicTest)
VEBRIN_TEST(TestAudioDevices)
#include "mic_test_test.moc"
