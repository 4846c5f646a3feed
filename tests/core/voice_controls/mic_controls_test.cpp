// The microphone, deafen and push-to-talk switches on a recording host: what each operation plays,
// reports and saves; the room's switches running one at a time toward the latest wish, and what a
// refused switch leaves; undeafening against speak rights and a server mute; the key's gate.
#include <QSignalSpy>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

#include "await.h"
#include "core/voice/mic_controls.h"
#include "test_registry.h"

using voice::MicControls;

namespace {

// Gives setMicrophoneEnabled something to wait on, so that a test can keep a room switch in flight
// for as long as it needs and then let it finish with one emit.
class Release : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void go();
};

// The arguments of one setPttTrack call. An empty trackId is how a closed gate shows up: the hook
// then has no track to let through.
struct PttTrackCall
{
    QString trackId;
    double gain;
    bool cue;
};

// Plays the room, the track, the sounds and the settings for MicControls. The fields start as a
// connected room with a published microphone and the right to speak, so a test changes only what
// its case is about; commands are recorded in call order.
class FakeMicHost final : public voice::MicHost
{
public:
    bool room = true, local = true, isConnected = true, speak = true, settled = true, publication = true;
    QString trackId = QStringLiteral("mic-1");
    // Read once, when a switch begins: clearing it does not free a switch that is already waiting,
    // which also needs release.go().
    bool holdMic = false;
    // Holds the directions the room refuses: {false} refuses muting and still lets unmuting
    // through.
    QSet<bool> refuseMic;
    bool refuseTrack = false;
    bool savedMic = true;
    Release release;

    QList<bool> micCalls;
    QList<SoundType> sounds;
    QList<std::pair<bool, bool>> updates;
    QStringList saves;
    QStringList errors;
    QList<bool> trackEnabled;
    QList<double> gains;
    QList<PttTrackCall> pttTracks;
    // maxInFlight keeps the highest number of room switches that were ever running together; 1
    // shows that they never overlapped.
    int inFlight = 0, maxInFlight = 0;
    int deafenApplied = 0, volumesApplied = 0, refreshes = 0, republishes = 0, hotkeySyncs = 0;

    bool hasRoom() const override { return room; }
    bool hasLocalParticipant() const override { return local; }
    bool connected() const override { return isConnected; }
    bool maySpeak() const override { return speak; }
    bool roomSettled() const override { return settled; }
    bool hasMicPublication() const override { return publication; }
    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        // Recorded before the wait and before any refusal, so micCalls lists attempts, including
        // held and failed ones.
        micCalls.push_back(enabled);
        maxInFlight = std::max(maxInFlight, ++inFlight);
        if (holdMic)
            co_await qCoro(&release, &Release::go);
        // Counted down before the throw; otherwise a refused switch would look as if it were still
        // running.
        --inFlight;
        if (refuseMic.contains(enabled))
            throw std::runtime_error("refused");
    }
    void publishMicAfterReconnect() override { ++republishes; }
    QString micTrackId() const override { return trackId; }
    void setMicTrackEnabled(bool enabled) override
    {
        // Throws before recording, so trackEnabled lists only the changes the track accepted.
        if (refuseTrack)
            throw std::runtime_error("track gone");
        trackEnabled.push_back(enabled);
    }
    void setMicTrackVolume(double gain) override { gains.push_back(gain); }
    void setPttTrack(const QString &id, double gain, bool cue) override { pttTracks.push_back({id, gain, cue}); }
    void applyDeafenedToRemote() override { ++deafenApplied; }
    void applyVolumesToRemote() override { ++volumesApplied; }
    void refresh() override { ++refreshes; }
    void play(SoundType sound) override { sounds.push_back(sound); }
    void sendStateUpdate(bool mic, bool ptt) override { updates.push_back({mic, ptt}); }
    void showError(const QString &key) override { errors.push_back(key); }
    void pttHotkeySync() override { ++hotkeySyncs; }
    void saveMicEnabled(bool on) override { saves.push_back(QStringLiteral("mic=%1").arg(on)); }
    void saveDeafened(bool on) override { saves.push_back(QStringLiteral("deafened=%1").arg(on)); }
    QCoro::Task<> savePushToTalk(bool on) override
    {
        saves.push_back(QStringLiteral("ptt=%1").arg(on));
        co_return;
    }
    QCoro::Task<> saveMuteSounds(bool on) override
    {
        saves.push_back(QStringLiteral("cue=%1").arg(on));
        co_return;
    }
    QCoro::Task<> saveInputVolume(double volume) override
    {
        saves.push_back(QStringLiteral("input=%1").arg(volume));
        co_return;
    }
    QCoro::Task<bool> savedMicEnabled() override { co_return savedMic; }
};

