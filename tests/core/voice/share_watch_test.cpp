// The engine's hooks for watching and for what viewers tell a sharer, on the scripted room: the
// others' pictures and sound, the once-a-second readings the full-screen viewer reads, the 5 s
// statistics of the user's own share, the viewers' reports (only while sharing, a summary past
// 4096 bytes dropped), and the survey after a share with the viewers' count.
#include <QTemporaryDir>

#include "core/boot_support/screen_share_log.h"
#include "core/screen_share/viewer_metrics.h"
#include "core/screen_share/viewer_status.h"
#include "core/utils/permissions/permissions.h"
#include "engine_fixture.h"
#include "test_registry.h"

using namespace voicetest;
using voice::ScreenShareScreens;

namespace {

const QString kBea = QStringLiteral("bea");

struct WatchRun : Fixture
{
    struct Survey
    {
        qint64 ms = 0;
        std::optional<Json> metrics;
    };
    QList<Survey> surveys;
    QTemporaryDir logDir;

    WatchRun()
    {
        services.permissions = permissions::kConnect | permissions::kSpeak | permissions::kStream;
        ScreenShareScreens screens;
        screens.pickSource = [](ScreenShareScreens::PickRequest request)
            -> QCoro::Task<std::optional<ScreenShareScreens::Picked>> {
            co_return ScreenShareScreens::Picked{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), false,
                                                 request.options};
        };
        screens.survey = [this](qint64 ms, std::optional<Json> metrics) { surveys.append({ms, std::move(metrics)}); };
        engine->screenShare().setScreens(screens);
        screen_share_log_io::setTargetForTesting(logDir.filePath(QStringLiteral("share.log")));
    }
    ~WatchRun()
    {
        engine.reset();
        screen_share_log_io::setTargetForTesting(std::nullopt);
    }
    FakeRoom &room() { return *media.room(); }
    QString log() const
    {
        QFile file(logDir.filePath(QStringLiteral("share.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void hear(const QString &topic, const QByteArray &payload, const QString &from = kBea)
    {
        Q_EMIT room().dataReceived(topic, payload, from);
    }
};

media::StatsReport outboundVideo(double bytes)
{
    media::StatsReport r;
    r.type = QStringLiteral("outbound-rtp");
    r.values = Json{{"kind", "video"}, {"bytesSent", bytes}, {"frameWidth", 1280}, {"frameHeight", 720},
                    {"framesPerSecond", 15}, {"framesEncoded", bytes / 1000}};
    return r;
}

// The share connection's reports with its sound: the picture, the sound sender at 128 kbit/s
// and what the connection can send (kbit/s).
QList<media::StatsReport> withSound(double bytes, double availableKbps)
{
    media::StatsReport sound;
    sound.type = QStringLiteral("outbound-rtp");
    sound.values = Json{{"kind", "audio"}, {"bytesSent", bytes / 10}, {"packetsSent", bytes / 100}, {"targetBitrate", 128000}};
    media::StatsReport pair;
    pair.type = QStringLiteral("candidate-pair");
    pair.values = Json{{"nominated", true}, {"availableOutgoingBitrate", availableKbps * 1000}};
    return {outboundVideo(bytes), sound, pair};
}

} // namespace

class TestShareWatchHooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Another member's share: its picture goes into the session's frames, its sound plays at the
    // watch's gain (silent until watched), a watched share is read once a second for the viewer,
    // whose reports go out on the room's data; the room's end takes pictures and watch with it.
    void theOthersSharesArePicturedHeardAndRead()
    {
        WatchRun fx;
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        fx.room().shares = {{kBea, QStringLiteral("v1"), QStringLiteral("a1")}};
        fx.room().others = {{kBea, QStringLiteral("Bea"), false, false, true, false, true, {}}};
        Q_EMIT fx.room().changed();
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::red);
        Q_EMIT fx.room().shareFrame(kBea, picture);
        QCOMPARE(fx.engine->shareFrames().frameOf(kBea).size(), QSize(64, 36));
        QVERIFY(fx.services.log.contains(QStringLiteral("room:volume a1 0")));

        fx.engine->streamWatch().watch(kBea);
        fx.engine->streamWatch().setVolume(kBea, 0.5);
        QVERIFY(fx.services.log.contains(QStringLiteral("room:volume a1 0.5")));
        screen_share::ShareReceiverReading reading;
        reading.trackSid = QStringLiteral("v1");
        reading.width = 1280;
        reading.height = 720;
        reading.fps = 15;
        fx.room().readings.insert(kBea, reading);
        const screen_share::ShareViewerSource source = fx.engine->viewerSource(kBea);
        QVERIFY(!source.read());
        fx.fire(voice::RemoteShareWatch::kReadEvery);
        Fixture::settle();
        QCOMPARE(source.read()->height, 720);
        source.send(screen_share::kViewerTopic, "1280x720 15fps");
        QCOMPARE(fx.room().sent, QStringList{screen_share::kViewerTopic + QStringLiteral(" 1280x720 15fps")});
        // Unwatched: no reading is kept.
        fx.engine->streamWatch().stopWatching(kBea);
        fx.engine->remoteShares().readNow();
        Fixture::settle();
        QVERIFY(!source.read());

        // Its picture track went; the room went.
        Q_EMIT fx.room().shareFrameEnded(kBea);
        QVERIFY(!fx.engine->shareFrames().hasTrack(kBea));
        Q_EMIT fx.room().shareFrame(kBea, picture);
        fx.engine->streamWatch().watch(kBea);
        fx.leave();
        QVERIFY(!fx.engine->shareFrames().hasTrack(kBea));
        QVERIFY(fx.engine->streamWatch().watched().isEmpty());
    }

    // Where the others' shares are drawn reaches the room: the largest view that drew a frame
    // lately, a view that closed or stopped drawing no longer counts.
    void theLargestFreshViewReachesTheRoom()
    {
        WatchRun fx;
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::red);
        Q_EMIT fx.room().shareFrame(kBea, picture);
        voice_view::ShareFrames &frames = fx.engine->shareFrames();
        const auto views = [&] { return fx.services.lines("room:view"); };
        auto tile = std::make_unique<QObject>();
        auto window = std::make_unique<QObject>();
        frames.showAt(kBea, tile.get(), QSize(320, 180));
        frames.showAt(kBea, window.get(), QSize(960, 540));
        frames.showAt(kBea, tile.get(), QSize(320, 180)); // the same again: nothing new
        QCOMPARE(views(), (QStringList{QStringLiteral("room:view bea 320x180"), QStringLiteral("room:view bea 960x540")}));
        window.reset();
        QCOMPARE(views().last(), QStringLiteral("room:view bea 320x180"));
        // The tile stops drawing: after the share's next frames it counts no more.
        for (qint64 i = 0; i <= voice_view::ShareFrames::kFreshFrames; ++i)
            Q_EMIT fx.room().shareFrame(kBea, picture);
        QCOMPARE(views().last(), QStringLiteral("room:view bea 0x0"));
        QCOMPARE(views().size(), 4);
    }

