// The playout watch: the stall detector over polls of receiver counters, and the recoveries it
// calls for (reselect the output, else rejoin; 20 s apart, three a session, one reselection per
// 120 s) on ManualTimers and a set clock; the blocked-audio start.
#include "await.h"
#include "core/base/clock.h"
#include "core/voice/playout_watch.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using voice::PlayoutSamples;
using voice::PlayoutStallDetector;
using voice::PlayoutWatch;

namespace {

// Stands in for the call on the other side of the watch: the fields a test sets are its answers,
// and what the watch asks for lands in steps, events, notices and blocked in call order. The tests
// grow the receiver counters by hand, fire the poll timer or call a recovery directly, then
// compare those records. None of the coroutines here suspends, so a poll or recovery has run
// through the host by the time the test looks at the lists.
class FakePlayoutHost final : public voice::PlayoutHost
{
public:
    quint64 roomId = 1;
    bool isDeafened = false;
    QString output;
    bool followsDefault = true;
    bool outputListed = true;
    PlayoutSamples samples;
    QStringList steps; // "rejoin", "select:<id>"
    QList<Json> events;
    QStringList notices;
    bool playable = false;
    bool startFails = false;
    QList<bool> blocked;

    quint64 room() const override { return roomId; }
    bool connected() const override { return true; }
    bool deafened() const override { return isDeafened; }
    bool leaving() const override { return false; }
    bool hasTarget() const override { return true; }
    // Hands out a copy, so counters the test grows afterwards cannot alter a snapshot the watch
    // already holds as history.
    QCoro::Task<PlayoutSamples> collectSamples() override { co_return PlayoutSamples(samples); }
    QString outputDeviceId() const override { return output; }
    bool outputFollowsDefault() const override { return followsDefault; }
    QCoro::Task<bool> audioOutputPresent(QString) override { co_return outputListed; }
    QCoro::Task<> selectAudioOutput(QString id) override
    {
        steps.push_back("select:" + id);
        co_return;
    }
    QCoro::Task<> startAutoRejoin() override
    {
        steps.push_back("rejoin");
        co_return;
    }
    void capture(const QString &event, const Json &properties) override
    {
        // A failed comparison returns from this method alone, so a wrongly named event is missing
        // from events as well as reported.
        QCOMPARE(event, QStringLiteral("voice_playout_stalled"));
        events.push_back(properties);
    }
    void showNotice(const QString &key) override { notices.push_back(key); }
    bool canPlaybackAudio() const override { return playable; }
    QCoro::Task<> startAudio() override
    {
        // The throw comes before playable is set, so a refused start leaves the host unable to
        // play, and the exception reaches whoever awaits the task.
        if (startFails)
            throw std::runtime_error("no audio");
        playable = true;
        co_return;
    }
    // Keeps every report, repeats included, so a test can check both how many came and which was
    // last.
    void setAudioPlaybackBlocked(bool on) override { blocked.push_back(on); }
};

// "50/0,10/5": one poll's growth per track (packets/samples), tracks a, b, ...
PlayoutSamples grow(PlayoutSamples last, const QString &poll)
{
    // The counters arrive by value and are returned grown: the caller's set stays as it was until
    // it assigns the result.
    const QStringList tracks = poll.split(',');
    for (int i = 0; i < tracks.size(); ++i) {
        const QStringList parts = tracks[i].split('/');
        // Indexing creates a track the first time it is named. Growth is added to running totals,
        // so "-60/0" makes a counter go backwards.
        auto &s = last[QString(QChar('a' + i))];
        s.packetsReceived += parts[0].toLongLong();
        s.totalSamplesReceived += parts[1].toLongLong();
    }
    return last;
}

// The watch is built from the members above it, so it is declared last: constructed after them and
// destroyed before them. The clock's lambda captures this, so a Watch has to stay where it was
// built; a copy's clock would read the first one's time.
struct Watch
{
    testsupport::ManualTimers timers;
    qint64 now = 1'000'000;
    Clock clock{[this] { return now; }};
    FakePlayoutHost host;
    PlayoutWatch watch{host, timers, clock};

