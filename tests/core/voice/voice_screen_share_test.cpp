// The local screen share on the scripted room: who may start one, the start through the picker
// (capture, publish on the share's feed, sender plan, announcement, report), the failures on the
// way and what they leave behind, the stop in order, and the live changes that re-plan the
// encoder or swap a new capture into the published track.
#include "engine_fixture.h"
#include "test_registry.h"

using namespace voicetest;
using voice::ScreenShareScreens;

Q_DECLARE_METATYPE(ScreenShareOptions)

namespace {

constexpr qint64 kAdmin = 0x40;
constexpr qint64 kStream = 0x4000;
constexpr qint64 kConnectSpeak = 0x180;

ScreenShareOptions options(const QString &resolution, int fps, bool sound, int bitrateKbps = 0)
{
    ScreenShareOptions o;
    o.settings.resolution = resolution;
    o.settings.maxFps = fps;
    if (bitrateKbps > 0) {
        o.settings.bitrateAuto = false;
        o.settings.bitrateKbps = bitrateKbps;
    }
    o.shareAudio = sound;
    return o;
}

// The engine in "Lounge" with the share's screens scripted: the picker answers with `picked`
// (nothing: closed) once `pickerGate` opens, when one is given.
struct ShareRun : Fixture
{
    std::optional<ScreenShareScreens::Picked> picked;
    std::optional<Gate<bool>> pickerGate;
    std::optional<ScreenShareOptions> quality;
    int pickerOpened = 0;
    QList<bool> wakeLock;

    explicit ShareRun(qint64 bits = kConnectSpeak | kStream)
    {
        services.permissions = bits;
        ScreenShareScreens screens;
        screens.pickSource = [this](ScreenShareScreens::PickRequest) -> QCoro::Task<std::optional<ScreenShareScreens::Picked>> {
            ++pickerOpened;
            if (pickerGate) {
                auto waiting = pickerGate->wait();
                co_await std::move(waiting);
            }
            co_return std::optional<ScreenShareScreens::Picked>(picked); // a copy: co_return moves a member
        };
        screens.pickQuality = [this](ScreenShareOptions) -> QCoro::Task<std::optional<ScreenShareOptions>> {
            co_return std::optional<ScreenShareOptions>(quality);
        };
        screens.wakeLock = [this](bool held) { wakeLock << held; };
        engine->screenShare().setScreens(screens);
    }
    // The engine goes first: its last teardown still lets go of the wake lock recorded here.
    ~ShareRun() { engine.reset(); }
    bool inRoom()
    {
        join();
        return joined() && media.room();
    }
    void pick(const ScreenShareOptions &o, const QString &source = QStringLiteral("screen:0"))
    {
        picked = ScreenShareScreens::Picked{source, QStringLiteral("Screen 1"), false, o};
    }
    voice::ScreenShareControls &share() { return engine->screenShare(); }
    void toggle() { run(share().toggleScreenShare()); }
    QStringList shareLog() const
    {
        QStringList out;
        for (const QString &line : services.log)
            if (line.startsWith(u"capture") || line.startsWith(u"room:share") || line.startsWith(u"room:unshare") ||
                line.startsWith(u"room:replace") || line.startsWith(u"room:attribute") || line.startsWith(u"sender:") ||
                line.startsWith(u"voice_state_update") || line.startsWith(u"snack:") || line.startsWith(u"save:share"))
                out << line;
        return out;
    }
    void clearLog() { services.log.clear(); }
};

} // namespace

class TestScreenShareControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // From the button to a live share: the picked options are stored, the screen captured at the
    // preset (the plan then follows the first frame), published, planned, announced, reported.
    void aStartGoesThroughThePickerToALiveShare()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("1080p"), 30, true));
        fx.media.captureSize = QSize(2560, 1440);
        fx.clearLog();
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        QVERIFY(fx.state().screenSharing);
        const QStringList log = fx.shareLog();
        QCOMPARE(log.value(0), QStringLiteral("save:share ") + options(QStringLiteral("1080p"), 30, true).toString());
        QCOMPARE(log.value(1), QStringLiteral("capture screen:0 1920x1080@30 +sound"));
        QCOMPARE(log.value(2), QStringLiteral("room:share cap1 5000k/3 +sound"));
        QCOMPARE(log.value(3), QStringLiteral("sender:plan 3"));
        QVERIFY(log.value(4).startsWith(QLatin1String("room:attribute 1920x1080@5000,")));
        QCOMPARE(log.value(5), QStringLiteral("voice_state_update:c1 mic=1 share=1"));
        QCOMPARE(fx.share().appliedPlan()->plannedFor, QSize(2560, 1440));
        // The layers are scaled as the sender took them: the top from 2560 to 1920.
        QCOMPARE(fx.share().encodingScale(std::nullopt), std::optional(2560.0 / 1920.0));
        QCOMPARE(fx.share().captureState()->captured, std::optional(QSize(2560, 1440)));
        QVERIFY(fx.share().captureState()->audio);
        QVERIFY(fx.media.stereo.contains(QStringLiteral("cap1-sound")));
        QCOMPARE(fx.wakeLock, QList<bool>{true});
        QCOMPARE(fx.services.lines("sound:").last(), QStringLiteral("sound:%1").arg(int(SoundType::streamStarted)));
    }

    // A sender that takes one encoding, whatever was asked, sends the top layer alone: the plan,
    // the announcement and the live changes say so.
    void aSenderOfOneEncodingSendsTheTopLayerAlone()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("1080p"), 30, false));
        fx.media.captureSize = QSize(2560, 1440);
        fx.media.room()->senderTakesLayers = false;
        fx.clearLog();
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        QStringList log = fx.shareLog();
        QCOMPARE(log.value(1), QStringLiteral("capture screen:0 1920x1080@30"));
        QCOMPARE(log.value(2), QStringLiteral("room:share cap1 5000k/3"));
        QCOMPARE(log.value(3), QStringLiteral("sender:plan 1"));
        QCOMPARE(log.value(4), QStringLiteral("room:attribute 1920x1080@5000"));
        QVERIFY(fx.share().appliedPlan()->profile.lower.isEmpty());
        // Its one encoder sends the capture as it comes, whatever scale the plan gave it.
        QCOMPARE(fx.share().encodingScale(std::nullopt), std::optional(1.0));
        fx.clearLog();
        fx.run(fx.share().applyScreenShareChange(options(QStringLiteral("1080p"), 30, false, 4000)));
        log = fx.shareLog();
        QCOMPARE(log, (QStringList{QStringLiteral("sender:plan 1"), QStringLiteral("room:attribute 1920x1080@4000")}));
    }

    // What a start that does not get to a share leaves: nothing for a closed picker or without the
    // right; the whole published part taken back for a failed publish.
    void aStartThatStopsShortLeavesNothing_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("closePicker");
        QTest::addColumn<QString>("publishFailure");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no stream right: nothing at all") << kConnectSpeak << false << QString() << QStringList{};
        QTest::newRow("picker closed: nothing stored or sent") << (kConnectSpeak | kStream) << true << QString()
                                                             << QStringList{};
        QTest::newRow("publish refused: taken back, reported")
            << (kConnectSpeak | kAdmin) << false << QStringLiteral("refused")
            << QStringList{QStringLiteral("save:share ") + options(QStringLiteral("720p"), 30, true).toString(),
                           QStringLiteral("capture screen:0 1280x720@30 +sound"), QStringLiteral("room:share cap1 3000k/3 +sound"),
                           QStringLiteral("room:unshare"), QStringLiteral("capture:stop cap1"),
                           QStringLiteral("capture:stop sound cap1"), QStringLiteral("snack:screen_sharing_error_with"),
                           QStringLiteral("voice_state_update:c1 mic=1")};
    }
    void aStartThatStopsShortLeavesNothing()
    {
        QFETCH(qint64, bits);
        QFETCH(bool, closePicker);
        QFETCH(QString, publishFailure);
        QFETCH(QStringList, expected);
        ShareRun fx(bits);
        QVERIFY(fx.inRoom());
        if (!closePicker)
            fx.pick(options(QStringLiteral("720p"), 30, true));
        fx.media.captureSize = QSize(1280, 720);
        fx.media.room()->sharePublishFailure = publishFailure;
        fx.clearLog();
        fx.toggle();
        QCOMPARE(fx.shareLog(), expected);
        QCOMPARE(fx.pickerOpened, (bits & (kStream | kAdmin)) ? 1 : 0);
        QVERIFY(!fx.share().isScreenSharing() && !fx.state().screenSharing);
        QVERIFY(!fx.share().appliedPlan() && !fx.share().captureState());
        QVERIFY(fx.media.stereo.isEmpty());
    }

    // A failed sound capture falls back to the picture alone; a first frame that never comes
    // publishes the preset's layers without a plan.
    void aShareGoesOnWithoutWhatItCouldNotHave()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, true));
        fx.media.soundCaptureFailure = QStringLiteral("no monitor");
        fx.media.captureSize = std::nullopt;
        fx.clearLog();
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        QCOMPARE(fx.shareLog().mid(1, 3), (QStringList{QStringLiteral("capture screen:0 1280x720@30 +sound"),
                                                      QStringLiteral("capture screen:0 1280x720@30"),
                                                      QStringLiteral("room:share cap1 3000k/3")}));
        QVERIFY(!fx.share().captureState()->audio);
        QVERIFY(!fx.share().appliedPlan());
        QVERIFY(fx.services.lines("sender:").isEmpty());
    }

    // A second press while the picker is open starts nothing more.
    void aSecondStartWhileOneRunsIsIgnored()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, false));
        fx.pickerGate = Gate<bool>{};
        fx.toggle();
        fx.toggle();
        QCOMPARE(fx.pickerOpened, 1);
        fx.pickerGate->release(true);
        Fixture::settle();
        QVERIFY(fx.share().isScreenSharing());
        QCOMPARE(fx.services.lines("capture ").size(), 1);
    }

    // The stop, even after the right went: feed out, plan and capture gone, announcement
    // emptied, capture stopped, wake lock let go, screen_sharing false reported twice.
    void theStopTearsDownInOrder()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, true));
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        fx.services.permissions = kConnectSpeak; // for a later join; the live share may still stop
        fx.clearLog();
        fx.toggle();
        QCOMPARE(fx.shareLog(), (QStringList{QStringLiteral("voice_state_update:c1 mic=1"), QStringLiteral("room:unshare"),
                                            QStringLiteral("room:attribute "), QStringLiteral("capture:stop cap1"),
                                            QStringLiteral("capture:stop sound cap1"),
                                            QStringLiteral("voice_state_update:c1 mic=1")}));
        QVERIFY(!fx.share().isScreenSharing() && !fx.state().screenSharing);
        QVERIFY(!fx.share().appliedPlan() && !fx.share().captureState() && !fx.share().videoCapture());
        QVERIFY(fx.media.stereo.isEmpty());
        QCOMPARE(fx.wakeLock, (QList<bool>{true, false}));
    }

    // A stop whose steps fail still runs them all: timers, tracks, stereo marks, plan, capture and
    // announcement are cleared, and the first failure is the one reported.
    void aStopWhoseStepsFailClearsAllAndReportsTheFirst_data()
    {
        QTest::addColumn<QString>("unpublishFailure");
        QTest::addColumn<QString>("stopFailure");
        QTest::addColumn<QString>("clearFailure");
        QTest::addColumn<QString>("reported");
        QTest::newRow("unpublish refused") << QStringLiteral("no feed") << QString() << QString() << QStringLiteral("no feed");
        QTest::newRow("capture stop throws") << QString() << QStringLiteral("pipeline stuck") << QString()
                                             << QStringLiteral("pipeline stuck");
        QTest::newRow("announcement clear refused") << QString() << QString() << QStringLiteral("no grant")
                                                    << QStringLiteral("no grant");
        QTest::newRow("all fail: the unpublish is first") << QStringLiteral("no feed") << QStringLiteral("pipeline stuck")
                                                          << QStringLiteral("no grant") << QStringLiteral("no feed");
        QTest::newRow("stop and clear fail: the clear is first") << QString() << QStringLiteral("pipeline stuck")
                                                                 << QStringLiteral("no grant") << QStringLiteral("no grant");
    }
    void aStopWhoseStepsFailClearsAllAndReportsTheFirst()
    {
        QFETCH(QString, unpublishFailure);
        QFETCH(QString, stopFailure);
        QFETCH(QString, clearFailure);
        QFETCH(QString, reported);
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, true));
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing() && fx.engine->shareStats().running());
        QVERIFY(!fx.share().announced().isEmpty());
        fx.media.room()->shareUnpublishFailure = unpublishFailure;
        fx.media.room()->attributeClearFailure = clearFailure;
        fx.media.captureStopFailure = stopFailure;
        fx.clearLog();
        fx.services.snacks.clear();
        fx.toggle();
        QVERIFY(!fx.share().isScreenSharing() && !fx.state().screenSharing);
        QVERIFY(!fx.engine->shareStats().running());
        QVERIFY(!fx.share().appliedPlan() && !fx.share().captureState() && !fx.share().videoCapture());
        QVERIFY(fx.share().announced().isEmpty());
        QVERIFY(fx.media.stereo.isEmpty());
        QCOMPARE(fx.wakeLock.last(), false);
        const QStringList log = fx.shareLog();
        QVERIFY2(log.contains(QStringLiteral("capture:stop cap1")) && log.contains(QStringLiteral("capture:stop sound cap1")),
                 qPrintable(log.join(u'|')));
        QCOMPARE(fx.services.snacks.size(), 1);
        QCOMPARE(fx.services.snacks[0].key, QStringLiteral("screen_sharing_error_with"));
        const QString error = fx.services.snacks[0].args.value(QStringLiteral("error"));
        QVERIFY2(error.contains(reported), qPrintable(error));
        QCOMPARE(log.last(), QStringLiteral("voice_state_update:c1 mic=1"));
    }

    // Live changes: what needs a new capture swaps one in (plan and capture state follow it);
    // what does not re-plans the encoder; a failed swap keeps the share on the old capture.
    void aLiveChangeReplansOrRecaptures_data()
    {
        QTest::addColumn<ScreenShareOptions>("change");
        QTest::addColumn<QString>("replaceFailure");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("captureFps");
        QTest::newRow("fps up: recaptured")
            << options(QStringLiteral("720p"), 60, false) << QString()
            << QStringList{QStringLiteral("capture screen:0 1280x720@60"), QStringLiteral("room:replace cap2"),
                           QStringLiteral("capture:stop cap1"), QStringLiteral("sender:plan 3")}
            << 60;
        QTest::newRow("bitrate only: encoder") << options(QStringLiteral("720p"), 30, false, 2500) << QString()
                                               << QStringList{QStringLiteral("sender:plan 3")} << 30;
        QTest::newRow("fps down: encoder") << options(QStringLiteral("720p"), 15, false) << QString()
                                           << QStringList{QStringLiteral("sender:plan 3")} << 30;
        QTest::newRow("swap refused: the old capture stays")
            << options(QStringLiteral("720p"), 60, false) << QStringLiteral("no sender")
            << QStringList{QStringLiteral("capture screen:0 1280x720@60"), QStringLiteral("room:replace cap2"),
                           QStringLiteral("capture:stop cap2"), QStringLiteral("snack:screen_share_change_failed")}
            << 30;
    }
    void aLiveChangeReplansOrRecaptures()
    {
        QFETCH(ScreenShareOptions, change);
        QFETCH(QString, replaceFailure);
        QFETCH(QStringList, expected);
        QFETCH(int, captureFps);
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.media.captureSize = QSize(1280, 720);
        fx.pick(options(QStringLiteral("720p"), 30, false));
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        fx.media.room()->shareReplaceFailure = replaceFailure;
        fx.clearLog();
        fx.run(fx.share().applyScreenShareChange(change));
        QStringList log = fx.shareLog();
        log.removeIf([](const QString &l) { return l.startsWith(u"room:attribute"); });
        QCOMPARE(log, expected);
        QVERIFY(fx.share().isScreenSharing());
        QVERIFY(!fx.share().changeBusy());
        QCOMPARE(fx.share().captureState()->captureFps, captureFps);
        QCOMPARE(fx.share().videoCapture()->videoTrackId(), replaceFailure.isEmpty() && captureFps == 60
                                                                ? QStringLiteral("cap2")
                                                                : QStringLiteral("cap1"));
        if (replaceFailure.isEmpty())
            QCOMPARE(fx.share().captureState()->settings, change.settings);
    }

    // The quality dialog's answer is stored and applied; a closed dialog changes nothing.
    void theQualityDialogAppliesWhatItReturns()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, false));
        fx.toggle();
        fx.clearLog();
        fx.run(fx.share().changeScreenShareQuality());
        QVERIFY(fx.shareLog().isEmpty());
        fx.quality = options(QStringLiteral("720p"), 30, false, 3000);
        fx.run(fx.share().changeScreenShareQuality());
        QCOMPARE(fx.shareLog().value(0), QStringLiteral("save:share ") + fx.quality->toString());
        QCOMPARE(fx.share().captureState()->settings.bitrateKbps, 3000);
    }

    // Leaving the room clears the share with it.
    // A fault of the share's capture or of its encoder, as the native half reports it, ends the
    // share with the usual stop and a notice; the call goes on.
    void aFaultOfTheShareEndsIt_data()
    {
        using Part = voice::MediaFault::Part;
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<bool>("ended");
        QTest::newRow("the picture's capture ended") << int(Part::Capture) << "cap1" << true;
        QTest::newRow("the picture's encoder failed") << int(Part::Encoder) << "cap1" << false;
        QTest::newRow("the sound's capture failed") << int(Part::Capture) << "cap1-sound" << false;
    }
    void aFaultOfTheShareEndsIt()
    {
        QFETCH(int, part);
        QFETCH(QString, trackId);
        QFETCH(bool, ended);
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, true));
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        fx.clearLog();
        fx.media.faults(voice::MediaFault{voice::MediaFault::Part(part), trackId, ended, QStringLiteral("gone")});
        Fixture::settle();
        QCOMPARE(
            fx.shareLog(),
            (QStringList{QStringLiteral("snack:voice_share_capture_ended"),
                         QStringLiteral("voice_state_update:c1 mic=1"), QStringLiteral("room:unshare"),
                         QStringLiteral("room:attribute "), QStringLiteral("capture:stop cap1"),
                         QStringLiteral("capture:stop sound cap1"), QStringLiteral("voice_state_update:c1 mic=1")}));
        QVERIFY(!fx.share().isScreenSharing() && !fx.state().screenSharing);
        QVERIFY(fx.joined());
        // Its later faults are nobody's.
        fx.clearLog();
        fx.media.faults(voice::MediaFault{voice::MediaFault::Part(part), trackId, ended, QStringLiteral("gone")});
        Fixture::settle();
        QCOMPARE(fx.shareLog(), QStringList());
    }

    void theSessionsEndClearsTheShare()
    {
        ShareRun fx;
        QVERIFY(fx.inRoom());
        fx.pick(options(QStringLiteral("720p"), 30, true));
        fx.toggle();
        QVERIFY(fx.share().isScreenSharing());
        fx.leave();
        QVERIFY(!fx.share().isScreenSharing() && !fx.share().captureState() && !fx.share().videoCapture());
        QVERIFY(fx.media.stereo.isEmpty());
        QCOMPARE(fx.wakeLock.last(), false);
    }
};

VEBRIN_TEST(TestScreenShareControls)
#include "voice_screen_share_test.moc"