// The buttons start a room switch without giving the test a task to await, so this runs the event
// loop until no switch is left. It gives up after 2000 ms and returns false, which is why callers
// wrap it in QVERIFY.
bool settle(MicControls &controls)
{
    return QTest::qWaitFor([&] { return !controls.switching(); }, 2000);
}

} // namespace

class TestMicControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachOperationPlaysReportsAndSaves_data()
    {
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("sound"); // -1: none
        // sentMic and sentPtt are the two arguments of the single state update expected. They can
        // differ from micAfter: in push-to-talk mode the microphone is reported as on while the
        // track waits for the key.
        QTest::addColumn<bool>("sentMic");
        QTest::addColumn<bool>("sentPtt");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<bool>("micAfter");

        const int none = -1;
        // The mic button lifts the deafening. The update says the microphone is on, but it stays
        // closed since the key is not held, and the mic setting is not saved in this mode.
        QTest::newRow("mic button, push-to-talk, deafened")
            << true << true << false << "mic" << int(SoundType::soundUndeafen) << true << false
            << QStringList{"deafened=0"} << false;
        QTest::newRow("mic button, deafened") << false << true << false << "mic" << int(SoundType::soundUndeafen)
                                              << true << false << QStringList{"deafened=0", "mic=1"} << true;
        QTest::newRow("mic button") << false << false << true << "mic" << int(SoundType::micMuted) << false << false
                                    << QStringList{"mic=0"} << false;
        // Here the button mutes push-to-talk itself: the microphone was closed already, so only
        // the sound and the update tell, and nothing is saved.
        QTest::newRow("mic button, push-to-talk") << true << false << false << "mic" << int(SoundType::micMuted)
                                                  << false << false << QStringList{} << false;
        // The microphone closes, but "mic=0" must not be saved: closing it is a side effect of
        // deafening, not the user's microphone choice.
        QTest::newRow("deafen switch on") << false << false << true << "deafen" << int(SoundType::soundDeafen)
                                          << false << false << QStringList{"deafened=1"} << false;
        QTest::newRow("deafen switch off") << false << true << false << "deafen" << int(SoundType::soundUndeafen)
                                           << true << false << QStringList{"deafened=0", "mic=1"} << true;
        // The key is pressed often and its state is temporary, so neither edge may play one of
        // these sounds or write a setting.
        QTest::newRow("key down") << true << false << false << "down" << none << true << true << QStringList{} << true;
        QTest::newRow("key up") << true << false << true << "up" << none << true << false << QStringList{} << false;
        QTest::newRow("push-to-talk mode on")
            << false << false << true << "pttOn" << none << true << false << QStringList{"ptt=1"} << false;
        // Leaving the mode opens the microphone again according to savedMicEnabled(), which the
        // host answers with true here.
        QTest::newRow("push-to-talk mode off")
            << true << false << false << "pttOff" << none << true << false << QStringList{"ptt=0", "mic=1"} << true;
    }
    void eachOperationPlaysReportsAndSaves()
    {
        QFETCH(bool, ptt);
        QFETCH(bool, deafened);
        QFETCH(bool, micOn);
        QFETCH(QString, op);
        QFETCH(int, sound);
        QFETCH(bool, sentMic);
        QFETCH(bool, sentPtt);
        QFETCH(QStringList, saved);
        QFETCH(bool, micAfter);

        FakeMicHost host;
        MicControls controls(host);
        // A reference to the live state: the starting point is written through it without any host
        // call being recorded, and the final check reads the same object.
        voice::MicState &s = controls.state();
        s.pushToTalk = ptt;
        s.micEnabled = micOn;
        s.deafened = deafened;
        // Makes the undeafening rows open the microphone again; the rows that do not start
        // deafened leave it without effect.
        s.micBeforeDeafen = true;
        // Deafening in push-to-talk mode also mutes the key, so the deafened row has to start with
        // both set to be a state the controls could have reached.
        s.pttMuted = ptt && deafened;
        // Only the "key up" row starts with the key held, since a release needs a press to end.
        s.pttActive = op == QLatin1String("up");

        if (op == QLatin1String("mic"))
            controls.toggleMic();
        else if (op == QLatin1String("deafen"))
            controls.toggleDeafen();
        else if (op == QLatin1String("down"))
            controls.activatePtt();
        else if (op == QLatin1String("up"))
            controls.deactivatePtt();
        else
            testsupport::await(controls.setPttEnabled(op == QLatin1String("pttOn")));
        QVERIFY(settle(controls));

        QCOMPARE(host.sounds, sound < 0 ? QList<SoundType>{} : QList<SoundType>{SoundType(sound)});
        // The whole list is compared, so a second update for the same operation fails the row as
        // well.
        QCOMPARE(host.updates, (QList<std::pair<bool, bool>>{{sentMic, sentPtt}}));
        QCOMPARE(host.saves, saved);
        QCOMPARE(s.micEnabled, micAfter);
        QVERIFY(host.refreshes > 0);
    }

    void roomSwitchesRunOneAtATimeTowardTheLatestWish()
    {
        FakeMicHost host;
        host.holdMic = true;
        MicControls controls(host);
        // The microphone starts on, so the four presses wish for off, on, off, on while the first
        // switch is still waiting.
        controls.toggleMic(); // off: runs, held
        controls.toggleMic(); // on
        controls.toggleMic(); // off
        controls.toggleMic(); // on: the wish that counts
        QCOMPARE(host.micCalls, QList<bool>{false});
        // Cleared before the emit: the follow-up switch would otherwise wait for a signal that is
        // not sent again.
        host.holdMic = false;
        Q_EMIT host.release.go();
        QVERIFY(settle(controls));
        // Four presses cost two room calls: the off that was in flight, then the on that was
        // wished last. The two presses in between never reach the room.
        QCOMPARE(host.micCalls, (QList<bool>{false, true}));
        QVERIFY(controls.state().micEnabled);
        QVERIFY(host.errors.isEmpty());
    }

    void aModeSwitchWaitsForTheSwitchInFlight()
    {
        FakeMicHost host;
        host.holdMic = true;
        MicControls controls(host);
        controls.toggleMic(); // off, held
        // Started but not awaited, because it cannot finish while the switch ahead of it is held.
        auto mode = controls.setPttEnabled(true);
        QCOMPARE(host.micCalls, QList<bool>{false});
        host.holdMic = false;
        Q_EMIT host.release.go();
        testsupport::await(std::move(mode));
        // Off was already done; the mode switch only opened it again, never two at once.
        QCOMPARE(host.micCalls, (QList<bool>{false, true}));
        // The list above shows the order of the calls only; this shows that the second began after
        // the first had ended.
        QCOMPARE(host.maxInFlight, 1);
        QCOMPARE(host.updates.last(), (std::pair<bool, bool>{true, false}));
    }

    void aRefusedSwitchClosesTheGateOrShowsTheRealState_data()
    {
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<bool>("hasTrack");
        QTest::addColumn<bool>("trackRefuses");
        QTest::addColumn<bool>("micAfter");
        QTest::addColumn<bool>("error");
        // True when the track was disabled and its gain set to 0.0, which silences the microphone
        // locally although the room kept it on.
        QTest::addColumn<bool>("gateClosed");

        // The user asked for silence and gets it through the track, so the microphone shows as off
        // and no error appears.
        QTest::newRow("refused mute, gate closed instead") << false << true << false << false << false << true;
        // Without a track there is nothing to shut locally. The microphone is still open, so the
        // state must go back to on, with an error, rather than claim a mute that did not happen.
        QTest::newRow("refused mute, no track") << false << false << false << true << true << false;
        QTest::newRow("refused mute, track refuses too") << false << true << true << true << true << false;
        // A refused unmute leaves the microphone closed, which is the harmless direction: the
        // state returns to off and the gate is not touched.
        QTest::newRow("refused unmute") << true << true << false << false << true << false;
    }
    void aRefusedSwitchClosesTheGateOrShowsTheRealState()
    {
        QFETCH(bool, turnOn);
        QFETCH(bool, hasTrack);
        QFETCH(bool, trackRefuses);
        QFETCH(bool, micAfter);
        QFETCH(bool, error);
        QFETCH(bool, gateClosed);

        FakeMicHost host;
        // Only the direction under test is refused, and the state starts at its opposite so that
        // one press asks for it.
        host.refuseMic = {turnOn};
        host.refuseTrack = trackRefuses;
        if (!hasTrack)
            host.trackId.clear();
        MicControls controls(host);
        controls.state().micEnabled = !turnOn;
        controls.toggleMic();
        QVERIFY(settle(controls));

        QCOMPARE(controls.state().micEnabled, micAfter);
        QCOMPARE(host.errors, error ? QStringList{"voice_mic_change_failed"} : QStringList{});
        // Both lists must hold exactly one entry, false and 0.0; the comparison gives a bool, so
        // the same line also proves that the other rows did not close the gate.
        QCOMPARE(host.trackEnabled == QList<bool>{false} && host.gains == QList<double>{0.0}, gateClosed);

        if (gateClosed) {
            // Unmuting later opens the gate it closed.
            host.refuseMic.clear();
            controls.toggleMic();
            QVERIFY(settle(controls));
            // The room call alone would leave the user unheard: the track was disabled with gain
            // 0.0, so it has to be enabled and its gain brought back to 1.0 too.
            QCOMPARE(host.micCalls.last(), true);
            QCOMPARE(host.trackEnabled.last(), true);
            QCOMPARE(host.gains.last(), 1.0);
        }
    }

    void undeafeningOpensTheMicOnlyForWhoMaySpeak_data()
    {
        QTest::addColumn<bool>("speak");
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("micAfter");

        QTest::newRow("may speak") << true << false << true;
        QTest::newRow("speak right lost while deafened") << false << false << false;
        QTest::newRow("server-muted while deafened") << true << true << false;
    }
    void undeafeningOpensTheMicOnlyForWhoMaySpeak()
    {
        QFETCH(bool, speak);
        QFETCH(bool, serverMuted);
        QFETCH(bool, micAfter);

        FakeMicHost host;
        MicControls controls(host);
        // The first press deafens with the microphone on, so there is an open microphone to return
        // to later.
        controls.toggleDeafen();
        QVERIFY(settle(controls));
        // The rights change between the two presses: what was remembered when deafening must be
        // checked against what is allowed now.
        host.speak = speak;
        controls.state().serverMuted = serverMuted;
        // Drops what the first press left behind, so the checks see the undeafening alone.
        host.micCalls.clear();
        host.volumesApplied = 0;
        controls.toggleDeafen();
        QVERIFY(settle(controls));

        QCOMPARE(controls.state().micEnabled, micAfter);
        // When speaking is not allowed, the room must not be asked at all, not even to switch off
        // again.
        QCOMPARE(host.micCalls, micAfter ? QList<bool>{true} : QList<bool>{});
        QCOMPARE(host.updates.last().first, micAfter);
        // Hearing the others again does not depend on the right to speak, so the volumes are
        // applied in all three rows.
        QCOMPARE(host.volumesApplied, 1);
    }

    void theKeyOpensOnlyWhatTheGateAllows_data()
    {
        QTest::addColumn<bool>("speak");
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("pttMuted");
        QTest::addColumn<bool>("opens");

        QTest::newRow("free") << true << false << false << true;
        QTest::newRow("no speak right") << false << false << false << false;
        QTest::newRow("server-muted") << true << true << false << false;
        QTest::newRow("push-to-talk muted") << true << false << true << false;
    }
    void theKeyOpensOnlyWhatTheGateAllows()
    {
        QFETCH(bool, speak);
        QFETCH(bool, serverMuted);
        QFETCH(bool, pttMuted);
        QFETCH(bool, opens);

        FakeMicHost host;
        host.speak = speak;
        MicControls controls(host);
        controls.state().inputVolume = 0.7;
        testsupport::await(controls.setPttEnabled(true));
        QVERIFY(settle(controls));
        controls.state().serverMuted = serverMuted;
        controls.state().pttMuted = pttMuted;
        // The fields above were written directly, which the controls do not notice, so the gate
        // has to be computed again by hand.
        controls.updatePttGate();
        // A closed gate passes an empty track id, while the gain and the cue setting are still
        // handed over unchanged.
        QCOMPARE(host.pttTracks.last().trackId, opens ? QStringLiteral("mic-1") : QString());
        QCOMPARE(host.pttTracks.last().gain, 0.7);
        QVERIFY(host.pttTracks.last().cue);

        host.updates.clear();
        home::PushToTalk &key = controls; // as the window's key handling drives it
        QVERIFY(key.pttMode());
        key.activate();
        // A held key can report itself as pressed again; the second call must not send another
        // update. With the gate closed, not even the first one sends.
        key.activate();
        QCOMPARE(host.updates.size(), opens ? 1 : 0);
        // In push-to-talk mode the track itself stays shut: only the hook lets sound through.
        QCOMPARE(host.trackEnabled.last(), false);
        QCOMPARE(host.gains.last(), 0.0);
    }

    void aRestartedMicStaysShutInPushToTalkMode_data()
    {
        QTest::addColumn<bool>("ptt");
        QTest::newRow("push-to-talk") << true;
        QTest::newRow("open microphone") << false;
    }
    void aRestartedMicStaysShutInPushToTalkMode()
    {
        QFETCH(bool, ptt);
        FakeMicHost host;
        MicControls controls(host);
        controls.state().pushToTalk = ptt;
        controls.state().inputVolume = 0.6;
        // The state was set directly, so the lists are empty until this call and the counts below
        // belong to it alone. A restarted track gets the input volume in both modes.
        controls.micRestarted();
        QCOMPARE(host.gains, QList<double>{0.6});
        // In push-to-talk mode the new track has to be disabled and given to the hook again; with
        // an open microphone neither happens.
        QCOMPARE(host.trackEnabled, ptt ? QList<bool>{false} : QList<bool>{});
        QCOMPARE(host.pttTracks.size(), ptt ? 1 : 0);
    }

    void theCueSwitchReachesTheHookWithoutARoom()
    {
        FakeMicHost host;
        host.room = false;
        MicControls controls(host);
        // The choice is saved and handed to the hook even when no call is running, so it is
        // already in place for the next one.
        testsupport::await(controls.setMuteSoundsEnabled(false));
        QCOMPARE(host.saves, QStringList{"cue=0"});
        QVERIFY(!host.pttTracks.isEmpty() && !host.pttTracks.last().cue);
    }

    void inPushToTalkModeTheRoomSendsWhileTheKeyMayBeUsed_data()
    {
        QTest::addColumn<QString>("steps"); // m: mic button, d: deafen, s/S: server mute on/off
        QTest::addColumn<QList<bool>>("roomMic");
        QTest::newRow("push-to-talk muted and back") << "mm" << QList<bool>{false, true};
        QTest::newRow("deafened and back") << "dd" << QList<bool>{false, true};
        QTest::newRow("deafened, undeafened by the mic button") << "dm" << QList<bool>{false, true};
        QTest::newRow("server mute and lifted") << "sS" << QList<bool>{false, true};
    }
    void inPushToTalkModeTheRoomSendsWhileTheKeyMayBeUsed()
    {
        QFETCH(QString, steps);
        QFETCH(QList<bool>, roomMic);
        FakeMicHost host;
        MicControls controls(host);
        testsupport::await(controls.setPttEnabled(true));
        QVERIFY(settle(controls));
        // Entering the mode makes room switches of its own, which are not part of the expected
        // list.
        host.micCalls.clear();
        // Each step settles before the next. Two opposite wishes in a row could otherwise merge
        // into fewer room calls, and the list would no longer show that every step reached the
        // room.
        for (const QChar step : steps) {
            if (step == 'm')
                controls.toggleMic();
            else if (step == 'd')
                controls.toggleDeafen();
            else
                controls.setServerMuted(step == 's');
            QVERIFY(settle(controls));
        }
        // Each pair closes the room's microphone and opens it again. It must end open, or the key
        // would have nothing to send through.
        QCOMPARE(host.micCalls, roomMic);
        // The key works again afterwards.
        host.updates.clear();
        controls.activatePtt();
        QCOMPARE(host.updates.size(), 1);
        QCOMPARE(host.pttTracks.last().trackId, QStringLiteral("mic-1"));
    }

    void pushToTalkOffWhileDeafenedKeepsTheMicForLater()
    {
        FakeMicHost host;
        host.savedMic = true;
        MicControls controls(host);
        testsupport::await(controls.setPttEnabled(true));
        controls.toggleDeafen();
        QVERIFY(settle(controls));
        // Removes what entering the mode and deafening have saved, leaving only what switching the
        // mode off writes.
        host.saves.clear();
        testsupport::await(controls.setPttEnabled(false));
        QVERIFY(settle(controls));
        // Deafened means the microphone stays closed for now; the saved "on" goes to
        // micBeforeDeafen instead, to be used when the deafening is lifted.
        QVERIFY(!controls.state().micEnabled);
        QVERIFY(controls.state().micBeforeDeafen);
        QCOMPARE(host.saves, (QStringList{"ptt=0", "mic=1"}));
    }

    void theMicTestKeepsTheFirstStateItTook()
    {
        FakeMicHost host;
        MicControls controls(host);
        controls.setMicMutedForMonitoring(true);
        // The microphone is already off at this point. Taking the state again would remember
        // "off", and the end of the test would leave the user muted.
        controls.setMicMutedForMonitoring(true);
        QVERIFY(!controls.state().micEnabled);
        controls.setMicMutedForMonitoring(false);
        QVERIFY(settle(controls));
        QVERIFY(controls.state().micEnabled);
        // The repeated request made no room call of its own: one off when it starts, one on when
        // it ends.
        QCOMPARE(host.micCalls, (QList<bool>{false, true}));
        controls.setMicMutedForMonitoring(false); // nothing held: nothing happens
        QVERIFY(settle(controls));
        QCOMPARE(host.micCalls.size(), 2);
        // The muting is temporary, so it must not be saved, heard or reported to the others.
        QVERIFY(host.saves.isEmpty() && host.sounds.isEmpty() && host.updates.isEmpty());
    }

    void aServerDeafenLocksBothSwitches()
    {
        FakeMicHost host;
        MicControls controls(host);
        controls.setServerDeafened(true);
        QVERIFY(settle(controls));
        QVERIFY(controls.state().deafened);
        // Only sounds from the two presses that follow may count; both have to be ignored while
        // the server holds the deafening.
        host.sounds.clear();
        controls.toggleMic();
        controls.toggleDeafen();
        QVERIFY(host.sounds.isEmpty());
        QVERIFY(controls.state().deafened);
        controls.setServerDeafened(false);
        QVERIFY(controls.state().deafened); // lifting it leaves the user's own switch
    }
};

// Release and the test class both rely on moc output from this .cpp; without the include below,
// the signal and the test slots would not link.
VEBRIN_TEST(TestMicControls)
#include "mic_controls_test.moc"
