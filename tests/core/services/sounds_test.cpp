// The interface sounds (throttle, busy mute, gains and the notification volume, players) and the
// call tones (choices, the user's own sound, looping and previews), on a recording sink.
#include <QtTest>

#include "await.h"
#include "core/services/device_settings_store.h"
#include "core/sound/call_sounds.h"
#include "core/sound/sound_notification_service.h"
#include "session_fixture.h"
#include "test_registry.h"

using testsupport::await;

namespace {

// Every call the service makes of its players, as text: "play <player> <asset|bytes> <volume>
// [loop]" and "stop <player>".
class RecordingSink final : public SoundSink
{
public:
    void play(const QString &player, const sounds::SoundSource &source, double volume, bool loop) override
    {
        calls << QStringLiteral("play %1 %2 %3%4")
                     .arg(player, source.asset.isEmpty() ? QStringLiteral("bytes:%1").arg(source.bytes.size())
                                                         : source.asset)
                     .arg(volume, 0, 'f', 3)
                     .arg(loop ? QStringLiteral(" loop") : QString());
    }
    void stop(const QString &player) override { calls << QStringLiteral("stop ") + player; }
    void preload(const QStringList &assets) override { preloaded << assets; }
    void warmUp(const QStringList &players, const QStringList &assets) override
    {
        warmed << players;
        preloaded << assets;
    }

    QStringList calls;
    QStringList preloaded;
    QStringList warmed;
};

QCoro::Task<double> savedVolume(double v)
{
    co_return v;
}
QCoro::Task<double> unreadableVolume()
{
    throw std::runtime_error("no settings");
    co_return 0.0;
}

} // namespace

class TestSounds : public QObject
{
    Q_OBJECT

    std::shared_ptr<qint64> now = std::make_shared<qint64>(1800000000000LL);
    Clock clock{[n = now] { return *n; }};
    std::shared_ptr<RecordingSink> sink;
    std::unique_ptr<SoundNotificationService> sounds;

private Q_SLOTS:
    void init()
    {
        sink = std::make_shared<RecordingSink>();
        sounds = std::make_unique<SoundNotificationService>(clock, sink);
        sounds->setVolume(1.0);
    }

