// The level taps on a fake channel, ManualTimers and a set clock: starts (refused and retried, a
// republished track, a late start stopped), the 33 ms reads (one at a time, none without a started
// tap), staleness at 600 ms, what a read entry must look like to be taken; and the loudness and
// pitch of known blocks.
#include <cmath>
#include <vector>

#include "core/base/clock.h"
#include "core/media/plugin/voice_levels.h"
#include "core/voice_view/level_taps.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using media::VoiceLevelsChannel;
using voice_levels::ChannelVoiceLevelTaps;
using voice_levels::TapTrack;

namespace {

// Keeps every call with its reply function; the test answers them.
class FakeLevelsChannel final : public VoiceLevelsChannel
{
public:
    // `done` doubles as the mark of an unanswered call: answer() empties it, so pending() stops
    // counting the call while log() still lists it.
    struct Call
    {
        QString method;
        Json arguments;
        Done done;
    };
    // Records and returns without replying. A test thus decides when a reply arrives, which lets
    // it answer a start whose tap is already gone or leave a read open across several ticks.
    void call(const QString &method, Json arguments, Done done) override
    {
        calls.push_back({method, std::move(arguments), std::move(done)});
    }
    // "method:trackId" of every call so far ("read:a,b" for reads).
    QStringList log() const
    {
        QStringList out;
        for (const Call &c : calls) {
            // Any method other than "read" is taken to carry a string "trackId"; a call with other
            // arguments needs its own branch here.
            QString what = c.method + u':';
            if (c.method == u"read") {
                QStringList ids;
                for (const auto &id : c.arguments["trackIds"])
                    ids << QString::fromStdString(id.get<std::string>());
                what += ids.join(u',');
            } else {
                what += QString::fromStdString(c.arguments["trackId"].get<std::string>());
            }
            out << what;
        }
        return out;
    }
    // Answers the oldest unanswered call of `method`.
    bool answer(const QString &method, Reply reply)
    {
        for (Call &c : calls)
            if (c.method == method && c.done) {
                // The reply function is moved out and its slot emptied before it runs. The taps
                // may send another call from inside the reply; that appends to `calls` and can
                // move its elements, so `c` must not be touched once done() has been entered.
                auto done = std::move(c.done);
                c.done = nullptr;
                done(std::move(reply));
                return true;
            }
        return false;
    }
    int pending(const QString &method) const
    {
        int n = 0;
        // && binds tighter than ?:, so this adds 1 for a call that has the method and still holds
        // its reply function.
        for (const Call &c : calls)
            n += c.method == method && c.done ? 1 : 0;
        return n;
    }
    // Grows for the life of the rig and is never trimmed, so log positions and sizes count from
    // the first call; the tests rely on that when they skip the first four entries or compare
    // sizes.
    std::vector<Call> calls;
};

// Sample i is the sine at time i / rate. At 200 Hz and 48000 a period is 240 samples, so a block
// of 2048 holds about 8.5 periods. The amplitude is the peak, not the RMS: 0.2 gives 0.2 / sqrt(2)
// = 0.141, about -17 dB, which is loud enough for the full level in the loudness table.
std::vector<float> tapTone(double hz, double rate, std::size_t count, double amplitude)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

// One track's value in a read reply: counter, rate, samples, in that order. readEntries()
// overwrites these by position, so the order here and the indexes there belong together.
Json tapEntry(qint64 counter, double rate, const std::vector<float> &samples)
{
    return Json::array({counter, rate, media::float32List(samples.data(), samples.size())});
}

// A call that went through, whatever its value; the tests write a failed one as {nullptr, true}. A
// null value with false is thus an answer without content, not an error.
VoiceLevelsChannel::Reply tapReply(Json value)
{
    return {std::move(value), false};
}

// Members are built in the order they are declared and destroyed in reverse. The taps are made
// from the channel, the timers and the clock, so they must stay last.
struct TapsRig
{
    testsupport::ManualTimers timers;
    qint64 now = 1'000'000;
    // Reads `now` through `this` on each call, so a test moves time by assigning to `now`. Firing
    // a timer does not advance it. The rig must stay where it was built, since the lambda holds
    // its address.
    Clock clock{[this] { return now; }};
    FakeLevelsChannel channel;
    ChannelVoiceLevelTaps taps{channel, timers, clock};

