// Figures of the soundboard, printed one per line as "name value" (medians of the runs):
//   peaks_1440000_ms    the 120 bars of a whole 30 s clip (1,440,000 samples)
//   clip_window_wav_ms  a 5 s window of that clip written as the WAV that is uploaded
//   board_200_ms        the board of a server with 200 sounds (and the built-ins) built, shown and
//                       painted once: the processor time of the user interface thread, the board's
//                       state loaded from a fixture server before the clock starts
//   waveform_mp3_5min_ms  a 5-minute MP3 (made at run time by gst-launch-1.0 and lamemp3enc) given
//                       to the add-sound dialog until its wave is ready: the native half decodes it
//                       ("soundOutput/decode", decodebin on a thread of its own), so the figure is
//                       the processor time of every thread; the wall time is printed beside it
//   snapshot_ms         a full 30 s clip taken from the native half while a microphone feeds it
//                       (the call, its copy out of the ring and its float list)
// The snapshot plays into a private PulseAudio and waits the 30 s the ring needs to fill.
// The tap of a sound in a voice room to the moment another member hears it is bench_soundboard_tap
// (soundboard_tap_bench.cpp).
//   taskset -c 0,1 nice build/bench/bench_soundboard [runs=9]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "await.h"
#include "core/api/api_clients.h"
#include "core/context/session_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/sound_output.h"
#include "core/media/plugin/voice_levels.h"
#include "core/soundboard/add_sound_rules.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "features/soundboard/add_sound_dialog.h"
#include "features/soundboard/soundboard_board.h"
#include "media_fixture.h"
#include "session_fixture.h"
#include "test_peer.h"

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

// Counts the paints of sound tiles anywhere in the application.
class TilePaints : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<SoundTile *>(watched))
            ++paints;
        return false;
    }
};

// The board of a server with 200 sounds: the service loads the server's state from a fixture
// server, then each run builds a board over it, shows it and lets it paint once (its first tiles
// painted); the user interface thread's processor time of each run, or none when it could not be
// set up.
std::vector<double> boardRuns(int runs)
{
    testsupport::SessionFixture fx;
    testpeer::TestPeer peer;
    if (!peer.listen())
        return {};
    testsupport::await(testsupport::app().tokens().setTokens(
        testsupport::makeJwt(Json{{"sub", "me"}, {"exp", 4102444800}}), QStringLiteral("refresh")));
    // Emoji on most tiles, as a server's sounds mostly have; names of a usual length.
    static constexpr std::array kEmoji{"🐸", "🎺", "🥁", "👏", "😂", "🔔", "", "🚀"};
    Json sounds = Json::array();
    for (int i = 0; i < 200; ++i)
        sounds.push_back(Json{{"id", "snd" + std::to_string(i)},
                              {"name", "Sound number " + std::to_string(i)},
                              {"emoji", kEmoji[std::size_t(i) % kEmoji.size()]},
                              {"url", peer.baseUrl().toStdString() + "/files/" + std::to_string(i)},
                              {"start_ms", 0},
                              {"end_ms", 1500}});
    peer.route(
        "GET", QStringLiteral("/soundboard"),
        testpeer::Reply::json(
            200,
            json::dump(Json{
                {"sounds", sounds}, {"can_use", true}, {"has_use", true}, {"can_add", true}, {"blocked", false}})));
    soundboard::SoundboardPlayer player(testsupport::app().timers(), nullptr,
                                        soundboard::SoundboardPlayer::FallbackFactory{});
    soundboard::SoundboardService::Wiring wiring;
    wiring.apiClientFor = [&fx](const QString &url) { return fx.session().api().clientFor(url); };
    soundboard::SoundboardService service(testsupport::app().timers(), std::move(wiring), player);
    service.rememberApiUrl(QStringLiteral("s1"), peer.baseUrl());
    try {
        if (testsupport::await(service.load(QStringLiteral("s1"))).sounds.size() < 200)
            return {};
    } catch (...) {
        return {};
    }
    TilePaints counter;
    qApp->installEventFilter(&counter);
    std::vector<double> out;
    for (int r = 0; r < runs; ++r) {
        counter.paints = 0;
        benchsupport::Stopwatch watch;
        watch.start();
        {
            SoundboardBoard board(
                {&service, nullptr, QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("Tea room"), false, {}});
            board.resize(560, 480);
            board.show();
            while (counter.paints == 0 && watch.wallMs() < 10000)
                QCoreApplication::processEvents();
            const double ms = watch.cpuMs();
            if (counter.paints > 0 && board.tiles().size() >= 200)
                out.push_back(ms);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qApp->removeEventFilter(&counter);
    return out;
}

// A 5-minute MP3 (44.1 kHz stereo, 128 kbit/s, pink noise) made by GStreamer's command line
// tool; empty with the reason in `why` when it could not be made.
QByteArray fiveMinuteMp3(QString &why)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (tool.isEmpty()) {
        why = QStringLiteral("gst-launch-1.0 is not installed (gstreamer1.0-tools)");
        return {};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("five.mp3"));
    // 12,920 buffers of 1024 samples: 300.002 s at 44.1 kHz.
    QProcess make;
    make.start(tool, QStringList{QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                                 QStringLiteral("wave=pink-noise"), QStringLiteral("volume=0.3"),
                                 QStringLiteral("num-buffers=12920"), QStringLiteral("samplesperbuffer=1024"),
                                 QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=44100,channels=2"),
                                 QStringLiteral("!"), QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"),
                                 QStringLiteral("bitrate=128"), QStringLiteral("cbr=true"), QStringLiteral("!"),
                                 QStringLiteral("filesink"), QStringLiteral("location=") + path});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        why = QStringLiteral("gst-launch-1.0 did not make the MP3: ") + QString::fromUtf8(make.readAllStandardError());
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("the MP3 was not written");
        return {};
    }
    return file.readAll();
}

