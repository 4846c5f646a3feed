// Planning a share: the top layer from the preset and the delivered size, the lower simulcast
// layers and their rates, and what the capture and the publish are asked for.
#include <QtTest>

#include "core/screen_share/share_profile.h"
#include "share_test_types.h"
#include "test_registry.h"

using namespace screen_share;

namespace {
using Opt = ScreenShareOptimizeFor;

// "1920x1080@5000000/30" per layer, lowest first, then the top.
QString layersOf(const ScreenShareProfile &p)
{
    QStringList out;
    // The lower layers are copied, so appending the top leaves the profile as it was.
    QList<ScreenShareLayer> all = p.lower;
    all.append(p.top);
    for (const ScreenShareLayer &l : all)
        out << QStringLiteral("%1@%2/%3").arg(sizeText(l.dimensions)).arg(l.bitrate).arg(l.fps);
    return out.join(QLatin1Char(' '));
}
} // namespace

// Settings and manual rates are in kbit/s while layers hold bit/s, so a manual 8000 is expected as
// 8000000 in a layer. Rows compare whole plans as text, which shows the size, rate and fps of each
// layer in one failure message.
class TestShareProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("fps");
        QTest::addColumn<ScreenShareOptimizeFor>("optimizeFor");
        QTest::addColumn<std::optional<int>>("manualKbps");
        QTest::addColumn<std::optional<int>>("maxFps");
        QTest::addColumn<std::optional<QSize>>("source");
        QTest::addColumn<bool>("light");
        QTest::addColumn<QString>("layers");
        const std::optional<int> none;
        const std::optional<QSize> noSource;
        // The lower layers have a quarter and a half of the top's width and height, so the three
        // sizes keep one shape.
        QTest::newRow("1080p30 motion") << "1080p" << 30 << Opt::motion << none << none << noSource << false
                                        << "480x270@600000/15 960x540@1400000/30 1920x1080@5000000/30";
        QTest::newRow("720p15 text") << "720p" << 15 << Opt::text << none << none << noSource << false
                                     << "320x180@225000/15 640x360@525000/15 1280x720@1500000/15";
        // The lower rates follow the text rate, not the motion rate: 1350000 and 3150000 are 15%
        // and 35% of 9000000, though the top gets 15000000. The middle layer keeps 60 fps here,
        // while the text row below holds it at 30.
        QTest::newRow("1440p60 motion") << "1440p" << 60 << Opt::motion << none << none << noSource << false
                                        << "640x360@1350000/15 1280x720@3150000/60 2560x1440@15000000/60";
        QTest::newRow("1080p60 text: middle at 30") << "1080p" << 60 << Opt::text << none << none << noSource << false
                                                    << "480x270@900000/15 960x540@2100000/30 1920x1080@6000000/60";
        // At 360p no lower layers are planned, so the top stands alone.
        QTest::newRow("360p60 without layers")
            << "360p" << 60 << Opt::motion << none << none << noSource << false << "640x360@1500000/60";
        // Light shrinks the middle layer to the size, rate and fps of the lowest; the top is
        // unchanged.
        QTest::newRow("720p30 light lower layers") << "720p" << 30 << Opt::motion << none << none << noSource << true
                                                   << "320x180@375000/15 320x180@375000/15 1280x720@3000000/30";
        // A high manual rate raises the top only. The lower layers stay as in the automatic
        // 1080p30 row.
        QTest::newRow("manual 8000 plans low from the text rate")
            << "1080p" << 30 << Opt::motion << std::optional<int>(8000) << none << noSource << false
            << "480x270@600000/15 960x540@1400000/30 1920x1080@8000000/30";
        // A manual rate below the text rate does pull the lower layers down. Of 500000, 15% is
        // 75000 and 35% is 175000, so the floors of 150000 and 300000 apply.
        QTest::newRow("floors of the lower layers")
            << "720p" << 30 << Opt::motion << std::optional<int>(500) << none << noSource << false
            << "320x180@150000/15 640x360@300000/30 1280x720@500000/30";
        // The layers follow the delivered shape: 1440 lines scaled to 720 make 3440 into 1720, and
        // the quarter and the half are taken from that.
        QTest::newRow("720p30 text from 3440x1440")
            << "720p" << 30 << Opt::text << none << none << std::optional<QSize>(QSize(3440, 1440)) << false
            << "430x180@375000/15 860x360@875000/30 1720x720@2500000/30";
        QTest::newRow("unknown preset plans as 720p")
            << "900p" << 30 << Opt::motion << none << none << noSource << false
            << "320x180@375000/15 640x360@875000/30 1280x720@3000000/30";
        // With fps cut from 60 to 30, the manual 9000 falls to the automatic rate for 1080p30
        // motion, 5000. At an uncut 30 fps a manual 8000 stays, as the row above shows.
        QTest::newRow("source ceiling lowers fps and a manual rate")
            << "1080p" << 60 << Opt::motion << std::optional<int>(9000) << std::optional<int>(30) << noSource << false
            << "480x270@600000/15 960x540@1400000/30 1920x1080@5000000/30";
        QTest::newRow("a ceiling above fps changes nothing")
            << "1080p" << 30 << Opt::motion << none << std::optional<int>(60) << noSource << false
            << "480x270@600000/15 960x540@1400000/30 1920x1080@5000000/30";
    }
    void resolve()
    {
        QFETCH(QString, resolution);
        QFETCH(int, fps);
        QFETCH(ScreenShareOptimizeFor, optimizeFor);
        QFETCH(std::optional<int>, manualKbps);
        QFETCH(std::optional<int>, maxFps);
        QFETCH(std::optional<QSize>, source);
        QFETCH(bool, light);
        QFETCH(QString, layers);
        // The fields are filled by position, and the last two are both bool, so swapping them in
        // the struct would still compile and change what these rows test.
        ResolveOptions options{manualKbps, maxFps, source, true, light};
        const ScreenShareProfile profile = ScreenShareProfile::resolve(fps, optimizeFor, resolution, options);
        QCOMPARE(layersOf(profile), layers);
        // The preference is the same for text and motion and for all rates in the table.
        QCOMPARE(toString(profile.degradationPreference), QStringLiteral("maintainResolution"));
        // Without simulcast only the top is planned.
        options.allowSimulcast = false;
        const ScreenShareProfile single = ScreenShareProfile::resolve(fps, optimizeFor, resolution, options);
        QVERIFY(single.lower.isEmpty());
        // Turning simulcast off must not change the top: its size, rate and fps do not depend on
        // the lower layers.
        QCOMPARE(single.top, profile.top);
    }

    void targetDimensions_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<std::optional<QSize>>("source");
        QTest::addColumn<QSize>("expected");
        using S = std::optional<QSize>;
        QTest::newRow("no source") << "1080p" << S() << QSize(1920, 1080);
        QTest::newRow("larger source") << "1080p" << S(QSize(2560, 1440)) << QSize(1920, 1080);
        // A source smaller than the preset is not scaled up.
        QTest::newRow("smaller source kept") << "1080p" << S(QSize(1366, 768)) << QSize(1366, 768);
        // The preset limits the short side, not the width: 3440 * 1080 / 1440 = 2580, wider than
        // 1920.
        QTest::newRow("ultra-wide") << "1080p" << S(QSize(3440, 1440)) << QSize(2580, 1080);
        // For an upright source the short side is the width, so 1080 becomes 720 and 1920 becomes
        // 1280.
        QTest::newRow("portrait") << "720p" << S(QSize(1080, 1920)) << QSize(720, 1280);
        // Scaling 767 to 720 gives a width of about 1281.4; the expected 1280 is the even number
        // below it.
        QTest::newRow("odd source") << "720p" << S(QSize(1365, 767)) << QSize(1280, 720);
        QTest::newRow("5:4") << "720p" << S(QSize(1280, 1024)) << QSize(900, 720);
        QTest::newRow("preset above source") << "1440p" << S(QSize(1920, 1080)) << QSize(1920, 1080);
        // A source this narrow is treated as if none were given, so the preset's own size is used.
        QTest::newRow("15 px wide is ignored") << "720p" << S(QSize(15, 900)) << QSize(1280, 720);
        // The short side, 16, is already below 720, so the size is kept although 900 is above it.
        QTest::newRow("16 px wide is used") << "720p" << S(QSize(16, 900)) << QSize(16, 900);
        QTest::newRow("square") << "720p" << S(QSize(1000, 1000)) << QSize(720, 720);
    }
    void targetDimensions()
    {
        QFETCH(QString, resolution);
        QFETCH(std::optional<QSize>, source);
        QFETCH(QSize, expected);
        QCOMPARE(ScreenShareProfile::targetDimensions(resolution, source), expected);
    }

    // The column edges of the automatic table and the bandwidth the settings need.
    void autoRates_data()
    {
        QTest::addColumn<ScreenShareSettings>("settings");
        QTest::addColumn<int>("autoKbps");
        QTest::addColumn<int>("needed");
        QTest::newRow("1080p30 motion") << ScreenShareSettings{"1080p", 30, 1700, true, Opt::motion} << 5000 << 7500;
        // The automatic rate ignores the manual one and stays 5000, while the need follows the
        // rate in use: 1700 * 1.5 = 2550. In rows with the automatic rate switched on, the 1700
        // has no effect.
        QTest::newRow("manual 1700") << ScreenShareSettings{"1080p", 30, 1700, false, Opt::motion} << 5000 << 2550;
        QTest::newRow("16 fps is the middle column")
            << ScreenShareSettings{"1440p", 16, 1700, true, Opt::text} << 6000 << 9000;
        QTest::newRow("15 fps is the first") << ScreenShareSettings{"360p", 15, 1700, true, Opt::text} << 600 << 900;
        // One frame above 30 moves to the last column: 4000 here, against 2500 for 720p text at 30
        // fps.
        QTest::newRow("31 fps is the last") << ScreenShareSettings{"720p", 31, 1700, true, Opt::text} << 4000 << 6000;
        QTest::newRow("720p60 motion") << ScreenShareSettings{"720p", 60, 1700, true, Opt::motion} << 5000 << 7500;
        // 333 * 1.5 = 499.5, which is expected as 500.
        QTest::newRow("manual rounds half up") << ScreenShareSettings{"720p", 30, 333, false, Opt::text} << 2500 << 500;
    }
    void autoRates()
    {
        QFETCH(ScreenShareSettings, settings);
        QFETCH(int, autoKbps);
        QFETCH(int, needed);
        QCOMPARE(ScreenShareProfile::autoBitrateKbps(settings.maxFps, settings.optimizeFor, settings.resolution),
                 autoKbps);
        QCOMPARE(neededKbps(settings), needed);
    }

    // The settings' manual rate counts only when it is in use.
    void fromSettings()
    {
        ScreenShareSettings s{"1080p", 30, 8000, true, Opt::motion};
        QCOMPARE(ScreenShareProfile::of(s).top.bitrate, 5000000);
        s.bitrateAuto = false;
        QCOMPARE(ScreenShareProfile::of(s).top.bitrate, 8000000);
        // The source is smaller than 1080p, so its own size becomes the top.
        QCOMPARE(ScreenShareProfile::of(s, QSize(1280, 720)).top.dimensions, QSize(1280, 720));
        QVERIFY(ScreenShareProfile::of(s, std::nullopt, false).lower.isEmpty());
    }

    void publishAndCapture()
    {
        const ScreenShareProfile p = ScreenShareProfile::resolve(30, Opt::motion, "1080p");
        const ScreenSharePublishOptions o = p.publishOptions();
        QCOMPARE(o.videoCodec, QStringLiteral("h264"));
        QCOMPARE(o.screenShareEncoding, (ScreenShareEncoding{5000000, 30}));
        QVERIFY(o.simulcast);
        // The lower layers go into the screen share list only; this other list stays empty.
        QVERIFY(o.videoSimulcastLayers.isEmpty());
        // The list runs from the lowest layer up and leaves out the top, which is in
        // `screenShareEncoding`.
        QCOMPARE(o.screenShareSimulcastLayers, (QList<ScreenShareVideoParameters>{{QSize(480, 270), {600000, 15}},
                                                                                  {QSize(960, 540), {1400000, 30}}}));
        QVERIFY(o.backupCodecEnabled && o.backupCodecSimulcast);
        QCOMPARE(o.backupCodec, QStringLiteral("vp8"));
        QCOMPARE(toString(o.degradationPreference), QStringLiteral("maintainResolution"));
        // An argument replaces the profile's own preference for this publish.
        QCOMPARE(toString(p.publishOptions(DegradationPreference::balanced).degradationPreference),
                 QStringLiteral("balanced"));
        // With no lower layers at 360p, the simulcast flag must be off as well.
        QVERIFY(!ScreenShareProfile::resolve(30, Opt::motion, "360p").publishOptions().simulcast);

        const ScreenShareCaptureOptions c = p.captureOptions(QStringLiteral("screen:1"));
        QCOMPARE(c.sourceId, QStringLiteral("screen:1"));
        QCOMPARE(c.maxFrameRate, 30.0);
        // The capture is asked for the top layer's size, rate and fps; the lower layers play no
        // part in it.
        QCOMPARE(c.params, (ScreenShareVideoParameters{QSize(1920, 1080), {5000000, 30}}));
        QVERIFY(!c.captureScreenAudio && !c.preferCurrentTab && !c.useBroadcastExtension);

        const ScreenSharePublishOptions camera = ScreenShareProfile::cameraPublishOptions();
        QCOMPARE(camera.screenShareEncoding, (ScreenShareEncoding{2500000, 30}));
        QCOMPARE(camera.screenShareSimulcastLayers.size(), 2);
        // A camera keeps its frame rate when resources run short, the reverse of a share, which
        // keeps its resolution.
        QCOMPARE(toString(camera.degradationPreference), QStringLiteral("maintainFramerate"));
    }

    void textForms()
    {
        const ScreenShareProfile p = ScreenShareProfile::resolve(30, Opt::motion, "1080p");
        // The text puts the top first and then the lower layers from the lowest up, unlike
        // layersOf(), which ends with the top.
        QCOMPARE(p.toString(), QStringLiteral("ScreenShareProfile(top: ScreenShareLayer(1920x1080 @ 5000k/30fps), "
                                              "lower: [ScreenShareLayer(480x270 @ 600k/15fps), "
                                              "ScreenShareLayer(960x540 @ 1400k/30fps)], maintainResolution)"));
        // Rates are cut to whole kbit/s, not rounded: 1999 reads as 1k, so this text cannot give
        // back the exact rate.
        const ScreenShareLayer odd{QSize(2, 2), 1999, 5};
        QCOMPARE(odd.toString(), QStringLiteral("ScreenShareLayer(2x2 @ 1k/5fps)"));
    }
};

VEBRIN_TEST(TestShareProfile)
#include "share_profile_test.moc"
