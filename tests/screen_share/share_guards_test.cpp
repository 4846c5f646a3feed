// The guards of a running share, sample by sample: the bandwidth guard's steps down from 1080p60
// to 360p15 and back up with its backoff, the overload guard from 1440p60 and at 720p30, the
// audio guard's levels, and the overload check over a host that records what it was asked.
#include <QtTest>

#include "core/screen_share/share_guards.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// Sets only the resolution and the frame rate; the other settings keep their defaults.
ScreenShareSettings at(const char *resolution, int fps)
{
    ScreenShareSettings s;
    s.resolution = QString::fromLatin1(resolution);
    s.maxFps = fps;
    return s;
}

// Runs squeezed samples (bandwidth-limited, 2 fps sent) until the guard steps; answers the samples
// it took and applies the step to `settings`.
int squeezeUntilStep(ScreenShareBandwidthGuard &guard, ScreenShareSettings &settings, int most = 10)
{
    // Counts from 1, so 0 can mean that no step came within `most` samples. The stepped settings
    // are written back because the next sample must describe the share as it then runs.
    for (int n = 1; n <= most; ++n)
        if (auto next = guard.next(true, 100, settings, 2, std::nullopt, true)) {
            settings = *next;
            return n;
        }
    return 0;
}

// The opposite of squeezeUntilStep: not limited, ample bandwidth and the full frame rate sent. The
// count it returns includes samples that fall into a cooldown.
int goodUntilStep(ScreenShareBandwidthGuard &guard, ScreenShareSettings &settings, int most = 100)
{
    for (int n = 1; n <= most; ++n)
        if (auto next = guard.next(false, 100000, settings, settings.maxFps, std::nullopt, true)) {
            settings = *next;
            return n;
        }
    return 0;
}

struct Host final : ShareGuardHost
{
    std::optional<ScreenShareSettings> settings = at("1080p", 30);
    bool busy = false;
    std::optional<QSize> measured;
    bool light = false;
    QStringList applied;
    QStringList lines;

    std::optional<ScreenShareSettings> captureSettings() const override { return settings; }
    bool changeBusy() const override { return busy; }
    std::optional<double> encodingScale(const std::optional<QString> &rid) const override
    {
        // Only layer "f" has a scale: its 1280x720 frames times 1.5 give the 1920x1080 expected as
        // the measured capture size.
        return rid == QStringLiteral("f") ? std::optional<double>(1.5) : std::nullopt;
    }
    void setMeasuredCaptureSize(QSize size) override { measured = size; }
    void setLightLowerLayers(bool l) override { light = l; }
    void applyGuardSettings(const ScreenShareSettings &s, const QString &notice) override
    {
        applied << guardQuality(s) + QLatin1Char(' ') + notice;
        settings = s;
    }
    void console(const QString &line) override { lines << line; }
};

ShareLayerStats layer(const char *rid, double w, double h, double fps, const char *impl, const char *reason)
{
    ShareLayerStats s;
    // A null rid leaves the field unset, which differs from an empty one.
    if (rid)
        s.rid = QString::fromLatin1(rid);
    s.frameWidth = w;
    s.frameHeight = h;
    s.framesPerSecond = fps;
    s.encoderImplementation = QString::fromLatin1(impl);
    s.qualityLimitationReason = QString::fromLatin1(reason);
    return s;
}

// Both figures are running totals; the time per frame comes from their growth between two samples.
ScreenShareEncoderSample encoded(const char *rid, double frames, double seconds)
{
    ScreenShareEncoderSample e;
    e.rid = QString::fromLatin1(rid);
    e.framesEncoded = frames;
    e.totalEncodeTime = seconds;
    return e;
}

} // namespace

