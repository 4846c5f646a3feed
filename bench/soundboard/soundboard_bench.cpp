// Figures of the soundboard, printed one per line as "name value" (medians of the runs):
//   peaks_1440000_ms    the 120 bars of a whole 30 s clip (1,440,000 samples)
//   clip_window_wav_ms  a 5 s window of that clip written as the WAV that is uploaded
//   snapshot_ms         a full 30 s clip taken from the native half while a microphone feeds it
//                       (the call, its copy out of the ring and its float list)
// The snapshot plays into a private PulseAudio and waits the 30 s the ring needs to fill.
//   taskset -c 0,1 nice build/bench/bench_soundboard [runs=9]
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "core/media/plugin/voice_levels.h"
#include "core/soundboard/add_sound_rules.h"
#include "media_fixture.h"

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char *name, double value, const char *unit, const std::string &target)
{
    std::printf("%s %.2f\n", name, value);
    benchsupport::figure(name, benchsupport::missingIfNegative(value), unit, target);
}

template <typename F> double timedMs(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    QVector<float> clip(1440000);
    for (qsizetype i = 0; i < clip.size(); ++i)
        clip[i] = float(std::sin(double(i) * 0.05) * 0.5);
    std::vector<double> peaks, wav;
    std::size_t sink = 0;
    for (int r = 0; r < runs; ++r) {
        peaks.push_back(timedMs(
            [&] { sink += std::size_t(soundboard::peaks(clip.constData(), std::size_t(clip.size())).size()); }));
        wav.push_back(timedMs([&] { sink += std::size_t(soundboard::clipUpload(clip, 25000, 30000).bytes.size()); }));
    }
    std::printf("# pure work, median of %d runs (%zu)\n", runs, sink);
    print("peaks_1440000_ms", median(peaks), "ms", "<=10");
    print("clip_window_wav_ms", median(wav), "ms", "-");

    mediatest::PrivateSound sound;
    if (const QString why = sound.start(); !why.isEmpty()) {
        std::printf("# no snapshot figure: %s\n", qPrintable(why));
        print("snapshot_ms", -1, "ms", "<=20");
        return 1;
    }
    mediatest::Driver driver(media::GstNativeHalf::Options{true, true});
    driver.call(QStringLiteral("initialize"), Json{{"options", Json{{"logSeverity", "none"}}}});
    driver.call(QStringLiteral("getUserMedia"),
                Json{{"constraints", Json{{"audio", Json{{"deviceId", "test:tone:440"}}}, {"video", false}}}});
    driver.call(QStringLiteral("clipBuffer/setIncludeLocal"), Json{{"include", true}});
    driver.call(QStringLiteral("clipBuffer/setLocalMuted"), Json{{"muted", false}});
    driver.call(QStringLiteral("clipBuffer/start"), Json{{"seconds", 30}, {"sampleRate", 48000}});
    const auto held = [&] {
        const media::NativeReply r = driver.call(QStringLiteral("clipBuffer/snapshot"));
        return media::float32Count(r.value).value_or(0);
    };
    if (!mediatest::spinUntil([&] { return held() >= 1440000; }, 40000, 500)) {
        print("snapshot_ms", -1, "ms", "<=20");
        return 1;
    }
    std::vector<double> snaps;
    for (int r = 0; r < runs; ++r)
        snaps.push_back(timedMs([&] { sink += held(); }));
    std::printf("# a full ring, median of %d snapshots\n", runs);
    print("snapshot_ms", median(snaps), "ms", "<=20");
    driver.call(QStringLiteral("clipBuffer/stop"));
    return 0;
}