    // A statistics read still out when its share ends and the next one starts belongs to the old
    // share: its answer is dropped, and the new share's own ticks count.
    void aStaleStatisticsReadIsDropped()
    {
        WatchRun fx;
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        fx.run(fx.engine->screenShare().toggleScreenShare());
        QVERIFY(fx.engine->shareStats().running());
        const Gate<QList<media::StatsReport>> held;
        fx.room().statsGate = held;
        fx.fire(voice::ShareStatsLoop::kEvery);
        fx.run(fx.engine->screenShare().toggleScreenShare());
        fx.run(fx.engine->screenShare().toggleScreenShare());
        QVERIFY(fx.engine->shareStats().running());
        held.release({outboundVideo(100000)});
        Fixture::settle();
        QCOMPARE(fx.engine->shareStats().samples(), 0);
        fx.room().shareReports = {outboundVideo(200000)};
        fx.fire(voice::ShareStatsLoop::kEvery);
        QCOMPARE(fx.engine->shareStats().samples(), 1);
    }

    // Neither the sharer's 5 s statistics nor the viewer's 1 s reading starts a second read while
    // the last one is still out; once it answered, the next tick reads again.
    void aTickSkipsWhileTheLastOneReads_data()
    {
        QTest::addColumn<bool>("sharer");
        QTest::newRow("sharer's statistics, 5 s") << true;
        QTest::newRow("viewer's reading, 1 s") << false;
    }
    void aTickSkipsWhileTheLastOneReads()
    {
        QFETCH(bool, sharer);
        WatchRun fx;
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        const Gate<QList<media::StatsReport>> heldStats;
        const Gate<bool> heldReading;
        std::chrono::milliseconds every = voice::RemoteShareWatch::kReadEvery;
        if (sharer) {
            fx.run(fx.engine->screenShare().toggleScreenShare());
            QVERIFY(fx.engine->shareStats().running());
            fx.room().shareReports = {outboundVideo(200000)};
            fx.room().statsGate = heldStats;
            every = voice::ShareStatsLoop::kEvery;
        } else {
            screen_share::ShareReceiverReading reading;
            reading.width = 1280;
            reading.height = 720;
            fx.room().readings.insert(kBea, reading);
            fx.room().readingGate = heldReading;
            fx.engine->streamWatch().watch(kBea);
        }
        const auto reads = [&] { return sharer ? fx.room().statsReads : fx.room().readingReads; };
        const auto answered = [&] {
            return sharer ? fx.engine->shareStats().samples() == 1 : bool(fx.engine->viewerSource(kBea).read());
        };
        const int before = reads();
        fx.fire(every);
        QCOMPARE(reads(), before + 1);
        fx.fire(every, 2);
        QCOMPARE(reads(), before + 1);
        QVERIFY(!answered());
        if (sharer)
            heldStats.release({outboundVideo(100000)});
        else
            heldReading.release(true);
        Fixture::settle();
        QVERIFY(answered());
        fx.fire(every);
        QCOMPARE(reads(), before + 2);
    }