    // Syncs one member "a" on track "ta" and accepts its start.
    void startOne()
    {
        taps.sync({{QStringLiteral("a"), QStringLiteral("ta")}});
        // The tap counts as started once this reply arrives; without it the ticks would send no
        // read and readWith() would fail.
        channel.answer(QStringLiteral("start"), tapReply(true));
    }
    // One tick sends the read and the reply is delivered at once. It needs a started tap and no
    // read still open. QVERIFY returns from this helper alone, so after a failure the calling test
    // is marked failed but runs on.
    void readWith(Json reply)
    {
        QVERIFY(timers.fire(33ms));
        QVERIFY(channel.answer(QStringLiteral("read"), tapReply(std::move(reply))));
    }
};

} // namespace

class TestLevelTaps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startReplies_data()
    {
        QTest::addColumn<int>("reply"); // 0 true, 1 false, 2 null, 3 failure
        QTest::addColumn<bool>("started");
        QTest::newRow("true starts") << 0 << true;
        QTest::newRow("false fails") << 1 << false;
        QTest::newRow("no value fails") << 2 << false;
        QTest::newRow("an error fails") << 3 << false;
    }
    void startReplies()
    {
        QFETCH(int, reply);
        QFETCH(bool, started);
        TapsRig rig;
        const QList<TapTrack> tracks{{QStringLiteral("a"), QStringLiteral("ta")}};
        rig.taps.sync(tracks);
        // Indexed by the "reply" column, so the order must match the numbers noted there. The last
        // two differ: an answered call with no value, and a call that failed. Both must leave the
        // tap failed.
        const VoiceLevelsChannel::Reply replies[] = {tapReply(true), tapReply(false), tapReply(nullptr), {nullptr, true}};
        rig.channel.answer(QStringLiteral("start"), replies[reply]);
        QCOMPARE(rig.taps.started(QStringLiteral("a")), started);
        QCOMPARE(rig.taps.failed(QStringLiteral("a")), !started);
        // The next sync starts a failed tap again, and leaves a started one alone.
        rig.taps.sync(tracks);
        const QStringList expected = started ? QStringList{"start:ta"} : QStringList{"start:ta", "start:ta"};
        QCOMPARE(rig.channel.log(), expected);
        // For the failed cases the second start is still unanswered here: sending the retry is
        // what clears the failure, not its reply.
        QVERIFY(!rig.taps.failed(QStringLiteral("a")));
    }

    void syncFollowsTheTracks()
    {
        TapsRig rig;
        rig.startOne();
        // A republished microphone: the old track stopped and the new one started in one sync.
        rig.taps.sync({{QStringLiteral("a"), QStringLiteral("ta2")}, {QStringLiteral("b"), QStringLiteral("tb")}});
        // The whole order is pinned: the stop of the old track goes out before the start of its
        // replacement.
        QCOMPARE(rig.channel.log(), (QStringList{"start:ta", "stop:ta", "start:ta2", "start:tb"}));
        QVERIFY(rig.taps.readTimerRunning());
        // An unstarted tap that leaves sends no stop; the last one leaving ends the timer.
        rig.channel.answer(QStringLiteral("start"), tapReply(true));
        rig.taps.sync({});
        // Two starts were open and the older one, for ta2, was answered. So ta2 gets a stop, while
        // tb, still unstarted, leaves without one. mid(4) skips the four calls checked above.
        QCOMPARE(rig.channel.log().mid(4), QStringList{"stop:ta2"});
        QCOMPARE(rig.taps.tapCount(), 0);
        QVERIFY(!rig.taps.readTimerRunning());
        QCOMPARE(rig.timers.activeCount(33ms), 0);
        // The timer has to come back after an empty sync, and as a single one.
        rig.taps.sync({{QStringLiteral("c"), QStringLiteral("tc")}});
        QCOMPARE(rig.timers.activeCount(33ms), 1);
    }

    void lateStartIsStopped_data()
    {
        QTest::addColumn<int>("what"); // 0 replaced, 1 removed, 2 disposed
        QTest::newRow("replaced") << 0;
        QTest::newRow("removed") << 1;
        QTest::newRow("disposed") << 2;
    }
    // The reply says a track is now tapped although the tap that asked for it is gone. Unless the
    // taps send a stop at that moment, the channel would go on tapping a track that no one reads.
    void lateStartIsStopped()
    {
        QFETCH(int, what);
        TapsRig rig;
        rig.taps.sync({{QStringLiteral("a"), QStringLiteral("ta")}});
        if (what == 0)
            rig.taps.sync({{QStringLiteral("a"), QStringLiteral("ta2")}});
        else if (what == 1)
            rig.taps.sync({});
        else
            rig.taps.dispose();
        // In the replaced case the starts of ta and ta2 are both open. answer() takes the oldest,
        // so this is the reply for the track that was replaced.
        rig.channel.answer(QStringLiteral("start"), tapReply(true));
        QVERIFY(rig.channel.log().contains(QStringLiteral("stop:ta")));
        // After dispose nothing more goes out.
        if (what == 2) {
            // Counted after the late stop has gone out, so the comparison sees just what the sync
            // below would add.
            const int calls = int(rig.channel.calls.size());
            rig.taps.sync({{QStringLiteral("a"), QStringLiteral("ta")}});
            QCOMPARE(int(rig.channel.calls.size()), calls);
        }
    }

    void oneReadInFlight()
    {
        TapsRig rig;
        rig.taps.sync({{QStringLiteral("a"), QStringLiteral("ta")}, {QStringLiteral("b"), QStringLiteral("tb")}});
        // No tap started: ticks send nothing.
        QVERIFY(rig.timers.fire(33ms));
        QCOMPARE(rig.channel.pending(QStringLiteral("read")), 0);
        // Answers the start of ta alone. The next read must therefore name ta and leave out tb,
        // although both are synced.
        rig.channel.answer(QStringLiteral("start"), tapReply(true));
        QVERIFY(rig.timers.fire(33ms));
        QCOMPARE(rig.channel.log().last(), QStringLiteral("read:ta"));
        QCOMPARE(rig.channel.calls.back().arguments["samples"], Json(2048));
        QVERIFY(rig.taps.reading());
        QVERIFY(rig.timers.fire(33ms));
        // The tick came while the first read was open. A second read would make this 2.
        QCOMPARE(rig.channel.pending(QStringLiteral("read")), 1);
        // A failed read clears the flag; the next tick reads again.
        rig.channel.answer(QStringLiteral("read"), {nullptr, true});
        QVERIFY(!rig.taps.reading());
        QVERIFY(rig.timers.fire(33ms));
        // The failed read no longer counts as pending, so this 1 is a new read.
        QCOMPARE(rig.channel.pending(QStringLiteral("read")), 1);
    }

    void staleAfter600ms_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("live");
        QTest::newRow("599 ms") << qint64(599) << true;
        QTest::newRow("600 ms still counts") << qint64(600) << true;
        QTest::newRow("601 ms stale") << qint64(601) << false;
    }
    // The first read sets the time of the last new audio, then the clock moves and the same
    // counter 5 comes again. If a repeated counter renewed that time, the 601 ms row would still
    // have a level. The limit itself is included: 600 is live, 601 is not.
    void staleAfter600ms()
    {
        QFETCH(qint64, later);
        QFETCH(bool, live);
        TapsRig rig;
        rig.startOne();
        const auto block = tapTone(200, 48000, 2048, 0.2);
        rig.readWith(Json{{"ta", tapEntry(5, 48000, block)}});
        rig.now += later;
        // The same counter again is no new audio.
        rig.readWith(Json{{"ta", tapEntry(5, 48000, block)}});
        QCOMPARE(rig.taps.levelOf(QStringLiteral("a"), 0.016).has_value(), live);
    }

    // The limits are tested from both sides where that matters: rate 384000 is taken and 384001 is
    // not, and 2049 samples is one more than a read asks for.
    void readEntries_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("taken");
        QTest::newRow("well formed") << "ok" << true;
        QTest::newRow("absent") << "absent" << false;
        QTest::newRow("two items") << "short" << false;
        QTest::newRow("samples as numbers") << "list" << false;
        QTest::newRow("rate 0") << "rate0" << false;
        QTest::newRow("rate negative") << "rateneg" << false;
        QTest::newRow("rate infinite") << "rateinf" << false;
        QTest::newRow("rate 384001") << "ratehigh" << false;
        QTest::newRow("rate 384000") << "ratemax" << true;
        QTest::newRow("rate as text") << "ratetext" << false;
        QTest::newRow("2049 samples") << "long" << false;
        QTest::newRow("counter as text ends the read") << "countertext" << false;
    }
    void readEntries()
    {
        QFETCH(QString, shape);
        QFETCH(bool, taken);
        TapsRig rig;
        rig.startOne();
        const auto block = tapTone(200, 48000, 2048, 0.2);
        const Json samples = media::float32List(block.data(), block.size());
        // Starts from an entry that is taken, and each shape spoils one thing in it, so a refusal
        // can be put down to that one change.
        Json e = tapEntry(7, 48000, block);
        if (shape == u"absent")
            e = nullptr;
        else if (shape == u"short")
            e = Json::array({7, 48000});
        else if (shape == u"list")
            e = Json::array({7, 48000, Json::array({0.1, 0.2})});
        else if (shape == u"rate0")
            e[1] = 0;
        else if (shape == u"rateneg")
            e[1] = -48000;
        else if (shape == u"rateinf")
            e[1] = std::numeric_limits<double>::infinity();
        else if (shape == u"ratehigh")
            e[1] = 384001;
        else if (shape == u"ratemax")
            e[1] = 384000;
        else if (shape == u"ratetext")
            e[1] = "48000";
        else if (shape == u"long") {
            const std::vector<float> more(2049, 0.2f);
            e[2] = media::float32List(more.data(), more.size());
        } else if (shape == u"countertext")
            e[0] = "7";
        // The null entry stands for a track the reply does not mention, so it is sent as an empty
        // object rather than as "ta" with a null value.
        rig.readWith(e.is_null() ? Json::object() : Json{{"ta", e}});
        // Even a malformed reply must end the read. Since one read runs at a time, a flag left set
        // here would stop all later ones.
        QVERIFY(!rig.taps.reading());
        QCOMPARE(rig.taps.levelOf(QStringLiteral("a"), 0.016).has_value(), taken);
    }

    // The bad entry differs from the first in both counter and sound, so each can be checked
    // alone: the clock shows whether the counter was taken, the level whether the silence was.
    void aRejectedEntryKeepsTheTap()
    {
        TapsRig rig;
        rig.startOne();
        const auto loud = tapTone(200, 48000, 2048, 0.2);
        rig.readWith(Json{{"ta", tapEntry(1, 48000, loud)}});
        const double before = *rig.taps.levelOf(QStringLiteral("a"), 0.016);
        // A bad rate with silence and a new counter: nothing of it is taken.
        rig.now += 500;
        const std::vector<float> silence(2048, 0.0f);
        rig.readWith(Json{{"ta", tapEntry(2, 0, silence)}});
        rig.now += 200; // 700 ms after the last counter the tap took
        // Had counter 2 been taken, the last new audio would be 200 ms old and there would be a
        // level. No value means the age still runs from counter 1.
        QVERIFY(!rig.taps.levelOf(QStringLiteral("a"), 0.016));
        // Back at 500 ms the old level returns. Staleness is judged against the clock on each
        // call, and finding a tap stale does not discard its samples.
        rig.now -= 200;
        QCOMPARE(*rig.taps.levelOf(QStringLiteral("a"), 0.016), before);
    }

    // The rows lie on a straight line from -56 dB (0) to -18 dB (1), held at both ends: -37 dB
    // gives (-37 + 56) / 38 = 0.5, while -10 and -70 stay at 1 and 0.
    void loudness_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<double>("level");
        QTest::newRow("-18 dB") << -18.0 << 1.0;
        QTest::newRow("-10 dB") << -10.0 << 1.0;
        QTest::newRow("-37 dB") << -37.0 << 0.5;
        QTest::newRow("-56 dB") << -56.0 << 0.0;
        QTest::newRow("-70 dB") << -70.0 << 0.0;
    }
    void loudness()
    {
        QFETCH(double, db);
        QFETCH(double, level);
        TapsRig rig;
        rig.startOne();
        // A constant block: its RMS is its value.
        const std::vector<float> block(2048, float(std::pow(10.0, db / 20)));
        rig.readWith(Json{{"ta", tapEntry(1, 48000, block)}});
        // The decibels go through pow() and a float on the way in, for example -37 dB as about
        // 0.0141, so the level is compared with a tolerance rather than exactly.
        QVERIFY(std::abs(*rig.taps.levelOf(QStringLiteral("a"), 0.016) - level) < 1e-3);
    }

    // From 100 to 200 Hz, one octave, the pitch rises by 0.569 - 0.139 = 0.43. The last two rows
    // are tones that can be heard but lie outside the accepted range, so they have a level and no
    // pitch.
    void pitchOfTones_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pitch"); // -1: none
        QTest::newRow("200 Hz") << 200.0 << 0.569;
        QTest::newRow("100 Hz") << 100.0 << 0.139;
        QTest::newRow("60 Hz, below the voice") << 60.0 << -1.0;
        QTest::newRow("700 Hz, rejected as too high") << 700.0 << -1.0;
    }
    void pitchOfTones()
    {
        QFETCH(double, hz);
        QFETCH(double, pitch);
        TapsRig rig;
        rig.startOne();
        rig.readWith(Json{{"ta", tapEntry(1, 48000, tapTone(hz, 48000, 2048, 0.2))}});
        // The first audible reading estimates at once.
        QVERIFY(*rig.taps.levelOf(QStringLiteral("a"), 0.016) > 0);
        // Asked after levelOf() has taken an audible reading; silenceClearsThePitch() keeps the
        // same order.
        const auto got = rig.taps.pitchOf(QStringLiteral("a"));
        if (pitch < 0) {
            QVERIFY(!got);
        } else {
            QVERIFY(got);
            QVERIFY2(std::abs(*got - pitch) < 0.005, qPrintable(QString::number(*got)));
        }
    }

    void silenceClearsThePitch()
    {
        TapsRig rig;
        rig.startOne();
        rig.readWith(Json{{"ta", tapEntry(1, 48000, tapTone(200, 48000, 2048, 0.2))}});
        QVERIFY(*rig.taps.levelOf(QStringLiteral("a"), 0.016) > 0);
        QVERIFY(rig.taps.pitchOf(QStringLiteral("a")));
        // The counter moves on to 2 so that the silence counts as new audio; with counter 1 again
        // the tap would keep the tone.
        rig.readWith(Json{{"ta", tapEntry(2, 48000, std::vector<float>(2048, 0.0f))}});
        // A level of 0.0, not a missing one: the tap is live and quiet. The pitch, in contrast,
        // has to disappear.
        QCOMPARE(*rig.taps.levelOf(QStringLiteral("a"), 0.016), 0.0);
        QVERIFY(!rig.taps.pitchOf(QStringLiteral("a")));
    }

    void probeReadReply()
    {
        const auto block = tapTone(200, 48000, 2048, 0.2);
        // The result is the number of usable entries, two here, and a reply that is not an object
        // keyed by track gives 0. The call is qualified because this slot has the same name and
        // would be found first.
        QCOMPARE(voice_levels::probeReadReply(Json{{"ta", tapEntry(1, 48000, block)}, {"tc", tapEntry(1, 48000, block)}}), 2);
        QCOMPARE(voice_levels::probeReadReply(Json::array({1, 2})), 0);
    }
};
VEBRIN_TEST(TestLevelTaps)
#include "level_taps_test.moc"
