// The rules without a window behind the home shell's reactions: when a new message sounds (the
// 8000 ms attachment window, the sound service's 300 ms gap and the busy mute) and when the
// automatic away starts and ends.
#include <QtTest>

#include "core/base/clock.h"
#include "core/home/idle_status.h"
#include "core/sound/sound_notification_service.h"
#include "session_fixture.h"
#include "test_registry.h"

namespace {

// Records what reached the speakers.
class RecordingSinkHomeRules final : public SoundSink
{
public:
    // Counts each call whatever the sound, source or volume. A test reads `played` before and
    // after one call to the service to learn whether that call got through.
    void play(const QString &, const sounds::SoundSource &, double, bool) override { ++played; }
    void stop(const QString &) override {}
    int played = 0;
};

} // namespace

// Qt Test runs each slot once per row of the `_data` function of the same name, and QFETCH finds a
// column by its name and type, so the two must change together. All times are plain numbers handed
// to the rules, so no row waits.
class TestHomeRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A timeline of one path's messages: "at-ms author a|t" (attachment or text); the letters of
    // `sounds` say which of them sounded.
    void messageSoundTimeline_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("sounds");
        QTest::newRow("two texts of one author 1 s apart sound twice") << QStringList{"0 ann t", "1000 ann t"} << "11";
        QTest::newRow("an attachment, then a text 3 s later: one sound")
            << QStringList{"0 ann a", "3000 ann t"} << "10";
        QTest::newRow("a text 9 s after the attachment sounds") << QStringList{"0 ann a", "9000 ann t"} << "11";
        // The second attachment is silent but moves the window's start to 5000, so the third is
        // only 5000 ms into it. Counted from the first attachment it would be 10000 ms and would
        // sound.
        QTest::newRow("attachments 5 s apart restart the window")
            << QStringList{"0 ann a", "5000 ann a", "10000 ann a"} << "100";
        QTest::newRow("three attachments 3 s apart sound once, a fourth 9 s later sounds")
            << QStringList{"0 ann a", "3000 ann a", "6000 ann a", "15000 ann a"} << "1001";
        // The window is open at its end: 8000 ms after the attachment already sounds. Had the text
        // at 7000 restarted it, the last one would be 1000 ms in and silent.
        QTest::newRow("texts in the window are silent and do not extend it")
            << QStringList{"0 ann a", "2000 ann t", "7000 ann t", "8000 ann t"} << "1001";
        // Only one author is remembered. Bob's attachment replaces ann, so her text at 2000 sounds
        // although her own attachment is just 2000 ms old.
        QTest::newRow("another author always sounds") << QStringList{"0 ann a", "1000 bob a", "2000 ann t"} << "111";
    }
    void messageSoundTimeline()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, sounds);
        // Carried from message to message and updated by `take`, so they must live outside the
        // loop. Both start empty, as on a path where nothing has sounded yet.
        std::optional<QString> author;
        std::optional<qint64> at;
        QString heard;
        for (const QString &m : messages) {
            const QStringList parts = m.split(QLatin1Char(' '));
            // This bool hides the fetched `sounds` string inside the loop; the comparison after
            // the loop sees the string again. A message needs its three words parted by single
            // spaces, and any kind other than "a" counts as text.
            const bool sounds =
                message_sound::take(author, at, parts[1], parts[2] == QLatin1String("a"), parts[0].toLongLong());
            heard += sounds ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(heard, sounds);
    }

    // The service drops a new-message sound under 300 ms after the last one that played and
    // plays nothing while muted ("busy").
    void soundServiceGapAndMute_data()
    {
        QTest::addColumn<QList<int>>("atMs");
        QTest::addColumn<QList<int>>("muted"); // 1: muted at that moment
        QTest::addColumn<QString>("played");
        QTest::newRow("299 ms is dropped, 300 ms plays") << QList<int>{0, 299, 300} << QList<int>{0, 0, 0} << "101";
        // 350 is only 150 ms after the dropped sound but 350 ms after the one that played, so it
        // plays.
        QTest::newRow("a dropped sound does not move the gap")
            << QList<int>{0, 200, 350} << QList<int>{0, 0, 0} << "101";
        // The sound at 1100 comes 100 ms after the muted one, yet it plays because the gap runs
        // from 0.
        QTest::newRow("muted sounds are skipped and leave no gap")
            << QList<int>{0, 1000, 1100} << QList<int>{0, 1, 0} << "101";
    }
    void soundServiceGapAndMute()
    {
        QFETCH(QList<int>, atMs);
        QFETCH(QList<int>, muted);
        QFETCH(QString, played);
        // Shared with the clock's lambda, so writing `*now` moves the service's time. The rows'
        // times are offsets from `start`.
        auto now = std::make_shared<qint64>(1800000000000LL);
        const Clock clock([now] { return *now; });
        auto sink = std::make_shared<RecordingSinkHomeRules>();
        SoundNotificationService sounds(clock, sink);
        QString heard;
        const qint64 start = *now;
        // `muted` is read with the index of `atMs`, so both lists of a row need the same length.
        for (int i = 0; i < atMs.size(); ++i) {
            *now = start + atMs[i];
            // Set on every step, before the play, so that a 0 also lifts the mute of the step
            // before.
            sounds.muteNotificationSounds(muted[i] == 1);
            const int before = sink->played;
            const bool went = sounds.play(SoundType::newMessage);
            // The returned value must agree with the sink: true goes with exactly one more sound
            // played.
            QCOMPARE(went, sink->played == before + 1);
            heard += sink->played > before ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(heard, played);
    }

    // The periodic check at `checkAtS` seconds after the last activity.
    void idleCheck_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("autoAway");
        QTest::addColumn<bool>("inVoice");
        QTest::addColumn<int>("checkAtS");
        QTest::addColumn<int>("change");
        const int none = int(idle::Change::none), away = int(idle::Change::goAway), end = int(idle::Change::endAway);
        // Exactly 300 s is still not idle enough; the next row, one second later, is.
        QTest::newRow("online, 300 s: not yet") << "online" << false << false << 300 << none;
        QTest::newRow("online, 301 s: away") << "online" << false << false << 301 << away;
        QTest::newRow("online, 330 s: away") << "online" << false << false << 330 << away;
        // An away already running yields no second change, so repeated checks stay quiet.
        QTest::newRow("already away") << "online" << true << false << 600 << none;
        QTest::newRow("busy is never changed") << "busy" << false << false << 3600 << none;
        QTest::newRow("picked away is never changed") << "away" << false << false << 3600 << none;
        QTest::newRow("offline is never changed") << "offline" << false << false << 3600 << none;
        QTest::newRow("in voice: no away") << "online" << false << true << 3600 << none;
        // Voice outweighs idle time: even after 3600 s without activity the away ends.
        QTest::newRow("in voice ends a running away") << "online" << true << true << 3600 << end;
    }
    void idleCheck()
    {
        QFETCH(QString, picked);
        QFETCH(bool, autoAway);
        QFETCH(bool, inVoice);
        QFETCH(int, checkAtS);
        QFETCH(int, change);
        const qint64 last = 1000000;
        QCOMPARE(int(idle::check(last + qint64(checkAtS) * 1000, last, picked, autoAway, inVoice)), change);
    }

    // Sitting in voice counts only connected, not deafened, with a live microphone or push-to-talk.
    void activeInVoice_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<bool>("active");
        QTest::newRow("microphone on") << true << false << true << false << true;
        // Push-to-talk counts even with the microphone off, while the rows below show that neither
        // helps when deafened or not connected.
        QTest::newRow("push-to-talk") << true << false << false << true << true;
        QTest::newRow("microphone off") << true << false << false << false << false;
        QTest::newRow("deafened") << true << true << true << false << false;
        QTest::newRow("not connected") << false << false << true << true << false;
    }
    void activeInVoice()
    {
        QFETCH(bool, connected);
        QFETCH(bool, deafened);
        QFETCH(bool, mic);
        QFETCH(bool, ptt);
        QFETCH(bool, active);
        QCOMPARE(idle::activeInVoice(connected, deafened, mic, ptt), active);
    }

    // Activity is recorded at most once per 2 whole seconds unless away; it ends an away.
    void activity_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("autoAway");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("change");
        // 1999 ms is one whole second once the fraction is cut, so it falls short of two.
        QTest::newRow("1.999 s: skipped") << 1999 << false << false << int(idle::Change::none);
        QTest::newRow("2 s: recorded") << 2000 << false << true << int(idle::Change::none);
        QTest::newRow("away: always, and the away ends") << 10 << true << true << int(idle::Change::endAway);
    }
    void activity()
    {
        QFETCH(int, afterMs);
        QFETCH(bool, autoAway);
        QFETCH(bool, recorded);
        QFETCH(int, change);
        // Not const, because `onActivity` moves it to `now` when it records. `now` is therefore
        // worked out before the call.
        qint64 last = 5000000;
        const qint64 now = last + afterMs;
        QCOMPARE(int(idle::onActivity(now, last, autoAway)), change);
        // Recording shows only as `last` having reached `now`, so a row needs `afterMs` above 0;
        // with 0 the two would be equal from the start.
        QCOMPARE(last == now, recorded);
    }
};

VEBRIN_TEST(TestHomeRules)
#include "home_rules_test.moc"
