// The engine's playout watch, device routing and camera on the scripted room: stalled playout
// rebuilds the session or picks the chosen output again, a burst of device events is handled
// once, blocked audio shows until it starts, the camera switch reaches the room, and a fault of
// the media stack restarts the microphone, chooses the output again or turns the camera off.
#include "core/media/plugin/media_failure.h"
#include "core/voice/janus_voice_client.h"
#include "engine_fixture.h"
#include "metatypes.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using voice::PlayoutSample;
using voice::PlayoutSamples;
using namespace voicetest;

namespace {

// One report of playout counters for a single track, "t1": packets received and samples played.
// The same track id is given to bob's audio further down, which ties these counters to a speaker.
PlayoutSamples counters(qint64 packets, qint64 samples)
{
    return PlayoutSamples{{QStringLiteral("t1"), PlayoutSample{packets, samples}}};
}

} // namespace

// Qt Test calls a slot's _data twin first, then the slot once for each row. Each slot that needs
// an engine builds its own Fixture, so no state passes from one row or slot to the next.
class TestVoiceEngineMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stalledPlayoutIsRecovered_data()
    {
        QTest::addColumn<QString>("counters"); // packets/samples of the three polls
        QTest::addColumn<QString>("savedOutput");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<QString>("recovery"); // "", "rejoin" or "reselect"
        // Packets grow by 50 from poll to poll while the samples stay at 0: sound arrives and none
        // is played.
        const QString stalled = QStringLiteral("0/0 50/0 100/0");
        QTest::newRow("received, never played: rebuilt") << stalled << QString() << false << "rejoin";
        QTest::newRow("a chosen output present: selected again") << stalled << "default" << false << "reselect";
        QTest::newRow("playing") << "0/0 50/960 100/1920" << QString() << false << QString();
        // 9 packets a poll with no samples must not count as a stall, while 50 a poll must; a
        // change to the watch's packet threshold has to stay between these two.
        QTest::newRow("nine packets a poll: not receiving") << "0/0 9/0 18/0" << QString() << false << QString();
        // The same counters as the stalled rows, so the deafened flag alone makes the difference.
        QTest::newRow("deafened: not watched") << stalled << QString() << true << QString();
    }
    void stalledPlayoutIsRecovered()
    {
        QFETCH(QString, counters);
        QFETCH(QString, savedOutput);
        QFETCH(bool, deafened);
        QFETCH(QString, recovery);
        QList<PlayoutSamples> polls;
        // "50/0" becomes 50 packets and 0 samples. The leading :: is needed because the fetched
        // string named counters hides the helper function.
        for (const QString &poll : counters.split(u' '))
            polls << ::counters(poll.section(u'/', 0, 0).toLongLong(), poll.section(u'/', 1, 1).toLongLong());
        Fixture fx;
        if (!savedOutput.isEmpty())
            fx.services.saved.outputDeviceId = savedOutput;
        // The saved settings are filled in before join, so the session starts with them.
        fx.services.saved.deafened = deafened;
        fx.join();
        QVERIFY(fx.joined());
        voicetest::FakeRoom *room = fx.media.room();
        room->stats = std::deque<PlayoutSamples>(polls.begin(), polls.end());
        // Joining may log output lines of its own, so they are counted here and only the
        // difference is checked at the end.
        const int outputsBefore = fx.services.lines("output:").size();
        // One poll for each scripted report, three in every row.
        fx.fire(voice::PlayoutWatch::kPollInterval, int(polls.size()));
        // Exactly one recovery is expected over the three polls: a stall that is seen must not be
        // answered again at the next poll.
        QCOMPARE(fx.services.lines("capture:voice_playout_stalled").size(), recovery.isEmpty() ? 0 : 1);
        QCOMPARE(fx.services.lines("snack:voice_playout_restarted").size(), recovery.isEmpty() ? 0 : 1);
        if (recovery == QLatin1String("rejoin")) {
            // A rebuild shows as a second room. Selecting the output again keeps the first one, so
            // the room count tells the two recoveries apart.
            QCOMPARE(fx.media.rooms.size(), 2);
            QVERIFY(fx.joined());
        } else {
            QCOMPARE(fx.media.rooms.size(), 1);
        }
        // Zero for a rebuild as well: it must not log another output selection.
        QCOMPARE(fx.services.lines("output:").size() - outputsBefore, recovery == QLatin1String("reselect") ? 1 : 0);
    }

    // A member marked speaking whose track's packets stopped for 5 s: the session is rebuilt under
    // the reconnecting banner, even with a chosen output plugged in; one not speaking is left be.
    void packetsThatStopUnderASpeakerRejoin_data()
    {
        QTest::addColumn<bool>("speaking");
        QTest::newRow("speaking") << true;
        QTest::newRow("not speaking") << false;
    }
    void packetsThatStopUnderASpeakerRejoin()
    {
        QFETCH(bool, speaking);
        Fixture fx;
        // With a chosen output, a stall of the never-played kind would only select that output
        // again. Here the session has to be rebuilt all the same, because packets have stopped
        // arriving.
        fx.services.saved.outputDeviceId = QStringLiteral("default");
        fx.join();
        QVERIFY(fx.joined());
        voicetest::FakeRoom *room = fx.media.room();
        room->others = {voice::VoiceParticipant{QStringLiteral("bob"), QStringLiteral("Bob"), false, speaking, true}};
        // The track id matches the one in counters(), so the watch can find the member whose
        // packets stopped.
        room->remote = {voice::RemoteAudioTrack{QStringLiteral("bob"), QStringLiteral("t1")}};
        // The lists above were written straight into the fake room, so the signal has to be sent
        // by hand for the change to be announced.
        Q_EMIT room->changed();
        fx.settle();
        // The samples are well above 0, so this track has been playing and the
        // received-but-never-played case does not apply.
        room->stats = {counters(100, 96000)}; // then nothing more
        const int outputsBefore = fx.services.lines("output:").size();
        // Set only after the first join, which would otherwise wait on it too.
        fx.media.roomGate = Gate<bool>(); // the rebuilt room waits: the banner shows meanwhile
        // A copy is kept so that the gate can still be released at the end, whatever happens to
        // the optional in the fixture meanwhile.
        const auto gate = *fx.media.roomGate;
        // The clock is moved by hand before each poll: 5 polls of 2000 ms make 10 s, past the 5 s
        // limit yet short of the 20 s between recoveries, so one rebuild at most is expected.
        for (int poll = 0; poll < 5; ++poll) {
            fx.now += 2000;
            fx.fire(voice::PlayoutWatch::kPollInterval);
        }
        QCOMPARE(fx.services.lines("snack:voice_playout_restarted").size(), speaking ? 1 : 0);
        QCOMPARE(fx.media.rooms.size(), speaking ? 2 : 1);
        // The gate is still closed here, so the second room exists but the rejoin has not
        // finished.
        QCOMPARE(fx.state().rejoining, speaking);
        QCOMPARE(fx.services.lines("output:").size(), outputsBefore);
        // Without a speaker no room was rebuilt, so there is no rejoin to let through.
        if (!speaking)
            return;
        gate.release(true);
        fx.settle();
        QVERIFY(fx.joined());
        QVERIFY(!fx.state().rejoining);
    }

    void recoveriesAreTwentySecondsApart()
    {
        Fixture fx;
        // The chosen output makes the recovery a new selection instead of a rebuild, so the room
        // stays the same and the reports queued on it carry on after the first recovery.
        fx.services.saved.outputDeviceId = QStringLiteral("default");
        fx.join();
        fx.media.room()->stats = {counters(0, 0), counters(50, 0), counters(100, 0), counters(150, 0),
                                  counters(200, 0), counters(250, 0)};
        // Uses up the reports 0, 50 and 100: the first recovery, which starts the waiting time.
        fx.fire(voice::PlayoutWatch::kPollInterval, 3);
        QCOMPARE(fx.services.lines("capture:").size(), 1);
        // Stalled again two polls later, but only 4 s after the last recovery.
        fx.now += 4000;
        // The reports 150, 200 and 250 show the same stall, but 4 s is less than 20 s, so the
        // count stays at 1.
        fx.fire(voice::PlayoutWatch::kPollInterval, 3);
        QCOMPARE(fx.services.lines("capture:").size(), 1);
        // Now 4 + 20 = 24 s after the first recovery. The queue is used up, so new reports follow,
        // still growing by 50 with no samples.
        fx.now += 20000;
        fx.media.room()->stats = {counters(300, 0), counters(350, 0), counters(400, 0)};
        fx.fire(voice::PlayoutWatch::kPollInterval, 3);
        // The log is not cleared in between, so 2 means the earlier recovery plus one new one.
        QCOMPARE(fx.services.lines("capture:").size(), 2);
    }

    void theWatchEndsWithTheSession()
    {
        Fixture fx;
        fx.join();
        // Both are checked as running first; otherwise the checks after leaving would pass even if
        // they had never started.
        QVERIFY(fx.engine->playout().running());
        QVERIFY(fx.engine->routing().watching());
        fx.leave();
        QVERIFY(!fx.engine->playout().running());
        QVERIFY(!fx.engine->routing().watching());
    }

    void aBurstOfDeviceEventsMovesTheOutputOnce()
    {
        Fixture fx;
        fx.join();
        // The callback has to be set by now, as the loop below calls it directly.
        QVERIFY(fx.media.devicesChanged);
        fx.services.log.clear();
        // The sound server's default output moves to another sink: five events within 300 ms.
        fx.media.deviceList = {{QStringLiteral("default"), QStringLiteral("audioinput"), true},
                               {QStringLiteral("sink"), QStringLiteral("audiooutput"), false},
                               {QStringLiteral("hdmi"), QStringLiteral("audiooutput"), true}};
        // The debounce timer is not fired between the events, so all five fall into one waiting
        // period.
        for (int i = 0; i < 5; ++i) {
            fx.media.devicesChanged();
            Fixture::settle();
        }
        fx.fire(voice::DeviceRouting::kDebounce);
        // A second fire finds nothing pending: the five events shared one timer instead of queuing
        // one each.
        QVERIFY(!fx.timers.fire(voice::DeviceRouting::kDebounce));
        // No output was saved, so the engine follows the device marked as default. Of the two
        // outputs that is "hdmi", not "sink", and it is selected once.
        QCOMPARE(fx.services.lines("output:"), QStringList{QStringLiteral("output:hdmi")});
        QCOMPARE(fx.engine->routing().outputDeviceId(), QStringLiteral("hdmi"));
    }

    void blockedAudioShowsUntilItStarts_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::newRow("the tap starts it") << true;
        QTest::newRow("still blocked") << false;
    }
    void blockedAudioShowsUntilItStarts()
    {
        QFETCH(bool, starts);
        Fixture fx;
        fx.join();
        voicetest::FakeRoom *room = fx.media.room();
        room->playing = false;
        // Decides whether the fake room really starts playing when asked, which separates the two
        // rows.
        room->startsAudio = starts;
        Q_EMIT room->audioPlaybackChanged(false);
        QVERIFY(fx.state().audioPlaybackBlocked);
        fx.engine->resumeAudioPlayback();
        Fixture::settle();
        QVERIFY(fx.services.log.contains(QStringLiteral("room:start audio")));
        // Asking is not enough to clear the flag: if the room still does not play, the user must
        // go on seeing that audio is blocked.
        QCOMPARE(fx.state().audioPlaybackBlocked, !starts);
    }

    void theCameraSwitchReachesTheRoom_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("snack");
        QTest::newRow("on") << qint64(0x8180) << QString() << true << QString();
        QTest::newRow("refused by the room") << qint64(0x8180) << QStringLiteral("NotSupportedError") << false
                                             << QStringLiteral("snack:camera_error");
        // Differs from the other rows only by the missing 0x8000 bit. The switch then does nothing
        // and shows no camera notice.
        QTest::newRow("no camera right") << qint64(0x180) << QString() << false << QString();
        QTest::newRow("a blur that cannot be drawn, not agreed")
            << qint64(0x8180) << QStringLiteral("unsupported") << false << QString();
    }
    void theCameraSwitchReachesTheRoom()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, failure);
        QFETCH(bool, on);
        QFETCH(QString, snack);
        Fixture fx;
        // The permissions are set before join, but the failure further down only after it, because
        // it belongs to the room that join creates.
        fx.services.permissions = bits;
        fx.join();
        if (failure == QLatin1String("unsupported")) {
            fx.services.backgroundEffect = QStringLiteral("blur");
            fx.media.effects = false;
        } else {
            // An empty string in the "on" and "no camera right" rows means that the room does not
            // refuse.
            fx.media.room()->cameraFailure = failure;
        }
        fx.run(fx.engine->camera().toggleCamera());
        QCOMPARE(fx.state().cameraEnabled, on);
        QCOMPARE(fx.services.lines("snack:camera"), snack.isEmpty() ? QStringList() : QStringList{snack});
        // The line about the camera's effect is expected only when the camera really came on, not
        // when it was refused or never tried.
        QCOMPARE(fx.services.log.contains(QStringLiteral("effect:cam none")), on);
        // Nothing goes out before the user agreed to a camera without its effect.
        if (failure == QLatin1String("unsupported"))
            QVERIFY(fx.services.lines("room:camera").isEmpty());
    }
    // A fault of one of the call's streams, as the native half reports it: the recovery the room
    // sees and the notice the user sees.
    void aMediaFaultIsAnswered_data()
    {
        using Part = voice::MediaFault::Part;
        // The part travels through the table as an int and is cast back to the enum when the fault
        // is reported.
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("savedInput");
        QTest::addColumn<bool>("fails");   // the recovery itself fails
        QTest::addColumn<QString>("room"); // the room's recovery line ("" for none)
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("micOn");
        const QString restarted = QStringLiteral("snack:voice_mic_restarted");
        // "usb" is both saved and in the device list, so the microphone restarts on it.
        QTest::newRow("capture error: on the saved device")
            << int(Part::Capture) << "mic" << false << "usb" << false << "room:restart mic usb" << restarted << true;
        // "gone" is saved but never listed, so the restart falls back to the default device,
        // logged as "-".
        QTest::newRow("capture ended, its device gone: on the default")
            << int(Part::Capture) << "mic" << true << "gone" << false << "room:restart mic -" << restarted << true;
        QTest::newRow("encoder error") << int(Part::Encoder) << "mic" << false << QString() << false
                                       << "room:restart mic -" << restarted << true;
        QTest::newRow("the restart fails: listening only")
            << int(Part::Capture) << "mic" << false << QString() << true << "room:restart mic -"
            << "snack:voice_mic_unavailable_listening" << false;
        QTest::newRow("output error: chosen again")
            << int(Part::Output) << QString() << false << QString() << false << "output:sink"
            << "snack:voice_output_restarted" << true;
        // Faults of received audio get no answer here, neither a recovery nor a notice; stalls on
        // that side are left to the polls.
        QTest::newRow("another member's playout: the playout watch's")
            << int(Part::Playout) << "pc1/audio-0" << false << QString() << false << QString() << QString() << true;
        // "audio-9" matches none of the call's own tracks. Such a fault must not restart a
        // microphone that works.
        QTest::newRow("a track of nobody's")
            << int(Part::Capture) << "audio-9" << false << QString() << false << QString() << QString() << true;
    }
    void aMediaFaultIsAnswered()
    {
        QFETCH(int, part);
        QFETCH(QString, trackId);
        QFETCH(bool, ended);
        QFETCH(QString, savedInput);
        QFETCH(bool, fails);
        QFETCH(QString, room);
        QFETCH(QString, snack);
        QFETCH(bool, micOn);
        Fixture fx;
        fx.media.deviceList << voice::AudioDevice{QStringLiteral("usb"), QStringLiteral("audioinput"), false};
        if (!savedInput.isEmpty())
            fx.services.saved.inputDeviceId = savedInput;
        fx.join();
        QVERIFY(fx.joined());
        QVERIFY(fx.state().micEnabled);
        QVERIFY(fx.media.faults);
        // Set after joining, so the microphone starts normally and only the restart fails.
        if (fails)
            fx.media.room()->restartFailure = QStringLiteral("NotReadableError: the microphone did not start");
        fx.services.log.clear();
        fx.media.faults(
            voice::MediaFault{voice::MediaFault::Part(part), trackId, ended, QStringLiteral("stream gone")});
        Fixture::settle();
        // Both kinds of recovery are gathered into one list, so an output fault that also
        // restarted the microphone, or the reverse, would show up as an extra line.
        QStringList recovery = fx.services.lines("room:restart") + fx.services.lines("output:");
        QCOMPARE(recovery, room.isEmpty() ? QStringList() : QStringList{room});
        QCOMPARE(fx.services.lines("snack:"), snack.isEmpty() ? QStringList() : QStringList{snack});
        QCOMPARE(fx.state().micEnabled, micOn);
        QVERIFY(fx.joined());
        // The same room throughout: these faults are answered inside the session, even when the
        // restart fails, and never by rebuilding it.
        QCOMPARE(fx.media.rooms.size(), 1);
    }

    // The native half's "onMediaFault" as the program's media client reads it.
    void theNativeFaultEventIsRead_data()
    {
        using Part = voice::MediaFault::Part;
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<int>("part"); // -1: not one of the session's parts
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<bool>("ended");
        QTest::newRow("capture error")
            << QByteArray(R"({"part":"capture","trackId":"audio-1","reason":"error","message":"gone"})")
            << int(Part::Capture) << "audio-1" << false;
        // Only the reason "ended" sets the ended flag; "error" leaves it false.
        QTest::newRow("capture ended") << QByteArray(R"({"part":"capture","trackId":"screen-2","reason":"ended"})")
                                       << int(Part::Capture) << "screen-2" << true;
        QTest::newRow("encoder") << QByteArray(
                                        R"({"part":"encoder","trackId":"video-3","reason":"error","senderId":"s1"})")
                                 << int(Part::Encoder) << "video-3" << false;
        // A missing trackId is allowed and reads as an empty string.
        QTest::newRow("output, no track")
            << QByteArray(R"({"part":"output","reason":"error"})") << int(Part::Output) << QString() << false;
        QTest::newRow("playout") << QByteArray(R"({"part":"playout","trackId":"pc1/a","reason":"error"})")
                                 << int(Part::Playout) << "pc1/a" << false;
        // An unknown part gives no fault at all instead of an exception, so the remaining columns
        // of this row are not compared.
        QTest::newRow("a part of another kind")
            << QByteArray(R"({"part":"webrtc","reason":"error"})") << -1 << QString() << false;
    }
    void theNativeFaultEventIsRead()
    {
        QFETCH(QByteArray, event);
        QFETCH(int, part);
        QFETCH(QString, trackId);
        QFETCH(bool, ended);
        const std::optional<voice::MediaFault> read = voice::mediaFaultFrom(Json::parse(event.toStdString()));
        QCOMPARE(read.has_value(), part >= 0);
        if (!read)
            return;
        QCOMPARE(int(read->part), part);
        QCOMPARE(read->trackId, trackId);
        QCOMPARE(read->ended, ended);
    }
    void aFaultEventWithoutItsPartIsMalformed()
    {
        // Unlike an unknown name, a part that is missing or is not a string breaks the format of
        // the event and throws.
        QVERIFY_THROWS_EXCEPTION(media::MalformedReply, voice::mediaFaultFrom(Json{{"trackId", "audio-1"}}));
        QVERIFY_THROWS_EXCEPTION(media::MalformedReply, voice::mediaFaultFrom(Json{{"part", 3}}));
    }

    void aFaultOfTheCameraTurnsItOff()
    {
        Fixture fx;
        fx.services.permissions = 0x8180;
        fx.join();
        // The camera has to be on first, so that the fault has something to turn off.
        fx.run(fx.engine->camera().toggleCamera());
        QVERIFY(fx.state().cameraEnabled);
        fx.services.log.clear();
        fx.media.faults(voice::MediaFault{voice::MediaFault::Part::Capture, QStringLiteral("cam"), true, QString()});
        Fixture::settle();
        // One switch to off and no attempt to start again, unlike the microphone, which is
        // restarted after a fault.
        QCOMPARE(fx.services.lines("room:camera"), QStringList{QStringLiteral("room:camera 0")});
        QVERIFY(!fx.state().cameraEnabled);
        QCOMPARE(fx.services.lines("snack:"), QStringList{QStringLiteral("snack:voice_camera_capture_ended")});
    }

    void aFaultAfterTheCallChangesNothing()
    {
        Fixture fx;
        fx.join();
        fx.leave();
        fx.services.log.clear();
        // The callback can still be called after leaving, so a late report has to be ignored by
        // the engine itself. During a call, both of these faults would lead to a recovery and a
        // notice.
        fx.media.faults(voice::MediaFault{voice::MediaFault::Part::Output, QString(), false, QString()});
        fx.media.faults(voice::MediaFault{voice::MediaFault::Part::Capture, QStringLiteral("mic"), false, QString()});
        Fixture::settle();
        // The whole log is compared, so any action at all after the call fails here.
        QCOMPARE(fx.services.log, QStringList());
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include below is needed: without it the
// meta-object code that lists the slots would be missing.
VEBRIN_TEST(TestVoiceEngineMedia)
#include "voice_engine_media_test.moc"
