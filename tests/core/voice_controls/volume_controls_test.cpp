// Output, input and per-user volumes on a recording host and ManualTimers: clamping, the product of
// the output and user (or share) volumes, one save per burst of changes, the flush on leave, and
// deafen's silence of remote tracks.
#include "await.h"
#include "core/voice/mic_controls.h"
#include "core/voice/volume_controls.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using voice::RemoteMember;
using voice::VolumeControls;

namespace {

// Records what VolumeControls does to remote tracks: the last volume and enabled state per track,
// and each publication change and saved output volume in order. The tests set volumes through the
// controls and read the result here, while per-user saves go to the callback in Fixture once a
// timer fires or flush is called. A track missing from volumes was never given one, which is how
// the deafened test tells that nothing was applied.
class FakeVolumeHost final : public voice::VolumeHost
{
public:
    bool isDeafened = false;
    std::vector<RemoteMember> members;
    QHash<QString, double> volumes;
    QHash<QString, bool> enabled;
    QStringList publications;
    QList<double> savedOutput;

    bool hasRoom() const override { return true; }
    bool deafened() const override { return isDeafened; }
    std::vector<RemoteMember> remoteMembers() const override { return members; }
    void setTrackVolume(const QString &trackId, double volume) override { volumes.insert(trackId, volume); }
    // A track nobody has switched counts as enabled.
    bool trackEnabled(const QString &trackId) const override { return enabled.value(trackId, true); }
    void setTrackEnabled(const QString &trackId, bool on) override { enabled.insert(trackId, on); }
    void setPublicationEnabled(const QString &identity, const QString &trackId, bool on) override
    {
        // The flag is written as a number, so a disabled publication reads "ada-voice/voice-1=0".
        publications.push_back(QStringLiteral("%1/%2=%3").arg(identity, trackId).arg(on));
    }
    void refresh() override {}
    QCoro::Task<> saveOutputVolume(double volume) override
    {
        savedOutput.push_back(volume);
        co_return;
    }
};

// The controls are declared last because they are built from the host, the timers and a callback
// that appends to writes; all of these exist before them and outlive them. The callback captures
// this, so a Fixture must not be copied or moved.
struct Fixture
{
    testsupport::ManualTimers timers;
    FakeVolumeHost host;
    QList<std::pair<QString, double>> writes;
    VolumeControls controls{host, timers, [this](const QString &id, double v) { writes.push_back({id, v}); }};

    Fixture()
    {
        // One member with a voice track and a share track, told apart by the flag; the 0.5 is the
        // volume of the share.
        host.members = {RemoteMember{QStringLiteral("ada-voice"),
                                     0.5,
                                     {{QStringLiteral("voice-1"), false}, {QStringLiteral("share-1"), true}}}};
        // Tracks belong to the identity "ada-voice" but volumes are set for the user "ada"; this
        // map joins the two.
        controls.setIdentityToUserId({{QStringLiteral("ada-voice"), QStringLiteral("ada")}});
    }
};

} // namespace

class TestVolumeControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void volumesAreClampedStoredAndSaved_data()
    {
        QTest::addColumn<double>("output");
        QTest::addColumn<double>("stored");
        // The output volume runs from 0 to 2, so 3.0 is stored as 2.0.
        QTest::newRow("above range") << 3.0 << 2.0;
        QTest::newRow("below range") << -1.0 << 0.0;
        QTest::newRow("in range") << 1.5 << 1.5;
    }
    void volumesAreClampedStoredAndSaved()
    {
        QFETCH(double, output);
        QFETCH(double, stored);
        Fixture f;
        testsupport::await(f.controls.setOutputVolume(output));
        QCOMPARE(f.controls.outputVolume(), stored);
        QCOMPARE(f.host.savedOutput, QList<double>{stored});
        // No volume was set for Ada, so her voice plays at the output volume times 1. The clamped
        // value has to reach the track, not the one asked for.
        QCOMPARE(f.host.volumes.value("voice-1"), stored);
    }

    void theInputVolumeIsClampedToOne()
    {
        // A host with no room, participant or microphone track: the input volume must be clamped
        // and saved even when there is nothing to apply it to. Saved values are the only thing it
        // records.
        struct NoMic final : voice::MicHost
        {
            QList<double> saved;
            bool hasRoom() const override { return false; }
            bool hasLocalParticipant() const override { return false; }
            bool connected() const override { return false; }
            bool maySpeak() const override { return true; }
            bool roomSettled() const override { return true; }
            bool hasMicPublication() const override { return false; }
            QCoro::Task<> setMicrophoneEnabled(bool) override { co_return; }
            void publishMicAfterReconnect() override {}
            QString micTrackId() const override { return {}; }
            void setMicTrackEnabled(bool) override {}
            void setMicTrackVolume(double) override {}
            void setPttTrack(const QString &, double, bool) override {}
            void applyDeafenedToRemote() override {}
            void applyVolumesToRemote() override {}
            void refresh() override {}
            void play(SoundType) override {}
            void sendStateUpdate(bool, bool) override {}
            void showError(const QString &) override {}
            void pttHotkeySync() override {}
            void saveMicEnabled(bool) override {}
            void saveDeafened(bool) override {}
            QCoro::Task<> savePushToTalk(bool) override { co_return; }
            QCoro::Task<> saveMuteSounds(bool) override { co_return; }
            QCoro::Task<> saveInputVolume(double v) override
            {
                saved.push_back(v);
                co_return;
            }
            QCoro::Task<bool> savedMicEnabled() override { co_return true; }
        } host;
        voice::MicControls mic(host);
        // The input volume stops at 1, unlike the output and user volumes, which go up to 2: -1.0
        // becomes 0.0 and 1.4 becomes 1.0.
        testsupport::await(mic.setInputVolume(-1.0));
        testsupport::await(mic.setInputVolume(1.4));
        QCOMPARE(host.saved, (QList<double>{0.0, 1.0}));
        QCOMPARE(mic.state().inputVolume, 1.0);
    }

    void aTrackPlaysAtOutputTimesUserOrShareVolume()
    {
        Fixture f;
        testsupport::await(f.controls.setOutputVolume(2.0));
        // Passing the member applies the new volume to its tracks at once; no separate apply call
        // is made before the checks.
        f.controls.setUserVolume(QStringLiteral("ada"), 2.0, f.host.members.front());
        // Each factor is clamped to 2 by itself and the product is not, so 2.0 x 2.0 gives 4.0.
        QCOMPARE(f.host.volumes.value("voice-1"), 4.0);
        // Ada's own 2.0 plays no part in her share; with it the result would be 2.0.
        QCOMPARE(f.host.volumes.value("share-1"), 1.0); // 2 x the share's 0.5
        f.host.members.front().shareVolume = 0.0; // muted or not watched
        // The share volume was changed behind the controls' back, so they have to be told to read
        // the members again.
        f.controls.applyVolumeToRemoteTracks();
        QCOMPARE(f.host.volumes.value("share-1"), 0.0);
        QCOMPARE(f.host.volumes.value("voice-1"), 4.0);
    }

    void aBurstOfChangesIsSavedOnce()
    {
        Fixture f;
        f.controls.setUserVolume(QStringLiteral("ada"), 0.3);
        f.controls.setUserVolume(QStringLiteral("ada"), 0.6);
        f.controls.setUserVolume(QStringLiteral("bob"), 1.8);
        f.controls.setUserVolume(QStringLiteral("ada"), 2.5);
        // One pending save per user, not per change: four changes leave two timers.
        QCOMPARE(f.timers.activeCount(500ms), 2);
        QVERIFY(f.writes.isEmpty());
        // Fires until no 500 ms timer is left; the work is in the condition.
        while (f.timers.fire(500ms)) {
        }
        // Ada's last change came after Bob's and started her wait anew, so his save comes first.
        // Her 0.3 and 0.6 are never written, and 2.5 is saved as 2.0.
        QCOMPARE(f.writes, (QList<std::pair<QString, double>>{{"bob", 1.8}, {"ada", 2.0}}));
    }

    void leavingFlushesWhatIsPending()
    {
        Fixture f;
        f.controls.setUserVolume(QStringLiteral("ada"), 0.4);
        f.controls.setUserVolume(QStringLiteral("bob"), 0.9);
        f.controls.flush();
        QCOMPARE(f.writes, (QList<std::pair<QString, double>>{{"ada", 0.4}, {"bob", 0.9}}));
        // The flush has to cancel the timers as well as write; one left running would save a
        // second time after the leave.
        QCOMPARE(f.timers.activeCount(500ms), 0);
        QVERIFY(!f.timers.fireNext());
        QCOMPARE(f.writes.size(), 2);
    }

    void whileDeafenedVolumesAreKeptButNotApplied()
    {
        Fixture f;
        f.host.isDeafened = true;
        testsupport::await(f.controls.setOutputVolume(1.5));
        f.controls.setUserVolume(QStringLiteral("ada"), 0.5, f.host.members.front());
        // Empty rather than zero: while deafened no volume is sent to the tracks at all.
        QVERIFY(f.host.volumes.isEmpty());
        QCOMPARE(f.controls.userVolumes().value("ada"), 0.5);
        QCOMPARE(f.host.savedOutput, QList<double>{1.5});

        // Deafening works by disabling tracks and their publications, the share included, and
        // leaves the stored volumes alone.
        f.controls.applyDeafenedToRemoteTracks();
        QCOMPARE(f.host.enabled.value("voice-1"), false);
        QCOMPARE(f.host.publications, (QStringList{"ada-voice/voice-1=0", "ada-voice/share-1=0"}));
        f.host.isDeafened = false;
        f.controls.applyDeafenedToRemoteTracks();
        // Brings back what was set while deafened: 1.5 for the output times 0.5 for Ada gives
        // 0.75.
        f.controls.applyVolumeToRemoteTracks();
        QCOMPARE(f.host.enabled.value("voice-1"), true);
        QCOMPARE(f.host.volumes.value("voice-1"), 0.75);
    }

    void aTrackArrivingWhileDeafenedStaysSilentAfterItStarts()
    {
        Fixture f;
        bool deafened = true;
        int polls = 0;
        f.host.enabled.insert("late", true);
        // The lambdas refer to locals of this test, which is fine because the task is awaited
        // before the function ends.
        auto task = f.controls.silenceArrival(
            QStringLiteral("late"), [&] { return deafened; },
            [&] {
                // The track starts and turns itself on again on the third turn.
                if (++polls == 3)
                    f.host.enabled.insert("late", true);
                return polls >= 3;
            });
        // Checked before the await: the track has to be silenced as soon as the call is made,
        // without waiting for it to start.
        QCOMPARE(f.host.enabled.value("late"), false);
        testsupport::await(std::move(task));
        // The third poll enabled the track and reported it started, so it must be disabled once
        // more after that answer.
        QCOMPARE(f.host.enabled.value("late"), false);
        // Once the track has started the polling ends; a fourth question would make this 4.
        QCOMPARE(polls, 3);
    }

    void theMenuIdOfAParticipant_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("expected"); // "-": none
        // A user id wins over the identity, and the spaces around it are removed.
        QTest::newRow("mapped") << " ada " << "x" << "ada";
        QTest::newRow("identity") << "" << " bob " << "bob";
        QTest::newRow("bot") << "" << "bot:42" << "42";
        // A user id of spaces counts as missing, and with no identity to fall back on there is no
        // id at all.
        QTest::newRow("none") << " " << "" << "-";
    }
    void theMenuIdOfAParticipant()
    {
        QFETCH(QString, userId);
        QFETCH(QString, identity);
        QFETCH(QString, expected);
        // The dash turns an absent id into text, so that one string column can hold both outcomes.
        QCOMPARE(voice::voiceMenuUserId(userId, identity).value_or(QStringLiteral("-")), expected);
    }
};

VEBRIN_TEST(TestVolumeControls)
#include "volume_controls_test.moc"
