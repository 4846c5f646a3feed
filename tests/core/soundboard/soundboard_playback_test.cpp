// The records of the soundboard and the playback of one sound: what reaches the sound output
// channel, how long a play lasts, the fallback, and the bounded cache of played files.
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/soundboard/default_sounds.h"
#include "manual_timers.h"
#include "sound_fakes.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using sbtest::FakeSoundChannel;
using soundboard::SoundboardPlayer;

namespace {

// The id also forms the name and the file name in the url. Tests that want no download put bytes
// into the output's cache under this same url.
SoundboardSound urlSound(const QString &id, qint64 startMs, qint64 endMs)
{
    SoundboardSound s;
    s.id = id;
    s.name = id;
    s.url = QStringLiteral("http://127.0.0.1:9/") + id + QStringLiteral(".mp3");
    s.startMs = startMs;
    s.endMs = endMs;
    return s;
}

// A play running in the background; `done` once it returned.
struct Running
{
    // Shared between the test and the coroutine, so a play that outlives a failed test function
    // still writes to valid memory.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

Running startPlay(SoundboardPlayer &player, SoundboardSound sound, bool deafened = false, bool muted = false,
                  double volume = 0.5)
{
    Running r;
    // The lambda captures nothing and takes everything as parameters: those are kept in the
    // coroutine's frame, while captures would be gone with the lambda when startPlay() returns.
    // The player is passed by reference and has to outlive the play.
    auto task = [](SoundboardPlayer &p, SoundboardSound s, bool d, bool m, double v,
                   std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await p.play(std::move(s), d, m, v);
        *done = true;
    };
    // Detached, so startPlay() returns while the play is still waiting; the caller watches `done`
    // to see it end.
    async::detach(task(player, std::move(sound), deafened, muted, volume, r.done), "test play");
    return r;
}

// Downloads that wait until the test lets them through.
struct HeldFetch
{
    std::shared_ptr<async::CompletionSignal> gate = std::make_shared<async::CompletionSignal>();
    QStringList urls;
    media::SoundOutput::Fetch fetch()
    {
        return [this](QUrl url) -> QCoro::Task<QByteArray> {
            // Noted before the wait, so a test can tell that a download has begun while it is
            // still held.
            urls.push_back(url.toString());
            // The copy lives in the coroutine's frame and keeps the signal alive during the wait,
            // even if the HeldFetch is destroyed first.
            auto gateCopy = gate;
            co_await gateCopy->wait();
            co_return QByteArray("ID3 sound bytes");
        };
    }
};

} // namespace

class TestSoundboardPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One test switches to German, and others compare English names, so the translations start
    // afresh each time.
    void init() { i18n::resetForTesting(); }