    void recoverAt(qint64 secondsFromStart)
    {
        // Seconds count from the start of the test, not from the previous call: 25 sets the clock
        // to 1'025'000 ms.
        now = 1'000'000 + secondsFromStart * 1000;
        testsupport::await(watch.recoverPlayout(host.roomId, 2));
    }
};

} // namespace

// Works from the inside out: the two detectors alone on written-out polls, then the watch driven
// by its poll timer, then recoverPlayout called directly at chosen times so that its limits show
// without any polling.
class TestPlayoutWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theDetectorCallsForARecoveryOnlyOnRealSilence_data()
    {
        QTest::addColumn<QString>("polls");   // the first poll only starts the history
        QTest::addColumn<QString>("answers"); // one letter per poll, T for a recovery
        // The second poll is the first silent one and the third makes two in a row, which calls
        // for a recovery. The fourth answers T again: the detector does not hold back after a
        // call, the spacing is the watch's business.
        QTest::newRow("50 packets, no samples, twice") << "0/0;50/0;50/0;50/0"
                                                       << "FFTT";
        // Nine packets in a poll are too few to count as audio that should have been heard,
        // however often it repeats.
        QTest::newRow("9 packets a poll") << "0/0;9/0;9/0;9/0"
                                          << "FFFF";
        // One track that yields samples shows that the output works, so a silent one beside it is
        // no stall.
        QTest::newRow("one track plays, one is silent") << "0/0,0/0;50/0,50/40;50/0,50/40;50/0,50/40"
                                                        << "FFFF";
        // Totals run 0, 50, -10, 40. The backward poll neither counts nor clears: the silent poll
        // before it and the one after it still add up to two.
        QTest::newRow("a counter that goes back is skipped") << "0/0;50/0;-60/0;50/0"
                                                             << "FFFT";
        // The 10 samples in the third poll clear the one silent poll before it, so two more are
        // needed and the T moves to the fifth.
        QTest::newRow("playing again starts the count anew") << "0/0;50/0;50/10;50/0;50/0"
                                                             << "FFFFT";
    }
    void theDetectorCallsForARecoveryOnlyOnRealSilence()
    {
        QFETCH(QString, polls);
        QFETCH(QString, answers);
        PlayoutStallDetector detector;
        PlayoutSamples counters;
        QString got;
        for (const QString &poll : polls.split(';')) {
            // The detector is given totals, as a receiver reports them, and has to work out the
            // growth itself.
            counters = grow(counters, poll);
            got += detector.next(counters) ? 'T' : 'F';
        }
        QCOMPARE(got, answers);
    }

    void silenceIsRecoveredAboutFourSecondsInByPolling()
    {
        Watch w;
        // Starts from totals above zero, so the first poll must be taken as a baseline and not as
        // growth.
        w.host.samples = grow({}, "100/100");
        w.watch.start();
        QVERIFY(w.timers.fire(PlayoutWatch::kPollInterval)); // history
        w.host.samples = grow(w.host.samples, "50/0");
        QVERIFY(w.timers.fire(PlayoutWatch::kPollInterval));
        QVERIFY(w.host.steps.isEmpty());
        w.host.samples = grow(w.host.samples, "50/0");
        QVERIFY(w.timers.fire(PlayoutWatch::kPollInterval));
        // The host follows the default output here, so there is no chosen device to select again
        // and the first step is a rejoin.
        QCOMPARE(w.host.steps, QStringList{"rejoin"});
        QCOMPARE(w.host.notices, QStringList{"voice_playout_restarted"});
        // The parentheses around the Json keep the commas in its braces from splitting the macro's
        // arguments.
        QVERIFY(
            w.host.events.front() ==
            (Json{{"step", "rejoin"}, {"cause", "not_playing"}, {"tracks", 1}, {"attempt", 1}, {"output", "default"}}));
        w.watch.stop();
        QCOMPARE(w.timers.activeCount(PlayoutWatch::kPollInterval), 0);
    }

    // A track that had packets and then gets none while its member is marked speaking: a stall
    // once the quiet lasted 5 s; a member who stops speaking, a track that never had packets, or
    // packets that come again, none.
    void packetsThatStopWhileSpeakingAreAStall_data()
    {
        QTest::addColumn<QString>("polls"); // "<ms>:<new packets>:<speaking 1/0>", the first the history
        QTest::addColumn<QString>("answers");
        // The quiet is measured from the first poll without packets, not from the last one with
        // them: 6900 - 2000 = 4900 ms is too short, though the packets came at 0. The next row
        // reaches 7100 - 2000 = 5100 ms.
        QTest::newRow("quiet 4.9 s") << "0:100:1;2000:0:1;6900:0:1"
                                     << "FFF";
        QTest::newRow("quiet 5.1 s") << "0:100:1;2000:0:1;7100:0:1"
                                     << "FFT";
        QTest::newRow("quiet, but not speaking") << "0:100:0;2000:0:0;8000:0:0"
                                                 << "FFF";
        // The poll at 4000 without speech clears the quiet begun at 2000. It begins again at 6000
        // and has lasted 4000 ms at the end; without the clearing it would be 8000 ms and a stall.
        QTest::newRow("stopped speaking midway") << "0:100:1;2000:0:1;4000:0:0;6000:0:1;10000:0:1"
                                                 << "FFFFF";
        QTest::newRow("never had packets") << "0:0:1;2000:0:1;8000:0:1"
                                           << "FFF";
        // The packets at 4000 end the first quiet; the next begins at 6000 and reaches 5100 ms at
        // 11100.
        QTest::newRow("packets again") << "0:100:1;2000:0:1;4000:50:1;6000:0:1;11100:0:1"
                                       << "FFFFT";
    }
    void packetsThatStopWhileSpeakingAreAStall()
    {
        QFETCH(QString, polls);
        QFETCH(QString, answers);
        voice::PacketGapDetector detector;
        PlayoutSamples counters;
        QString got;
        for (const QString &poll : polls.split(';')) {
            const QStringList parts = poll.split(':');
            voice::PlayoutSample &s = counters[QStringLiteral("a")];
            s.packetsReceived += parts[1].toLongLong();
            // Samples grow along with the packets, so the gap in packets is the one thing wrong
            // with the track.
            s.totalSamplesReceived += parts[1].toLongLong() * 960;
            // Speaking is the state at this poll and is overwritten, while the two counters add
            // up.
            s.speaking = parts[2] == u"1";
            got += detector.next(counters, parts[0].toLongLong()) ? 'T' : 'F';
        }
        QCOMPARE(got, answers);
    }

    // On the watch: packets that stopped under a speaking member rejoin at once, even with a
    // chosen output that is plugged in (the output is not the cause).
    void packetsThatStopRejoinWithoutReselecting()
    {
        Watch w;
        w.host.output = QStringLiteral("headset");
        w.host.followsDefault = false;
        w.host.samples = grow({}, "100/100");
        w.host.samples[QStringLiteral("a")].speaking = true;
        w.watch.start();
        // The clock has to move with each poll because the quiet is measured in time. The first
        // poll is the history, the quiet begins at the second and has lasted 6 s at the fifth, so
        // five polls suffice.
        for (int poll = 0; poll < 5 && w.host.steps.isEmpty(); ++poll) {
            w.now += 2000;
            QVERIFY(w.timers.fire(PlayoutWatch::kPollInterval));
        }
        QCOMPARE(w.host.steps, QStringList{"rejoin"});
        QCOMPARE(w.host.notices, QStringList{"voice_playout_restarted"});
        // The default makes an event without a cause compare as an empty string instead of
        // throwing.
        QCOMPARE(QString::fromStdString(w.host.events.front().value("cause", std::string())),
                 QStringLiteral("no_packets"));
    }

    void whileDeafenedSilenceIsNeverRecovered()
    {
        Watch w;
        w.host.isDeafened = true;
        w.watch.start();
        // Undeafened, the third of these polls would be the second silent one and bring a rejoin;
        // four go one past it. The timer must still fire, so polling goes on while deafened.
        for (int i = 0; i < 4; ++i) {
            w.host.samples = grow(w.host.samples, "50/0");
            QVERIFY(w.timers.fire(PlayoutWatch::kPollInterval));
        }
        QVERIFY(w.host.steps.isEmpty());
    }

    void recoveriesFollowTheirLimits_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QList<int>>("at"); // seconds of each stall
        QTest::addColumn<QStringList>("steps");

        // At 25 s the reselection at 0 is under 120 s old, so the step falls to a rejoin; at 150 s
        // it is old enough. The stall at 200 s finds all three recoveries used.
        QTest::newRow("chosen output: reselect, rejoin, reselect after 120 s, then nothing")
            << "headset" << true << QList<int>{0, 25, 150, 200}
            << QStringList{"select:headset", "rejoin", "select:headset"};
        QTest::newRow("default output: always rejoin")
            << "" << true << QList<int>{0, 25, 50} << QStringList{"rejoin", "rejoin", "rejoin"};
        QTest::newRow("chosen output gone: rejoin") << "headset" << false << QList<int>{0} << QStringList{"rejoin"};
        // The gap counts from the last recovery made, not from the last stall: 19 is refused, and
        // 21 passes because it is 21 s after 0.
        QTest::newRow("never less than 20 s apart")
            << "" << true << QList<int>{0, 19, 21} << QStringList{"rejoin", "rejoin"};
    }
    void recoveriesFollowTheirLimits()
    {
        QFETCH(QString, output);
        QFETCH(bool, listed);
        QFETCH(QList<int>, at);
        QFETCH(QStringList, steps);
        Watch w;
        w.host.output = output;
        w.host.followsDefault = output.isEmpty();
        w.host.outputListed = listed;
        for (const int second : at)
            w.recoverAt(second);
        QCOMPARE(w.host.steps, steps);
        // A stall that is refused by a limit sends no event either.
        QCOMPARE(w.host.events.size(), steps.size());
        QCOMPARE(QString::fromStdString(w.host.events.back().value("output", std::string())),
                 output.isEmpty() ? QStringLiteral("default") : QStringLiteral("chosen"));
        // Waiting alone would not help the rows that used all three recoveries; the reset is what
        // lets the one at 1000 s through.
        w.watch.resetRecoveries();
        w.recoverAt(1000);
        QCOMPARE(w.host.steps.size(), steps.size() + 1); // a fresh join counts anew
    }

    void blockedAudioIsStartedAndTheBannerFollows_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("started") << false << false;
        QTest::newRow("start refused") << true << true;
    }
    void blockedAudioIsStartedAndTheBannerFollows()
    {
        QFETCH(bool, fails);
        QFETCH(bool, blocked);
        Watch w;
        w.host.startFails = fails;
        // In the refused row the exception from startAudio has to end here as a blocked report and
        // not come out of the await.
        testsupport::await(w.watch.recoverAudioPlaybackAfterResume());
        QCOMPARE(w.host.blocked, QList<bool>{blocked});
        testsupport::await(w.watch.resumeAudioPlayback());
        // Looks at the last report alone, so the second call may report again or leave the first
        // answer standing.
        QCOMPARE(w.host.blocked.last(), blocked);
    }
};

VEBRIN_TEST(TestPlayoutWatch)
#include "playout_watch_test.moc"