    // New-message sounds 299 ms apart sound once, 300 ms apart twice; other sounds never wait.
    void newMessagesAreThrottled_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("heard");
        QTest::newRow("299 ms") << 299 << 1;
        QTest::newRow("300 ms") << 300 << 2;
    }
    void newMessagesAreThrottled()
    {
        QFETCH(int, gapMs);
        QFETCH(int, heard);
        QVERIFY(sounds->play(SoundType::newMessage));
        *now += gapMs;
        QCOMPARE(sounds->play(SoundType::newMessage), heard == 2);
        QVERIFY(sounds->play(SoundType::micMuted));
        QCOMPARE(sink->calls.filter(QStringLiteral("new_message")).size(), heard);
        QCOMPARE(sink->calls.filter(QStringLiteral("mic_muted")).size(), 1);
    }

    // Busy silences the everyday notices, never the user's own controls.
    void busySilencesOnlyTheMarkedSounds_data()
    {
        QTest::addColumn<SoundType>("sound");
        QTest::addColumn<bool>("heard");
        QTest::newRow("mic muted") << SoundType::micMuted << true;
        QTest::newRow("voice channel left") << SoundType::voiceChannelLeft << true;
        QTest::newRow("new message") << SoundType::newMessage << false;
        QTest::newRow("pet purr") << SoundType::petPurr << false;
        QTest::newRow("someone joined") << SoundType::userJoinedChannel << false;
        QTest::newRow("a share started") << SoundType::streamStarted << false;
        QTest::newRow("push-to-talk on") << SoundType::pttOn << true;
    }
    void busySilencesOnlyTheMarkedSounds()
    {
        QFETCH(SoundType, sound);
        QFETCH(bool, heard);
        sounds->muteNotificationSounds(true);
        QCOMPARE(sounds->play(sound), heard);
        QCOMPARE(sink->calls.size(), heard ? 1 : 0);
        // Of the 28, the 20 notices and celebrations are silenced; the user's own controls never.
        int silenced = 0;
        for (const SoundType type : sounds::allSounds())
            silenced += sounds::specOf(type).silencedWhenBusy ? 1 : 0;
        QCOMPARE(sounds::allSounds().size(), 28);
        QCOMPARE(silenced, 20);
    }

    // Each sound plays at its gain times the notification volume; a volume of 0 plays nothing.
    void gainTimesVolume_data()
    {
        QTest::addColumn<SoundType>("sound");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("call");
        QTest::newRow("ptt off at 0.5") << SoundType::pttOff << 0.5 << "play shared assets/sounds/ptt_off.ogg 0.050";
        QTest::newRow("joined at 1") << SoundType::voiceChannelJoined << 1.0
                                     << "play shared assets/sounds/voice_channel_joined.ogg 0.320";
        QTest::newRow("volume 0") << SoundType::micMuted << 0.0 << "";
    }
    void gainTimesVolume()
    {
        QFETCH(SoundType, sound);
        QFETCH(double, volume);
        QFETCH(QString, call);
        sounds->setVolume(volume);
        sounds->play(sound);
        QCOMPARE(sink->calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    // The saved volume is read once, clamped; an unreadable one is 0.5; after the setter it is
    // never read.
    void theSavedVolumeIsReadOnce_data()
    {
        QTest::addColumn<double>("saved");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("setFirst");
        QTest::addColumn<double>("heard");
        QTest::newRow("1.7 is 1.0") << 1.7 << true << false << 1.0;
        QTest::newRow("unreadable is 0.5") << 0.9 << false << false << 0.5;
        QTest::newRow("set before any sound") << 0.9 << true << true << 0.2;
    }
    void theSavedVolumeIsReadOnce()
    {
        QFETCH(double, saved);
        QFETCH(bool, readable);
        QFETCH(bool, setFirst);
        QFETCH(double, heard);
        sounds = std::make_unique<SoundNotificationService>(clock, sink);
        int reads = 0;
        sounds->setVolumeLoader([&reads, saved, readable] {
            ++reads;
            return readable ? savedVolume(saved) : unreadableVolume();
        });
        if (setFirst)
            sounds->setVolume(0.2);
        sounds->play(SoundType::micMuted);
        QTRY_COMPARE(sink->calls.size(), 1);
        QCOMPARE(sink->calls.first(), QStringLiteral("play shared assets/sounds/mic_muted.ogg %1").arg(heard, 0, 'f', 3));
        sounds->play(SoundType::soundDeafen);
        QTRY_COMPARE(sink->calls.size(), 2);
        QCOMPARE(reads, setFirst ? 0 : 1);
    }

    // Forge sounds each have a player (two sound together); pet sounds share one; stop reaches
    // every player that played, and nothing before the first sound.
    void playersByGroup()
    {
        sounds->stop();
        QVERIFY(sink->calls.isEmpty());
        sounds->play(SoundType::forgeRing1);
        sounds->play(SoundType::forgeRing2);
        sounds->play(SoundType::petPurr);
        sounds->play(SoundType::petYawn);
        QStringList players;
        for (const QString &c : std::as_const(sink->calls))
            players << c.section(QLatin1Char(' '), 1, 1);
        QCOMPARE(players.size(), 4);
        QVERIFY(players.at(0) != players.at(1));
        QCOMPARE(players.at(2), QStringLiteral("pet"));
        QCOMPARE(players.at(3), QStringLiteral("pet"));
        sink->calls.clear();
        sounds->stop();
        QCOMPARE(sink->calls.size(), 3);
        QVERIFY(sink->calls.contains(QStringLiteral("stop pet")));
        sounds->preload();
        QCOMPARE(sink->preloaded.size(), 5);
        QCOMPARE(sink->preloaded.first(), QStringLiteral("assets/pets/sounds/purr.ogg"));
    }

    // The warm-up makes the player the everyday sounds play on, and loads their files, ahead of
    // the first sound; it plays nothing.
    void warmUpMakesTheEverydayPlayer()
    {
        sounds->warmUp();
        QVERIFY(sink->calls.isEmpty());
        sounds->play(SoundType::micMuted);
        QCOMPARE(sink->calls.size(), 1);
        const QString player = sink->calls.first().section(QLatin1Char(' '), 1, 1);
        const QString asset = sink->calls.first().section(QLatin1Char(' '), 2, 2);
        QCOMPARE(sink->warmed, QStringList{player});
        QVERIFY(sink->preloaded.contains(asset));
        QCOMPARE(sink->preloaded.size(), 19); // the shared player's sounds, no forge or pet sound
    }
};

class TestCallSounds : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::shared_ptr<RecordingSink> sink;

    CallSounds &choices() { return fx->app().callSounds(); }
    CallRingtone &ringtone() { return fx->app().callRingtone(); }
    DeviceSettingsStore &store() { return fx->app().deviceSettings(); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        sink = std::make_shared<RecordingSink>();
        fx->app().sounds().setSink(sink);
        fx->app().sounds().setVolume(1.0); // known: sounds start at once
        fx->app().sounds().setVolume(1.0);
    }
    void cleanup() { fx.reset(); }

    // What a setting reads as: the default for nothing, an unknown name, or "custom" without a
    // sound of one's own.
    void effectiveChoices_data()
    {
        QTest::addColumn<QString>("saved"); // "-": none saved
        QTest::addColumn<bool>("customSaved");
        QTest::addColumn<QString>("choice");
        QTest::newRow("nothing saved") << "-" << false << "Pyxis";
        QTest::newRow("a built-in") << "Luna" << false << "Luna";
        QTest::newRow("an unknown name") << "Jupiter" << false << "Pyxis";
        QTest::newRow("custom without a sound") << "custom" << false << "Pyxis";
        QTest::newRow("custom with a sound") << "custom" << true << "custom";
    }
    void effectiveChoices()
    {
        QFETCH(QString, saved);
        QFETCH(bool, customSaved);
        QFETCH(QString, choice);
        if (saved != QLatin1String("-"))
            QVERIFY(await(choices().setRingChoice(saved)));
        if (customSaved)
            QVERIFY(await(choices().setCustom(QStringLiteral("bell.mp3"), QByteArray(64, 'x'))));
        QCOMPARE(await(choices().ringChoice()), choice);
    }

    // A sound of one's own may be 3 MiB and no more, never empty; a refused one keeps the old.
    void customSoundLimits_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("3 MiB") << int(CallSounds::kMaxCustomBytes) << true;
        QTest::newRow("one byte more") << int(CallSounds::kMaxCustomBytes + 1) << false;
    }
    void customSoundLimits()
    {
        QFETCH(int, bytes);
        QFETCH(bool, kept);
        QVERIFY(await(choices().setCustom(QStringLiteral("old.mp3"), QByteArray(10, 'o'))));
        QCOMPARE(await(choices().setCustom(QStringLiteral("new.mp3"), QByteArray(bytes, 'n'))), kept);
        QCOMPARE(await(choices().customName()), std::optional<QString>(kept ? "new.mp3" : "old.mp3"));
        const auto source = await(choices().sourceFor(CallSounds::kCustom));
        QVERIFY(source);
        QCOMPARE(source->bytes.size(), kept ? bytes : 10);
    }

    // Removing one's own sound sends a tone that used it back to the default, and leaves the other.
    void removingTheCustomSound()
    {
        QVERIFY(await(choices().setCustom(QStringLiteral("bell.mp3"), QByteArray(64, 'x'))));
        QVERIFY(await(choices().setRingChoice(CallSounds::kCustom)));
        QVERIFY(await(choices().setRingbackChoice(QStringLiteral("Luna"))));
        await(choices().removeCustom());
        QCOMPARE(await(store().get(QStringLiteral("call_ring_sound"))), std::optional<QString>("Pyxis"));
        QCOMPARE(await(choices().ringbackChoice()), QStringLiteral("Luna"));
        QVERIFY(!await(choices().sourceFor(CallSounds::kCustom)));
    }

    // One loop per tone: the same tone again does not restart it, the other one replaces it; a
    // preview while a tone rings is ignored; stop ends it; with no settings ring plays at 1.0 and
    // ringback at 0.63 of the notification volume.
    void tonesLoopOnce()
    {
        ringtone().stop();
        QVERIFY(sink->calls.isEmpty()); // nothing ever played: the player is left alone
        ringtone().start(CallTone::ring);
        ringtone().start(CallTone::ring);
        QTRY_COMPARE(sink->calls.filter(QStringLiteral("play")).size(), 1);
        QCOMPARE(sink->calls.filter(QStringLiteral("play")).first(),
                 QStringLiteral("play ringtone assets/sounds/ringtones/Pyxis.ogg 1.000 loop"));
        ringtone().preview(QStringLiteral("Luna"), true);
        testsupport::deliverQueued();
        QCOMPARE(sink->calls.filter(QStringLiteral("play")).size(), 1);
        QVERIFY(!ringtone().previewing());
        ringtone().start(CallTone::ringback);
        QTRY_COMPARE(sink->calls.filter(QStringLiteral("play")).size(), 2);
        QCOMPARE(sink->calls.filter(QStringLiteral("play")).last(),
                 QStringLiteral("play ringtone assets/sounds/ringtones/Pyxis.ogg 0.630 loop"));
        sink->calls.clear();
        ringtone().stop();
        QCOMPARE(sink->calls, QStringList{QStringLiteral("stop ringtone")});
        QVERIFY(!ringtone().tone());
    }

    // One's own sound, at the largest size kept, rings in a loop for the tone that chose it, at
    // that tone's gain for one's own sounds.
    void ownSoundRings_data()
    {
        QTest::addColumn<bool>("ring");
        QTest::addColumn<QString>("played");
        QTest::newRow("ring") << true << "play ringtone bytes:3145728 0.600 loop";
        QTest::newRow("ringback") << false << "play ringtone bytes:3145728 0.400 loop";
    }
    void ownSoundRings()
    {
        QFETCH(bool, ring);
        QFETCH(QString, played);
        QVERIFY(await(choices().setCustom(QStringLiteral("bell.ogg"), QByteArray(CallSounds::kMaxCustomBytes, 'b'))));
        QVERIFY(await(ring ? choices().setRingChoice(CallSounds::kCustom) : choices().setRingbackChoice(CallSounds::kCustom)));
        ringtone().start(ring ? CallTone::ring : CallTone::ringback);
        QTRY_COMPARE(sink->calls.filter(QStringLiteral("play")), QStringList{played});
        ringtone().stop();
    }

    // A start stopped at once is not heard after the stop; a preview plays once, at volume 0 when
    // the notification volume is 0, and its choice stays marked.
    void staleStartsAndPreviews()
    {
        ringtone().start(CallTone::ring);
        ringtone().stop();
        testsupport::deliverQueued();
        QVERIFY(sink->calls.isEmpty() || sink->calls.last() == QStringLiteral("stop ringtone"));
        sink->calls.clear();
        fx->app().sounds().setVolume(0.0);
        ringtone().preview(QStringLiteral("Luna"), false);
        QTRY_COMPARE(sink->calls.filter(QStringLiteral("play")).size(), 1);
        QCOMPARE(sink->calls.filter(QStringLiteral("play")).first(),
                 QStringLiteral("play ringtone assets/sounds/ringtones/Luna.ogg 0.000"));
        QCOMPARE(ringtone().previewing(), std::optional<QString>("Luna"));
    }

    // Every built-in ringtone and every interface sound is among the program's resources.
    void everySoundIsBuiltIn()
    {
        for (const QString &name : CallSounds::builtIn()) {
            const auto source = await(choices().sourceFor(name));
            QVERIFY(source);
            QVERIFY2(QFile::exists(QStringLiteral(":/") + source->asset), qPrintable(source->asset));
        }
        for (const SoundType type : sounds::allSounds())
            QVERIFY2(QFile::exists(QStringLiteral(":/") + sounds::assetOf(type)), qPrintable(sounds::assetOf(type)));
    }
};

VEBRIN_TEST(TestSounds)
VEBRIN_TEST(TestCallSounds)
#include "sounds_test.moc"