// Each test plays samples into a guard and counts how many it takes to step. The guards hold
// counters, cooldown and backoff between calls, so the order of the samples is part of each
// expectation, and a test that needs a fresh start builds a new guard.
class TestShareGuards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bandwidthStepsDownTo360p15()
    {
        ScreenShareBandwidthGuard guard;
        ScreenShareSettings s = at("1080p", 60);
        // No cooldown before the first step: three squeezed samples in a row are enough.
        QCOMPARE(squeezeUntilStep(guard, s), 3);
        // 3 samples of cooldown, then 3 squeezed ones.
        QCOMPARE(squeezeUntilStep(guard, s), 6);
        QCOMPARE(squeezeUntilStep(guard, s), 6);
        QCOMPARE(squeezeUntilStep(guard, s), 6);
        QCOMPARE(squeezeUntilStep(guard, s, 20), 0); // at 360p15 runs reset without a step
        // The frame rate goes first, from 60 to 30, then the resolution, and 15 fps comes only at
        // the lowest resolution.
        QCOMPARE(*guard.steps, QStringList({"1080p60>1080p30", "1080p30>720p30", "720p30>360p30", "360p30>360p15"}));
    }

    void bandwidthComesBackWithBackoff()
    {
        ScreenShareBandwidthGuard guard;
        ScreenShareSettings s = at("1080p", 30);
        // A manual bitrate is used so that the way back has something to lose: stepping up must
        // restore it along with the resolution.
        s.bitrateAuto = false;
        s.bitrateKbps = 4000;
        const ScreenShareSettings before = s;
        QCOMPARE(squeezeUntilStep(guard, s), 3);
        QCOMPARE(goodUntilStep(guard, s), 3 + 12); // cooldown, then 12 good samples (backoff 1)
        QCOMPARE(s, before);                       // exactly the settings that were left
        QCOMPARE(guard.steps->last(), QStringLiteral("720p30<1080p30"));
        // Down again within 12 samples of the step up: backoff 2, then 4, never more.
        QCOMPARE(squeezeUntilStep(guard, s), 6);
        QCOMPARE(guard.backoff(), 2);
        // A backoff of 2 doubles the good run needed, 12 * 2 = 24; the 3 samples of cooldown are
        // not scaled.
        QCOMPARE(goodUntilStep(guard, s), 3 + 24);
        QCOMPARE(squeezeUntilStep(guard, s), 6);
        QCOMPARE(guard.backoff(), 4);
        QCOMPARE(goodUntilStep(guard, s, 200), 3 + 48);
        QCOMPARE(squeezeUntilStep(guard, s), 6);
        // The third quick fall would double 4 to 8, but the backoff stops at 4.
        QCOMPARE(guard.backoff(), 4);
        // A squeezed sample resets a good run.
        for (int i = 0; i < 3 + 40; ++i)
            QVERIFY(!guard.next(false, 100000, s, 30, std::nullopt, true));
        // 40 of the 48 good samples needed had been counted. This single squeezed one throws them
        // away.
        QVERIFY(!guard.next(true, 100000, s, 2, std::nullopt, true));
        // The full 48 again and not the remaining 8. No cooldown is added, because the squeezed
        // sample caused no step.
        QCOMPARE(goodUntilStep(guard, s, 200), 48);
    }

    void bandwidthForgetsOnAnotherChange()
    {
        ScreenShareBandwidthGuard guard;
        ScreenShareSettings s = at("1080p", 30);
        QCOMPARE(squeezeUntilStep(guard, s), 3);
        // The guard had stepped from 1080p30 to 720p30. These settings are neither, so it drops
        // its way back and never steps up, even after 100 good samples.
        ScreenShareSettings user = at("1440p", 30); // the user picked another resolution
        QCOMPARE(goodUntilStep(guard, user, 100), 0);
        // Not sending while not limited: nothing counts.
        ScreenShareBandwidthGuard idle;
        // The bandwidth is tiny, but the share is neither limited nor sending, so ten such samples
        // leave the guard still.
        ScreenShareSettings t = at("720p", 30);
        for (int i = 0; i < 10; ++i)
            QVERIFY(!idle.next(false, 10, t, std::nullopt, std::nullopt, false));
    }

    void overloadFrom1440p60()
    {
        ScreenShareOverloadGuard guard;
        // At 60 fps a frame has 16.7 ms and at 30 fps 33.3 ms; 80 percent of those is 13.3 and
        // 26.7, so 30 ms is too much at both rates.
        ScreenShareSettings s = at("1440p", 60);
        int samples = 0;
        for (int i = 0; i < 60; ++i) {
            // 30 ms per frame with libvpx: above 0.8 of any budget here.
            if (auto next = guard.next(false, s, 30.0, QStringLiteral("libvpx"), s.maxFps, s.maxFps))
                s = *next;
            ++samples;
        }
        // The lower layers are lightened once, with the first step, and stay so. At 720p30 nothing
        // is left to give up, so the remaining samples add no step.
        QCOMPARE(*guard.steps, QStringList({"1440p60>1440p30+light", "1440p30>1080p30", "1080p30>720p30"}));
        QVERIFY(guard.lightened);
        ScreenShareOverloadGuard at720;
        // Starting at the lowest step, the only relief left is lightening the lower layers. The
        // settings stay as they are and the step is recorded once in 30 samples.
        ScreenShareSettings t = at("720p", 30);
        for (int i = 0; i < 30; ++i)
            (void)at720.next(false, t, 40.0, QStringLiteral("libvpx"), 30, 30);
        QCOMPARE(*at720.steps, QStringList{"720p30>720p30+light"});
    }

    void encoderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("topHardware");
        QTest::newRow("libvpx") << "libvpx" << true << false;
        QTest::newRow("hardware") << "VaapiEncoder" << false << true;
        // One software encoder in the list makes the whole count as software, while the top layer
        // is judged by the last name alone.
        QTest::newRow("list ending in hardware") << "SimulcastEncoderAdapter (libvpx, libvpx, VaapiEncoder)" << true
                                                 << true;
        QTest::newRow("list of software") << "SimulcastEncoderAdapter (libvpx, OpenH264)" << true << false;
        // A name of spaces says nothing about the encoder, so it is neither software nor hardware.
        QTest::newRow("blank") << "  " << false << false;
    }
    void encoderNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, software);
        QFETCH(bool, topHardware);
        QCOMPARE(ScreenShareOverloadGuard::isSoftware(name), software);
        QCOMPARE(ScreenShareOverloadGuard::topIsHardware(name), topHardware);
    }

    // The audio guard from 128: two low samples step to 64 or straight to 32.
    void audioSteps_data()
    {
        QTest::addColumn<double>("bwe");
        QTest::addColumn<QString>("step");
        QTest::newRow("300 gives 64") << 300.0 << "128>64";
        // The level is picked from the estimate, so 150 skips 64 and goes straight to 32.
        QTest::newRow("150 gives 32") << 150.0 << "128>32";
        QTest::newRow("400 stays") << 400.0 << "";
    }
    void audioSteps()
    {
        QFETCH(double, bwe);
        QFETCH(QString, step);
        ShareAudioBitrateGuard guard;
        // The first low sample only counts; one dip must not change the level.
        QVERIFY(!guard.next(bwe));
        const auto level = guard.next(bwe);
        QCOMPARE(guard.steps->join(QLatin1Char(',')), step);
        QCOMPARE(level.has_value(), !step.isEmpty());
        // A missing, non-numeric or negative estimate gives no step.
        QVERIFY(!guard.next(std::nullopt) && !guard.next(std::nan("")) && !guard.next(-1.0));
    }

    void audioComesBack()
    {
        ShareAudioBitrateGuard guard;
        (void)guard.next(300);
        QCOMPARE(guard.next(300), std::optional<int>(64));
        // Eleven good samples do nothing and the twelfth steps up. Unlike the bandwidth guard, no
        // cooldown comes first.
        for (int i = 0; i < 11; ++i)
            QVERIFY(!guard.next(600));
        QCOMPARE(guard.next(600), std::optional<int>(128));
        (void)guard.next(300);
        QCOMPARE(guard.next(300), std::optional<int>(64)); // within 12 samples: backoff 2
        QCOMPARE(guard.backoff(), 2);
        // The loop counts the samples without an answer, so the stepping one is added below: 23 +
        // 1 = 24, which is 12 times the backoff of 2.
        int n = 0;
        while (!guard.next(600))
            ++n;
        QCOMPARE(n + 1, 24);
        QCOMPARE(*guard.steps, QStringList({"128>64", "64<128", "128>64", "64<128"}));
        // At 32 nothing goes further down; a reset starts at 128 and keeps the steps.
        (void)guard.next(50);
        QCOMPARE(guard.next(50), std::optional<int>(32));
        (void)guard.next(50);
        QVERIFY(!guard.next(50));
        guard.reset();
        QCOMPARE(guard.level(), 128);
        // Four steps from before and the fall to 32 make five; the reset itself is not recorded as
        // a step.
        QCOMPARE(guard.steps->size(), 5);
    }

    void audioSenderParameters()
    {
        // With no encoding to change there are no parameters to send.
        QVERIFY(!shareAudioParameters({}, 64));
        media::RTCRtpParameters p;
        media::RTCRtpEncoding e;
        // Zeros and empty strings are put in on purpose: the result must have these fields unset,
        // not passed on as they are.
        e.ssrc = 0;
        e.rid = QString();
        e.scalabilityMode = QString();
        e.minBitrate = 0;
        e.maxBitrate = 128000;
        p.encodings = {e};
        const auto out = shareAudioParameters(p, 64);
        QVERIFY(out);
        const media::RTCRtpEncoding &got = out->encodings.first();
        // The level is in kbit/s and the encoding in bit/s, so 64 becomes 64000.
        QCOMPARE(got.maxBitrate, std::optional<qint64>(64000));
        QVERIFY(!got.ssrc && !got.rid && !got.scalabilityMode && !got.minBitrate);
        ShareAudioBitrateGuard guard;
        (void)guard.next(150);
        (void)guard.next(150);
        // The line shows the guard's latest step, and the estimate with one decimal even when it
        // is whole.
        QCOMPARE(shareAudioStepLine(guard, 150, true),
                 QStringLiteral("[ShareAudio] upload squeezed: 128>32 kbps (bwe 150.0) applied=true"));
        QCOMPARE(shareAudioStepLine(guard, 150.5, false),
                 QStringLiteral("[ShareAudio] upload squeezed: 128>32 kbps (bwe 150.5) applied=false"));
    }

    void overloadCheckThroughTheHost()
    {
        Host host;
        ShareGuards guards;
        // The layers are listed lowest first, with the top one last.
        const QList<ShareLayerStats> stats{layer("q", 480, 270, 30, "libvpx", "none"),
                                           layer("f", 1280, 720, 30, "libvpx", "none")};
        double frames = 0;
        for (int i = 0; i < 4; ++i) {
            // The totals keep growing: each round adds 150 frames, which is 5 seconds at 30 fps.
            frames += 150;
            // 30 ms a frame at 30 fps.
            checkScreenShareOverload(host, guards, stats, {encoded("q", frames, 0), encoded("f", frames, frames * 0.03)},
                                     5000, 30);
        }
        QCOMPARE(host.measured, std::optional<QSize>(QSize(1920, 1080))); // the top layer times its scale
        // Exactly one step within the four samples, with the new quality followed by the notice
        // key.
        QCOMPARE(host.applied, QStringList{"720p 30 fps screen_share_overload_step"});
        QVERIFY(host.light);
        // The resolution drop and the lighter lower layers come as a single step, written as one
        // entry and one console line.
        QCOMPARE(host.lines, QStringList{"[ScreenShare] encoder overloaded, stepping down: 1080p30>720p30+light"});
        // While a change runs nothing advances.
        Host quiet;
        // The check has to stop before it records anything: not even the measured size may reach
        // the host during a change.
        quiet.busy = true;
        ShareGuards untouched;
        for (int i = 0; i < 10; ++i)
            checkScreenShareOverload(quiet, untouched, stats, {}, 10, 30);
        QVERIFY(quiet.applied.isEmpty() && !quiet.measured);
    }
};

VEBRIN_TEST(TestShareGuards)
#include "share_guards_test.moc"