struct WaveRuns
{
    std::vector<double> cpuMs, wallMs;
    qint64 lengthMs = 0;
};

// The add-sound dialog given the MP3 as a dropped file, to its wave ready (the file's length known
// and its envelope drawn), through the routed output on the media plug-in of the context.
WaveRuns waveformRuns(const QByteArray &mp3, int runs)
{
    WaveRuns out;
    testsupport::SessionFixture fx;
    auto half = std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{});
    testsupport::app().media().install(half);
    {
        media::PluginSoundOutput channel(testsupport::app().media());
        // Nothing is downloaded here: the dialog's file is in memory.
        media::SoundOutput output(
            channel, [](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray(); }, [] { return QString(); });
        soundboard_view::AddSoundDialog dialog({nullptr,
                                                QStringLiteral("s1"),
                                                std::nullopt,
                                                QStringLiteral("Tea room"),
                                                soundboard_view::routedAddSoundAudio(&output),
                                                {}});
        dialog.show();
        for (int r = 0; r < runs; ++r) {
            benchsupport::Stopwatch watch;
            watch.start();
            dialog.takeFile(DroppedFile{mp3, QStringLiteral("five.mp3"), QStringLiteral("audio/mpeg")});
            const bool ready = mediatest::spinUntil([&] { return !dialog.loading(); }, 60000, 1);
            if (!ready || dialog.totalMs() <= 0)
                continue;
            out.cpuMs.push_back(watch.processCpuMs());
            out.wallMs.push_back(watch.wallMs());
            out.lengthMs = dialog.totalMs();
        }
    }
    testsupport::app().media().install(nullptr);
    return out;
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

    const std::vector<double> boards = boardRuns(runs);
    std::printf("# a board of 200 sounds built and painted, user interface thread, median of %zu runs\n",
                boards.size());
    print("board_200_ms", boards.empty() ? -1 : median(boards), "ms", "<=50");

    QString why;
    const QByteArray mp3 = fiveMinuteMp3(why);
    const WaveRuns waves = mp3.isEmpty() ? WaveRuns{} : waveformRuns(mp3, runs);
    if (mp3.isEmpty())
        std::printf("# no waveform figure: %s\n", qPrintable(why));
    else
        std::printf("# a %lld ms MP3 of %lld bytes to the dialog's wave, median of %zu runs; wall %.1f ms\n",
                    static_cast<long long>(waves.lengthMs), static_cast<long long>(mp3.size()), waves.cpuMs.size(),
                    waves.wallMs.empty() ? -1.0 : median(waves.wallMs));
    print("waveform_mp3_5min_ms", waves.cpuMs.empty() ? -1 : median(waves.cpuMs), "ms", "<=1500");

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
