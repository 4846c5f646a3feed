// Figures of the voice session, printed one per line as "name value" (medians of the runs):
//   click_to_first_audio_ms     the voice session's join of a channel (the program's engine on the
//                               session's services and media stack, token, presence, room and
//                               microphone) to the first sample of the member already there
//   bare_join_to_first_audio_ms the media stack's room join alone (its grant asked for before the
//                               clock starts) to the same, in the same run, and the ratio of the two
//   mute_to_silence_ms          the microphone switched off to its playout at the other member
//                               falling below -60 dBFS (network, jitter buffer and decoder; the
//                               sound server's own share is bench_media's bare_tone_to_output_ms)
//   tiles_25_built_ms           a voice room pane with 25 people built, laid out and painted
//                               ("_first": the process's first pane, its fonts and styles cold)
//   speaking_repaint_ms         one person starting to speak: the pane told and what changed
//                               painted (repaints that painted nothing are left out)
//   ui_sound_start_ms           a user interface sound played to the sound server playing it
//                               ("_first": the first one, its player warmed up as at sign-in)
// Plays into a private PulseAudio; the join figures need Janus (scripts/media) and the local
// service of the test configuration. Meant to run on two cores:
//   taskset -c 0,1 nice build/bench/bench_voice [runs=5]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "../support/figure.h"
#include "core/context/app_context.h"
#include "core/home/voice_room_feed.h"
#include "core/sound/sound_notification_service.h"
#include "core/voice_view/room_inputs.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_member_list.h"
#include "kit/theme/appearance_host.h"
#include "media_fixture.h"
#include "reference_pair.h"
#include "session_fixture.h"
#include "voice_join_figures.h"

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The figure as "name value" and as a FIGURE line with its unit and target (a value of -1 was
// not measured).
void print(const char *name, double value, const char *unit = "ms", const std::string &target = "-")
{
    std::printf("%s %.1f\n", name, value);
    benchsupport::figure(name, benchsupport::missingIfNegative(value), unit, target);
}

// Every run's figure, in order, as a comment line: on a busy machine the spread tells more.
void printRuns(const char *name, const std::vector<double> &values)
{
    std::printf("# %s:", name);
    for (const double v : values)
        std::printf(" %.1f", v);
    std::printf("\n");
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

voice_view::RoomInputs roomOf(int people)
{
    voice_view::RoomInputs in;
    in.channelId = QStringLiteral("c1");
    in.channelName = QStringLiteral("Lounge");
    in.isConnected = true;
    in.members.connectionQualities.emplace();
    for (int i = 0; i < people; ++i) {
        voice::VoiceParticipant p;
        p.identity = QStringLiteral("u%1").arg(i);
        p.name = QStringLiteral("Person %1").arg(i);
        p.local = i == 0;
        p.micEnabled = i % 5 != 3;
        in.members.connectionQualities->insert(p.identity, voice::ConnectionQuality(1 + i % 4));
        in.members.participants.append(p);
    }
    return in;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct TileFigures
{
    std::vector<double> builtMs;
    std::vector<double> repaintMs;
};

// Each run builds the pane anew, then lets every fifth person start speaking in turn.
TileFigures measureTiles(AppContext &app, int runs)
{
    TileFigures out;
    QImage canvas(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < runs; ++r) {
        voice_view::RoomInputs in = roomOf(25);
        QElapsedTimer t;
        t.start();
        auto view = std::make_unique<VoiceChannel>(app, nullptr, VoiceChannelActions{});
        view->setInputs(in);
        view->content()->setMode(voice_view::VoiceViewMode::list);
        view->resize(canvas.size());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        QPainter painter(&canvas);
        view->render(&painter);
        painter.end();
        out.builtMs.push_back(double(t.nsecsElapsed()) / 1e6);
        settle();
        QWidget *grid = qobject_cast<VoiceListBody *>(view->content()->body())->members();
        PaintCounter painted;
        grid->installEventFilter(&painted);
        for (int i = 1; i < in.members.participants.size(); i += 5) {
            in.members.participants[i].speaking = true;
            painted.paints = 0;
            // What the window does when the record says someone speaks: the pane is told, then
            // the event loop paints what changed.
            QElapsedTimer paint;
            paint.start();
            view->setInputs(in);
            QCoreApplication::processEvents();
            const double ms = double(paint.nsecsElapsed()) / 1e6;
            if (painted.paints > 0)
                out.repaintMs.push_back(ms);
            in.members.participants[i].speaking = false;
            settle();
        }
        grid->removeEventFilter(&painted);
    }
    return out;
}

// A sound of the user interface through the media player's sink, to its first loud fragment at
// the sound server. The first one starts the player.
std::pair<double, std::vector<double>> measureUiSound(media::reference::SoundListener &listener, int runs)
{
    Clock clock;
    SoundNotificationService sounds(clock, makeMediaPlayerSoundSink());
    sounds.setVolume(1.0);
    // As the program does once someone is signed in, well before a first sound.
    sounds.warmUp();
    QThread::msleep(1500);
    double first = -1;
    std::vector<double> warm;
    for (int i = 0; i <= runs; ++i) {
        if (!listener.waitQuiet(0.002, 300, 5000))
            continue;
        listener.arm(0.01);
        sounds.play(SoundType::micMuted);
        settle();
        const double ms = listener.waitLoud(3000);
        if (i == 0)
            first = ms;
        else if (ms >= 0)
            warm.push_back(ms);
    }
    sounds.stop();
    return {first, warm};
}

// Starts GStreamer (the listener needs it) the way the half does, by its "initialize".
bool startGStreamer()
{
    media::GstNativeHalf half(media::GstNativeHalf::Options{true, true, 50});
    bool done = false, ok = false;
    half.invoke(QStringLiteral("initialize"), Json::object(), [&](media::NativeReply r) {
        ok = !r.error;
        done = true;
    });
    return mediatest::spinUntil([&] { return done; }, 10000) && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    mediatest::PrivateSound sound;
    if (const QString why = sound.start(); !why.isEmpty()) {
        std::fprintf(stderr, "no private sound server: %s\n", qPrintable(why));
        return 1;
    }

    int failed = 0;
    const voicebench::JoinFigures joins = voicebench::measureJoins(runs);
    if (!joins.skipped.isEmpty()) {
        std::printf("# no join figures: %s\n", qPrintable(joins.skipped));
        ++failed;
    } else {
        std::printf("# the voice session's join beside the bare room join, median of %d runs each\n", runs);
        const double click = median(joins.clickMs), bare = median(joins.bareMs);
        print("click_to_first_audio_ms", click, "ms", "<900");
        print("bare_join_to_first_audio_ms", bare);
        print("click_to_bare_join_ratio", click >= 0 && bare > 0 ? click / bare : -1, "x", "<=1.5");
        std::printf("joins_unheard %d/%d\n", joins.unheard, 2 * runs);
        print("mute_to_silence_ms", median(joins.muteMs), "ms", "<300");
        std::printf("mutes_silenced %zu/%d\n", joins.muteMs.size(), runs);
        printRuns("click runs", joins.clickMs);
        printRuns("bare runs", joins.bareMs);
        printRuns("mute runs", joins.muteMs);
    }

    {
        testsupport::SessionFixture fx;
        AppearanceHost appearance(fx.app().ui().theme());
        appearance.install();
        const TileFigures tiles = measureTiles(fx.app(), runs);
        std::printf("# the voice room pane, median of %d builds and %zu repaints\n", runs, tiles.repaintMs.size());
        print("tiles_25_built_first_ms", tiles.builtMs.empty() ? -1 : tiles.builtMs.front());
        print("tiles_25_built_ms", median(tiles.builtMs), "ms", "<20");
        print("speaking_repaint_ms", median(tiles.repaintMs), "ms", "<4");
        printRuns("build runs", tiles.builtMs);
    }

    media::reference::SoundListener listener;
    if (!startGStreamer() || !listener.start("vebrin_out.monitor")) {
        std::printf("# no sound figures: the sound server's output cannot be listened to\n");
        ++failed;
    } else {
        const auto [first, warm] = measureUiSound(listener, runs);
        std::printf("# a user interface sound, median of %zu plays after the first\n", warm.size());
        print("ui_sound_start_first_ms", first);
        print("ui_sound_start_ms", median(warm), "ms", "<100");
        printRuns("sound runs", warm);
    }
    return failed;
}