    void soundRecords_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("gain");
        // The fraction is cut off, not rounded: 250.9 becomes 250 and 1250 - 250 = 1000. Rounding
        // to 251 would give 999.
        QTest::newRow("window") << "{\"id\":\"s\",\"start_ms\":250.9,\"end_ms\":1250}" << qint64(1000) << 1.0;
        // A missing end counts as 0, so the duration is 0 - 300 = -300. The record passes a
        // negative length on as it is, and users of duration() have to expect it.
        QTest::newRow("no end") << "{\"id\":\"s\",\"start_ms\":300}" << qint64(-300) << 1.0;
        QTest::newRow("end before start") << "{\"start_ms\":900,\"end_ms\":100}" << qint64(-800) << 1.0;
        // The start is raised to 0, which leaves 900 - 0 = 900 and not 1000.
        QTest::newRow("negative start") << "{\"start_ms\":-100,\"end_ms\":900}" << qint64(900) << 1.0;
        // The start becomes 0 and the end 24 × 60 × 60 × 1000 = 86400000. Without these limits the
        // subtraction of the two extremes would overflow a qint64.
        QTest::newRow("extreme times held to a day")
            << "{\"start_ms\":-9223372036854775808,\"end_ms\":9223372036854775807}" << qint64(86400000) << 1.0;
        QTest::newRow("gain 1.5") << "{\"end_ms\":10,\"gain\":1.5}" << qint64(10) << 1.5;
        // A gain that is zero, negative or not a number falls back to 1.0, so it neither silences
        // the sound nor makes the record fail.
        QTest::newRow("gain zero") << "{\"end_ms\":10,\"gain\":0}" << qint64(10) << 1.0;
        QTest::newRow("gain negative") << "{\"end_ms\":10,\"gain\":-2}" << qint64(10) << 1.0;
        QTest::newRow("gain text") << "{\"end_ms\":10,\"gain\":\"2\"}" << qint64(10) << 1.0;
    }
    void soundRecords()
    {
        QFETCH(QString, json);
        QFETCH(qint64, duration);
        QFETCH(double, gain);
        const SoundboardSound s = SoundboardSound::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(s.duration(), duration);
        QCOMPARE(s.gain, gain);
        QVERIFY(!s.isDefault);
        QVERIFY(!s.asset);
    }

    void stateRecords()
    {
        const SoundboardState state = SoundboardState::fromJson(Json::parse(
            "{ \"sounds\": [{\"id\": \"a\", \"name\": \"A\", \"url\": \"http://x/a\"}, 7, \"b\", {\"id\": \"c\"}], "
            "\"hidden_defaults\": [\"vebrin:airhorn\", 5], \"can_use\": true, \"blocked_users\": [\"u1\", 2]}"));
        // One of the 15 built-ins is hidden, which leaves 14. Of the four listed entries, 7 and
        // "b" are no objects and are skipped, while "c" is kept although it has neither name nor
        // url.
        QCOMPARE(state.sounds.size(), 14 + 2);
        QVERIFY(!state.find(QStringLiteral("vebrin:airhorn")));
        // With the air horn hidden, the next built-in moves to the front. The server's own sounds
        // follow the built-ins in the order sent, at 14 and 15.
        QCOMPARE(state.sounds.first().id, QStringLiteral("vebrin:rimshot"));
        QCOMPARE(state.sounds.at(14).id, QStringLiteral("a"));
        QCOMPARE(state.sounds.at(15).id, QStringLiteral("c"));
        // In the lists of ids a number is turned into text, so 5 becomes "5"; it is not dropped
        // like the 7 among the sounds.
        QCOMPARE(state.hiddenDefaults, (QSet<QString>{QStringLiteral("vebrin:airhorn"), QStringLiteral("5")}));
        QCOMPARE(state.blockedUsers, (QSet<QString>{QStringLiteral("u1"), QStringLiteral("2")}));
        // "can_add" and "has_use" are absent from this record, and both come out true along with
        // "can_use".
        QVERIFY(state.canUse && state.canAdd && state.hasUse && !state.blocked);

        const SoundboardState blocked =
            SoundboardState::fromJson(Json::parse("{\"can_use\": 1, \"blocked\": true, \"can_add\": true}"));
        // The number 1 does not count as true here; the flag has to be a JSON boolean.
        QVERIFY(!blocked.canUse);
        QVERIFY(blocked.canAdd);
        QVERIFY(blocked.hasUse); // absent: canUse or blocked
        QCOMPARE(blocked.sounds.size(), 15);
        const SoundboardState none = SoundboardState::fromJson(Json::parse("{\"has_use\": false, \"blocked\": true}"));
        // An explicit "has_use" of false wins over "blocked", which would otherwise have made it
        // true.
        QVERIFY(!none.hasUse && !none.canAdd);

        // A present field of the wrong type fails the whole state, not just its sound: a number as
        // the name here, a text as "start_ms" below. The gain is more lenient and falls back to
        // 1.0.
        QVERIFY_THROWS_EXCEPTION(
            RecordParseError, SoundboardState::fromJson(Json::parse("{\"sounds\": [{\"id\": \"a\", \"name\": 3}]}")));
        QVERIFY_THROWS_EXCEPTION(RecordParseError,
                                 SoundboardState::fromJson(Json::parse("{\"sounds\": [{\"start_ms\": \"0\"}]}")));
    }

    void builtInsAndCalls()
    {
        const QList<SoundboardSound> sounds = soundboard::defaultSounds();
        QCOMPARE(sounds.size(), 15);
        const SoundboardSound &horn = sounds.first();
        QCOMPARE(horn.id, QStringLiteral("vebrin:airhorn"));
        QCOMPARE(horn.asset, QStringLiteral("sounds/soundboard/airhorn.mp3"));
        QCOMPARE(horn.emoji, QString::fromUtf8("\U0001F4EF"));
        QCOMPARE(horn.duration(), qint64(1610));
        QVERIFY(horn.isDefault && !horn.url && !horn.createdBy);
        QCOMPARE(sounds.at(10).emoji, QString::fromUtf8("\u274C"));
        QCOMPARE(sounds.last().gain, 0.74);
        QCOMPARE(horn.name, QStringLiteral("Air horn"));
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        // The name follows the language at the time of the call, so the list has to be fetched
        // again after a switch.
        QCOMPARE(soundboard::defaultSounds().first().name, QStringLiteral("Drucklufthorn"));
        QVERIFY(soundboard::defaultSound(QStringLiteral("vebrin:woah")));
        // The lookup wants the full id; without the "vebrin:" prefix nothing is found.
        QVERIFY(!soundboard::defaultSound(QStringLiteral("woah")));

        // The values do not matter: the two variables just supply different addresses to stand for
        // two rooms.
        int roomA = 0, roomB = 0;
        const SoundboardCall a{QStringLiteral("s"), QStringLiteral("c"), &roomA};
        QCOMPARE(a, (SoundboardCall{QStringLiteral("s"), QStringLiteral("c"), &roomA}));
        QVERIFY(!(a == SoundboardCall{QStringLiteral("s"), QStringLiteral("c"), &roomB}));
        // Equal calls need equal hashes, or a call used as a key in a QHash would not be found
        // again.
        QCOMPARE(qHash(a), qHash(SoundboardCall{QStringLiteral("s"), QStringLiteral("c"), &roomA}));

        const SoundboardPlayed played =
            SoundboardPlayed::fromJson(Json::parse("{\"channel_id\":\"c\",\"sound_id\":\"x\"}"));
        QCOMPARE(played.channelId, QStringLiteral("c"));
        // A missing "user_id" gives an empty string and no error, so whoever uses the record has
        // to allow for an empty user.
        QCOMPARE(played.userId, QString());
    }

    void cacheBounds()
    {
        media::SoundBytesCache cache;
        cache.put(QStringLiteral("small"), QByteArray(10, 'a'));
        // A file of exactly kBytes is still accepted. Together with the 10 bytes of "small" it
        // would exceed the limit, so the older entry has to go.
        cache.put(QStringLiteral("full"), QByteArray(media::SoundBytesCache::kBytes, 'b'));
        QVERIFY(cache.contains(QStringLiteral("full")));
        QVERIFY(!cache.contains(QStringLiteral("small"))); // the full file empties the rest
        QCOMPARE(cache.totalBytes(), media::SoundBytesCache::kBytes);
        cache.put(QStringLiteral("full"), QByteArray(media::SoundBytesCache::kBytes + 1, 'c'));
        QVERIFY(!cache.contains(QStringLiteral("full"))); // not kept, and the older entry went
        QCOMPARE(cache.totalBytes(), qint64(0));

        // The second bound is the number of entries: 48 files of one byte are far below the byte
        // limit, and still a 49th pushes one out.
        for (int i = 0; i < 48; ++i)
            cache.put(QString::number(i), QByteArray(1, 'x'));
        // take() leaves the entry in place and renews its age. "1" is then the oldest, and it is
        // the one dropped when "48" arrives.
        QVERIFY(cache.take(QStringLiteral("0"))); // now the newest
        cache.put(QStringLiteral("48"), QByteArray(1, 'y'));
        QCOMPARE(cache.count(), 48);
        QVERIFY(cache.contains(QStringLiteral("0")));
        QVERIFY(!cache.contains(QStringLiteral("1")));
        QVERIFY(cache.contains(QStringLiteral("48")));
    }

    void builtInPlaysRouted()
    {
        testsupport::ManualTimers timers;
        FakeSoundChannel channel;
        media::SoundOutput output(channel, {}, [] { return QStringLiteral("dev-1"); });
        SoundboardPlayer player(testsupport::app().timers(), &output, {});
        const Running r =
            startPlay(player, *soundboard::defaultSound(QStringLiteral("vebrin:airhorn")), false, false, 1.0);
        QTRY_VERIFY(channel.last("play"));
        // A reference into the channel's list of calls. It is read only before the timer fires,
        // since the "stop" recorded then may move the list's elements.
        const Json &args = channel.last("play")->arguments;
        QCOMPARE(args["startMs"].get<qint64>(), 0);
        QCOMPARE(args["endMs"].get<qint64>(), 1610);
        QCOMPARE(args["volume"].get<double>(), 0.95); // 1.0 × the airhorn's gain
        QCOMPARE(args["deviceId"].get<std::string>(), "dev-1");
        // The built-in's file from the application's assets, kept under its asset key.
        QVERIFY(args["bytes"].get_binary().size() > 4000);
        QVERIFY(output.cache().contains(QStringLiteral("assets/sounds/soundboard/airhorn.mp3")));
        // The player was given app().timers(), and its wait is expected in this ManualTimers. It
        // equals the sound's window, 1610 - 0 ms.
        QCOMPARE(timers.started().back(), 1610ms);
        QVERIFY(!*r.done);
        QVERIFY(timers.fire(1610ms));
        QTRY_VERIFY(*r.done);
        // A "stop" is sent even when the window ran out by itself, so the native side is told to
        // end in either case.
        QCOMPARE(channel.methods(), (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));
        QCOMPARE(output.playingCount(), 0);
    }

    void twoPlaysInARow()
    {
        testsupport::ManualTimers timers;
        FakeSoundChannel channel;
        QStringList fetched;
        media::SoundOutput output(channel,
                                  [&fetched](QUrl url) -> QCoro::Task<QByteArray> {
                                      fetched.push_back(url.toString());
                                      co_return QByteArray("OggS");
                                  },
                                  {});
        SoundboardPlayer player(testsupport::app().timers(), &output, {});
        const Running first = startPlay(player, urlSound(QStringLiteral("a"), 500, 1500));
        const Running second = startPlay(player, urlSound(QStringLiteral("a"), 500, 1500));
        QTRY_COMPARE(channel.methods().count(QStringLiteral("play")), 2);
        QCOMPARE(fetched.size(), 1); // the second is served from the cache
        const qint64 id1 = channel.calls.at(0).arguments["id"].get<qint64>();
        const qint64 id2 = channel.calls.at(1).arguments["id"].get<qint64>();
        // The same sound played twice gets two ids; without them an end or a stop could not be
        // matched to one of the two plays.
        QVERIFY(id1 != id2);
        QCOMPARE(channel.calls.at(0).arguments["startMs"].get<qint64>(), 500);
        QCOMPARE(channel.calls.at(0).arguments["endMs"].get<qint64>(), 1500);
        QCOMPARE(player.runningCount(), 2);
        // The native side's end of the first ends only the first.
        channel.ended(id1);
        QTRY_VERIFY(*first.done);
        QVERIFY(!*second.done);
        QCOMPARE(player.runningCount(), 1);
        channel.ended(id1); // a second end of the same id is ignored
        player.stopAll();
        QTRY_VERIFY(*second.done);
        // The newest stop belongs to the second play, the one that stopAll() still found running.
        QCOMPARE(channel.last("stop")->arguments["id"].get<qint64>(), id2);
        QSignalSpy changes(&output, &media::SoundOutput::defaultOutputChanged);
        channel.handler(QStringLiteral("defaultChanged"), Json{{"id", ""}});
        channel.handler(QStringLiteral("defaultChanged"), Json{{"id", "hdmi"}});
        // Two events were sent but one signal is expected: an empty id is not passed on as a new
        // default output.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("hdmi"));
        // Both plays ended before their windows of 1000 ms ran out, so their timers must have been
        // given up and not left to fire later.
        QCOMPARE(timers.activeCount(), 0);
        player.stopAll(); // nothing runs: nothing happens
    }

    void silentPlaysLastTheirWindow_data()
    {
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("volume");
        QTest::newRow("deafened") << true << false << 0.7;
        QTest::newRow("muted") << false << true << 0.7;
        QTest::newRow("volume 0") << false << false << 0.0;
    }
    void silentPlaysLastTheirWindow()
    {
        QFETCH(bool, deafened);
        QFETCH(bool, muted);
        QFETCH(double, volume);
        testsupport::ManualTimers timers;
        FakeSoundChannel channel;
        media::SoundOutput output(channel, {}, {});
        SoundboardPlayer player(testsupport::app().timers(), &output, {});
        const Running r = startPlay(player, urlSound(QStringLiteral("a"), 0, 800), deafened, muted, volume);
        // A silent play still counts as running and waits out its 800 ms, so to its caller it
        // lasts as long as an audible one.
        QTRY_COMPARE(player.runningCount(), 1);
        QVERIFY(!*r.done);
        QVERIFY(timers.fire(800ms));
        QTRY_VERIFY(*r.done);
        // Not even a "stop" is sent, because nothing was started on the channel.
        QVERIFY(channel.calls.empty());
    }

    void emptyWindowStopsAtOnce()
    {
        testsupport::ManualTimers timers;
        FakeSoundChannel channel;
        media::SoundOutput output(channel, {}, {});
        output.cache().put(QStringLiteral("http://127.0.0.1:9/a.mp3"), QByteArray("x"));
        SoundboardPlayer player(testsupport::app().timers(), &output, {});
        const Running r = startPlay(player, urlSound(QStringLiteral("a"), 900, 900));
        QTRY_VERIFY(channel.last("play"));
        // The window from 900 to 900 has no length. The end then goes out as 0 and not as 900, and
        // the play still passes through a timer, one of 0 ms.
        QCOMPARE(channel.last("play")->arguments["endMs"].get<qint64>(), 0);
        QVERIFY(timers.fire(0ms));
        QTRY_VERIFY(*r.done);
        QCOMPARE(channel.methods(), (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));
    }

    void stopWhileDownloading()
    {
        testsupport::ManualTimers timers;
        FakeSoundChannel channel;
        HeldFetch held;
        media::SoundOutput output(channel, held.fetch(), {});
        SoundboardPlayer player(testsupport::app().timers(), &output, {});
        const Running r = startPlay(player, urlSound(QStringLiteral("a"), 0, 1000));
        // The recorded url shows that the download has begun; the closed gate keeps the play from
        // going any further.
        QTRY_COMPARE(held.urls.size(), 1);
        player.stopAll();
        QVERIFY(!*r.done); // the play waits for its start to clean up
        // At this point nothing has been sent, so there is nothing on the channel to stop yet. The
        // stop has to be remembered until the download ends.
        QVERIFY(channel.calls.empty());
        held.gate->complete();
        QTRY_VERIFY(*r.done);
        // The play went out once the download ended, and its stop came straight after.
        QCOMPARE(channel.methods(), (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));
        QCOMPARE(channel.calls.at(0).arguments["id"], channel.calls.at(1).arguments["id"]);
        QCOMPARE(output.playingCount(), 0);
    }

    // On the program's own timers: a play stopped at once (a deafen) and one that ran its window
    // both leave nothing behind once their timers' deferred deletes ran (the window's timer, a
    // child of the play's signal, once held that signal alive and was deleted twice).
    void realTimersEndCleanly_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stopped") << true;
        QTest::newRow("ran its window") << false;
    }
    void realTimersEndCleanly()
    {
        QFETCH(bool, stopped);
        const std::unique_ptr<TimerSource> timers = makeQtTimerSource();
        FakeSoundChannel channel;
        media::SoundOutput output(channel, {}, {});
        output.cache().put(QStringLiteral("http://127.0.0.1:9/a.mp3"), QByteArray("x"));
        SoundboardPlayer player(*timers, &output, {});
        // 60000 ms is much longer than QTRY_VERIFY waits, so in the "stopped" case the play can
        // end in time only through stopAll(). With 20 ms the window runs out by itself.
        const Running r = startPlay(player, urlSound(QStringLiteral("a"), 0, stopped ? 60000 : 20));
        QTRY_VERIFY(channel.last("play"));
        if (stopped)
            player.stopAll();
        QTRY_VERIFY(*r.done);
        // Runs the pending deleteLater() calls now, for all objects of this thread, so that a
        // timer deleted twice would show up inside this test and not at some later point.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(player.runningCount(), 0);
        QCOMPARE(channel.methods(), (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));
    }

    void fallsBack_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("plug-in missing") << true;
        QTest::newRow("play refused") << false;
    }
    void fallsBack()
    {
        QFETCH(bool, missing);
        testsupport::ManualTimers timers;
        FakeSoundChannel channel;
        channel.missing = missing;
        // Exactly one switch is on in each row: either every call fails as missing, or "play"
        // alone is refused.
        channel.refusePlay = !missing;
        media::SoundOutput output(channel, {}, {});
        output.cache().put(QStringLiteral("assets/sounds/soundboard/ding.mp3"), QByteArray("x"));
        QStringList log;
        SoundboardPlayer player(testsupport::app().timers(), &output,
                                [&log] { return std::make_unique<sbtest::RecordingFallback>(log); });
        const Running r =
            startPlay(player, *soundboard::defaultSound(QStringLiteral("vebrin:ding")), false, false, 0.5);
        QTRY_COMPARE(log.size(), 1);
        // The url is empty for a built-in, hence the two bars in a row. 0.53 is the volume 0.5
        // times the sound's own gain, so the fallback gets the gain as well.
        QCOMPARE(log.at(0), QStringLiteral("start sounds/soundboard/ding.mp3||0|0.53"));
        // A missing plug-in rules out routed sounds from then on, while a refused "play" concerns
        // that one play, and the next may be routed again.
        QCOMPARE(output.createRoutedSound() == nullptr, missing);
        // The recording fallback never reports an end, so it is the sound's window of 3357 ms that
        // ends the play and leads to the "stop" in the log.
        QVERIFY(timers.fire(3357ms));
        QTRY_VERIFY(*r.done);
        QCOMPARE(log.at(1), QStringLiteral("stop"));
        QCOMPARE(output.playingCount(), 0);
        if (missing) {
            QVERIFY(!testsupport::await(output.defaultOutputIdForCall()));
        }
    }

    void durationAndEndpoints()
    {
        FakeSoundChannel channel;
        media::SoundOutput output(channel, {}, {});
        QCOMPARE(testsupport::await(output.duration(QByteArray("RIFF"))), std::optional<qint64>(1234));
        channel.durationReply = 0;
        // A length of 0 is treated as unknown, so the caller gets no value and need not handle a
        // zero duration.
        QVERIFY(!testsupport::await(output.duration(QByteArray("RIFF"))));
        QCOMPARE(testsupport::await(output.defaultOutputIdForCall()), std::optional<QString>(QStringLiteral("spk")));
        // Switched on after calls that succeeded: the output has to change its mind when a later
        // call comes back as missing, and then offers no routed sound.
        channel.missing = true;
        QVERIFY(!testsupport::await(output.duration(QByteArray("RIFF"))));
        QVERIFY(!output.supported());
        QVERIFY(!output.createRoutedSound());
    }
};

VEBRIN_TEST(TestSoundboardPlayback)
#include "soundboard_playback_test.moc"