    // A squeezed upload or an overloaded software encoder steps the share down; the step counts in
    // the settings and in the share's metrics only when the sender took its plan.
    void aGuardStepCountsOnlyWhenTheSenderTakesIt_data()
    {
        QTest::addColumn<bool>("overload");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("metric");
        QTest::newRow("squeezed, taken") << false << true << QStringLiteral("bandwidth_steps");
        QTest::newRow("squeezed, refused") << false << false << QStringLiteral("bandwidth_steps");
        QTest::newRow("overloaded, taken") << true << true << QStringLiteral("stepped_down");
        QTest::newRow("overloaded, refused") << true << false << QStringLiteral("stepped_down");
    }
    void aGuardStepCountsOnlyWhenTheSenderTakesIt()
    {
        QFETCH(bool, overload);
        QFETCH(bool, taken);
        QFETCH(QString, metric);
        WatchRun fx;
        fx.services.shareOptions.settings.resolution = QStringLiteral("720p");
        fx.services.shareOptions.settings.maxFps = 30;
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        fx.run(fx.engine->screenShare().toggleScreenShare());
        const ScreenShareSettings before = fx.engine->screenShare().captureState()->settings;
        QVERIFY(fx.room().shareSenderFake);
        fx.room().shareSenderFake->takes = taken;
        for (int i = 1; i <= screen_share::ScreenShareBandwidthGuard::kRun; ++i) {
            media::StatsReport slow = outboundVideo(100000.0 * i);
            slow.values["framesPerSecond"] = 5;
            if (overload) {
                // 100 frames a sample at 50 ms each, in software.
                slow.values["encoderImplementation"] = "libvpx";
                slow.values["totalEncodeTime"] = 5.0 * i;
            } else {
                slow.values["qualityLimitationReason"] = "bandwidth";
            }
            fx.room().shareReports = {slow};
            fx.fire(voice::ShareStatsLoop::kEvery);
        }
        // The bandwidth step lowers the settings; the overload's first step lightens the lower
        // layers alone.
        const ScreenShareSettings after = fx.engine->screenShare().captureState()->settings;
        QCOMPARE(after != before, taken && !overload);
        QCOMPARE(fx.services.lines("snack:screen_share_change_failed").size(), taken ? 0 : 1);

        fx.run(fx.engine->screenShare().toggleScreenShare());
        QCOMPARE(fx.surveys.size(), 1);
        QVERIFY(fx.surveys[0].metrics);
        const Json share = (*fx.surveys[0].metrics)["share"];
        const std::string key = metric.toStdString();
        QCOMPARE(share.contains(key), taken);
        if (taken)
            QVERIFY(share[key][0].get<std::string>().starts_with("720p30>"));
    }

