// Who speaks in a voice room: the raw test and the drawn level, the glow (a soundboard sound wins),
// the speaking flag's 350 ms hold on manual timers, and the lowered-volume badge's edge.
#include <QtTest>

#include "core/voice_view/room_speaking.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace voice_view;

// The tests go from the pure functions (raw test, level, glow, badge) to the two stateful classes:
// SpeakingBuilder, which keeps the flag for one member, and SpeakingRoom, which keeps one for
// each. Both take their timers from outside, so a hold ends only when a test fires it and no test
// waits in real time.
class TestRoomSpeaking : public QObject
{
    Q_OBJECT

    static SpeechSignals remote(bool speaking, double level = 0.0) { return {false, speaking, level}; }
    // Silence means the flag off and a level of 0, for a participant that is not the local one.
    static SpeechSignals silent() { return remote(false); }

private Q_SLOTS:
    void raw_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<double>("drawn");
        // The limit is exclusive: a level of exactly 0.01 is silence, and 0.0101 in the next row
        // is speech.
        QTest::newRow("level 0.01 is not speech") << false << false << 0.01 << false << false << false << 0.0;
        QTest::newRow("level 0.0101 is") << false << false << 0.0101 << false << true << false << 0.35;
        QTest::newRow("own activity, level 0") << true << false << 0.0 << true << true << false << 0.35;
        QTest::newRow("activity means nothing remote") << false << false << 0.0 << true << false << false << 0.0;
        // The three flag rows fit the level times 3, kept between 0.35 and 1.0: 0.05 gives 0.15
        // and is raised to 0.35, 0.2 gives 0.6, and 0.5 gives 1.5 and is cut to 1.0.
        QTest::newRow("flag, level 0.05") << false << true << 0.05 << false << true << false << 0.35;
        QTest::newRow("flag, level 0.2") << false << true << 0.2 << false << true << false << 0.6;
        QTest::newRow("flag, level 0.5") << false << true << 0.5 << false << true << false << 1.0;
        // Forcing raises the drawn level to the lowest visible one but leaves the raw test false.
        QTest::newRow("silent but forced") << false << false << 0.0 << false << false << true << 0.35;
    }
    void raw()
    {
        QFETCH(bool, local);
        QFETCH(bool, flag);
        QFETCH(double, level);
        QFETCH(bool, vad);
        QFETCH(bool, speaking);
        QFETCH(bool, forced);
        QFETCH(double, drawn);
        const SpeechSignals p{local, flag, level};
        QCOMPARE(rawSpeaking(p, vad), speaking);
        // Compared with a tolerance, since a product such as 0.2 times 3 is not exactly 0.6 in
        // binary floating point.
        QVERIFY(qAbs(speechLevel(p, forced, vad) - drawn) < 1e-9);
    }

    void glow_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("glow");
        QTest::newRow("soundboard wins over speech") << true << true << "VoiceGlow.soundboard";
        QTest::newRow("soundboard alone") << true << false << "VoiceGlow.soundboard";
        QTest::newRow("speech") << false << true << "VoiceGlow.speaking";
        QTest::newRow("nothing") << false << false << "VoiceGlow.none";
    }
    void glow()
    {
        QFETCH(bool, playing);
        QFETCH(bool, speaking);
        QFETCH(QString, glow);
        // Another member's sound is always in the map. The rows without a sound for u2 would fail
        // if any playing sound, and not just the member's own, lit the glow.
        QHash<QString, QString> map{{QStringLiteral("u9"), QStringLiteral("horn")}};
        if (playing)
            map.insert(QStringLiteral("u2"), QStringLiteral("airhorn"));
        QCOMPARE(glowText(glowFor(map, QStringLiteral("u2"), speaking)), glow);
    }

    // Bursts with gaps under the hold stay speaking; the flag drops one hold after the first
    // silent notification, and only from a notification.
    void hold()
    {
        testsupport::ManualTimers timers;
        QObject context;
        // Declared before the builder, whose callback holds a reference to it, so the list
        // outlives the builder.
        QList<bool> flips;
        SpeakingBuilder b(timers, &context, silent(), false, false, [&flips](bool s) { flips << s; });
        QVERIFY(!b.speaking());
        b.notify(remote(true));
        QVERIFY(b.speaking());
        for (int i = 0; i < 3; ++i) {
            b.notify(silent());
            QVERIFY(b.holding());
            b.notify(remote(true)); // back before the hold ran out: cancelled
            QVERIFY(!b.holding());
        }
        // After three rounds of silence and speech no timer may be left over; one that was merely
        // forgotten would later switch the flag off in the middle of speech.
        QCOMPARE(timers.activeCount(SpeakingBuilder::kHold), 0);
        // A level of 0.01 without the flag is already silence, so this notification starts the
        // hold and the next one finds it running.
        b.notify(remote(false, 0.01));
        b.notify(silent()); // a second silent notification starts no second hold
        QCOMPARE(timers.activeCount(SpeakingBuilder::kHold), 1);
        QVERIFY(b.speaking());
        // A true result also shows that a hold was pending. The flag is still up just before this
        // and down right after it.
        QVERIFY(timers.fire(SpeakingBuilder::kHold));
        QVERIFY(!b.speaking());
        // One rise and one fall in total: the three short gaps were never announced.
        QCOMPARE(flips, (QList<bool>{true, false}));
    }

    // Forced shows speech at once and never holds; forced turned off over silence starts the hold
    // at once.
    void forced()
    {
        testsupport::ManualTimers timers;
        QObject context;
        // The callback is left empty here, and the flag changes below must work without one.
        SpeakingBuilder b(timers, &context, silent(), false, true, {});
        QVERIFY(b.speaking());
        b.notify(silent());
        QCOMPARE(timers.activeCount(SpeakingBuilder::kHold), 0);
        // Turning forced off needs no new notification: the builder judges the last signals again,
        // finds silence and starts the hold itself.
        b.configure(false, false);
        QCOMPARE(timers.activeCount(SpeakingBuilder::kHold), 1);
        QVERIFY(b.speaking());
        QVERIFY(timers.fire(SpeakingBuilder::kHold));
        QVERIFY(!b.speaking());
    }

    // A room keeps one flag per member: who left is dropped with its hold, who speaks is told.
    void room()
    {
        testsupport::ManualTimers timers;
        QObject context;
        QStringList told;
        SpeakingRoom room(timers, &context, [&told](const QString &id) { told << id; });
        const QString bea = QStringLiteral("u2");
        const QString cy = QStringLiteral("u3");
        // Bea starts out speaking and is told right away; Cy starts silent and is not.
        room.update({{bea, remote(true), false}, {cy, silent(), false}});
        QCOMPARE(told, QStringList{bea});
        // Bea falls silent and is kept speaking by her hold, while Cy turns on by being forced,
        // without any sound.
        room.update({{bea, silent(), false}, {cy, silent(), true}});
        QVERIFY(room.speaking(bea));
        QVERIFY(room.speaking(cy));
        // Leaving Bea out of the list removes her at once, without waiting for her hold.
        room.update({{cy, silent(), true}});
        QVERIFY(!room.speaking(bea));
        QVERIFY(!timers.fire(SpeakingBuilder::kHold)); // Bea's hold went with her
        // Bea appears only once: neither the start of her hold nor her leaving is told.
        QCOMPARE(told, (QStringList{bea, cy}));
    }

    void volumeBadge_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("silentIcon");
        QTest::addColumn<int>("percent");
        QTest::newRow("0 %") << 0.0 << true << true << 0;
        QTest::newRow("2 %") << 0.02 << true << true << 2;
        QTest::newRow("5 %") << 0.05 << true << false << 5;
        QTest::newRow("15 %") << 0.15 << true << false << 15;
        // 17.5 percent rounds up to 18. This value is the last one that still shows the badge.
        QTest::newRow("a stored 0.175") << 0.175 << true << false << 18;
        // The next double above 0.175. The percentage is 18 in both rows but the badge differs, so
        // the edge has to be tested on the volume itself and not on the rounded number.
        QTest::newRow("just above 0.175") << 0.17500000000000002 << false << false << 18;
        QTest::newRow("20 %") << 0.2 << false << false << 20;
        QTest::newRow("normal") << 1.0 << false << false << 100;
    }
    void volumeBadge()
    {
        QFETCH(double, volume);
        QFETCH(bool, shown);
        QFETCH(bool, silentIcon);
        QFETCH(int, percent);
        QCOMPARE(volumeBadgeShown(volume), shown);
        QCOMPARE(volumeBadgeSilent(volume), silentIcon);
        QCOMPARE(volumePercent(volume), percent);
    }
};

VEBRIN_TEST(TestRoomSpeaking)
#include "room_speaking_test.moc"