    // A share with sound: its sender's summary goes into the share's record, a squeezed upload
    // (two samples under three times the level) steps the sound down to what fits, a step the
    // sender refuses is not kept, and the capture's gaps count from its start.
    void aSharesSoundAndCaptureGapsAreSampled_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    void aSharesSoundAndCaptureGapsAreSampled()
    {
        QFETCH(bool, taken);
        WatchRun fx;
        fx.services.shareOptions.shareAudio = true;
        fx.media.captureGaps = media::DesktopCaptureGaps{2, 300, 200};
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        fx.run(fx.engine->screenShare().toggleScreenShare());
        QVERIFY(fx.engine->screenShare().captureState() && fx.engine->screenShare().captureState()->audio);
        fx.room().audioBitrateTaken = taken;
        fx.room().shareReports = withSound(100000, 250);
        fx.fire(voice::ShareStatsLoop::kEvery);
        QVERIFY(fx.room().audioBitrates.isEmpty());
        fx.media.captureGaps = media::DesktopCaptureGaps{3, 450, 200};
        fx.room().shareReports = withSound(200000, 250);
        fx.fire(voice::ShareStatsLoop::kEvery);
        QCOMPARE(fx.room().audioBitrates, QList<int>{64});
        const QString log = fx.log();
        const QString line = QStringLiteral("[ShareAudio] upload squeezed: 128>64 kbps (bwe 250.0) applied=") +
                             (taken ? QStringLiteral("true") : QStringLiteral("false"));
        QVERIFY2(log.contains(line), qPrintable(log));

        fx.run(fx.engine->screenShare().toggleScreenShare());
        QCOMPARE(fx.surveys.size(), 1);
        QVERIFY(fx.surveys[0].metrics);
        const Json share = (*fx.surveys[0].metrics)["share"];
        QCOMPARE(share["audio_out"].value("samples", 0), 2);
        QCOMPARE(share["audio_out"].value("packets", 0.0), 1000.0);
        QCOMPARE(share.contains("audio_bitrate_steps"), taken);
        if (taken)
            QCOMPARE(share["audio_bitrate_steps"], Json::array({"128>64"}));
        QCOMPARE(share["capture_gaps"].value("count", 0), 3);
        QCOMPARE(share["capture_gaps"].value("total_ms", 0), 450);
        // The picture's layers are the picture's alone.
        QCOMPARE(share.value("layers", 0), 1);
    }

    // The user's share: a 5 s sample feeds its metrics; viewers' reports count only while it
    // runs, a summary past 4096 bytes is dropped; ending it offers the survey with the sharer's
    // summary and one viewer; a share nobody sampled carries no figures.
    void aSharesStatisticsAndViewersReachTheSurvey()
    {
        WatchRun fx;
        fx.join();
        QVERIFY(fx.joined() && fx.media.room());
        fx.hear(screen_share::kViewerTopic, "before the share");
        fx.hear(screen_share::kViewerMetricsTopic, R"({"seconds":3})");
        fx.run(fx.engine->screenShare().toggleScreenShare());
        QVERIFY(fx.engine->screenShare().isScreenSharing());
        QVERIFY(fx.engine->shareStats().running());
        QVERIFY(fx.engine->remoteShares().inbox().viewers().isEmpty());

        fx.room().shareReports = {outboundVideo(100000)};
        fx.fire(voice::ShareStatsLoop::kEvery);
        Fixture::settle();
        QCOMPARE(fx.engine->shareStats().samples(), 1);
        fx.hear(screen_share::kViewerTopic, QByteArray("1280x720 15fps\x01 ok"));
        QByteArray big = "{\"pad\":\"";
        big += QByteArray(4097 - big.size() - 2, 'x') + "\"}";
        QCOMPARE(big.size(), 4097);
        fx.hear(screen_share::kViewerMetricsTopic, big, QStringLiteral("cid"));
        fx.hear(screen_share::kViewerMetricsTopic, R"({"seconds":30})");
        QCOMPARE(fx.engine->remoteShares().inbox().viewers().size(), 1);
        const QString log = fx.log();
        QVERIFY2(log.contains(QStringLiteral("[ScreenShare] viewer bea: 1280x720 15fps  ok")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("before the share")));
        QVERIFY2(log.contains(QStringLiteral("viewer metrics dropped from cid (4097 bytes)")), qPrintable(log));

        fx.run(fx.engine->screenShare().toggleScreenShare());
        QVERIFY(!fx.engine->shareStats().running());
        QCOMPARE(fx.surveys.size(), 1);
        QVERIFY(fx.surveys[0].metrics);
        QCOMPARE(fx.surveys[0].metrics->value("viewers_reported", -1), 1);
        QVERIFY(fx.surveys[0].metrics->contains("share"));
        QVERIFY(fx.engine->remoteShares().inbox().viewers().isEmpty());

        // A second share ended before its first sample: the survey carries nothing.
        fx.run(fx.engine->screenShare().toggleScreenShare());
        fx.run(fx.engine->screenShare().toggleScreenShare());
        QCOMPARE(fx.surveys.size(), 2);
        QVERIFY(!fx.surveys[1].metrics);
    }
};

VEBRIN_TEST(TestShareWatchHooks)
#include "share_watch_test.moc"
