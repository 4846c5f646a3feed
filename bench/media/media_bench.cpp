// Figures of the media stack, printed one per line as "name value" (medians of the runs):
//   pair_join_to_first_audio_ms  two connections of the native half, from the first
//                                connection's creation to the first sample played on the other
//                                side; at webrtcbin's default jitter buffer (200 ms) and, "_jb50",
//                                at 50 ms
//   bare_join_to_first_audio_ms  the same for two bare webrtcbin elements (reference_pair.h), run
//                                beside it, and the ratio of the two
//   pair_mouth_to_ear_ms         (50 ms jitter buffer) a muted tone switched on at its source, to
//                                the sound server playing it (its output's monitor, 5 ms fragments)
//   pair_playout_latency_ms      the latency the half's pipeline reports (jitter buffer, mixer,
//                                sound output)
//   bare_tone_to_output_ms       the tone played straight into the sound server, heard the same
//                                way: the share of the sound server and of the listening itself
//   pair_output_gaps_pct         the worst run's share of 5 ms fragments the sound server played
//                                near-silent over 2 s of steady tone (sound dropped on the way)
//   silq_frame_us                the voice isolator's time per 480-sample frame (voice-gated mode)
// With the test configuration's local service (and Janus installed), the program stack in a room
// of the media server (room_figures.h), medians of as many runs:
//   join_to_first_audio_ms       a client's room join to its first sample of another member's
//                                tone ("_jb50" at a 50 ms jitter buffer), and its ratio to the bare
//                                pair at the same jitter buffer; joins_unheard: those that heard
//                                nothing within 10 s
//   mouth_to_ear_ms              one member's tone switched on, to the sound server playing it on
//                                the other's output
//   mic_to_ear_ms                a tone in the speaker's microphone (a source of the sound
//                                server; heard there as at the output) to the listener's output,
//                                the voice isolator on as the program starts; "_isolator_off"
//                                without it; "mic_feed_ms" the tone's way from its feed (a sink
//                                whose monitor is the microphone) to the microphone, and
//                                "mic_to_ear_gaps_pct" the worst share of 5 ms fragments played
//                                near-silent over the next second of tone (isolator off)
//   cpu_per_speaking_member_pct  this process's processor time over four members in one room
//                                (each sending a tone, hearing three; the bench's own listener
//                                stopped by then), per member, % of one core;
//                                janus_cpu_pct the media server's meanwhile
//   cpu_per_silent_member_pct    the same room once every microphone was shut for a while
//                                ("janus_silent_cpu_pct"), with the busiest kinds of thread of both
// Plays into a private PulseAudio. Meant to run on two cores:
//   taskset -c 0,1 build/bench/bench_media [runs=5]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

#include <silq.h>

#include "media_fixture.h"
#include "reference_pair.h"
#ifdef VEBRIN_ROOM_FIGURES
#include "../support/figure.h"
#include "room_figures.h"
#endif

using namespace mediatest;

namespace {

// Spins the event loop in 1 ms steps (the figures are in milliseconds).
bool spinFine(const std::function<bool()> &ready, int ms)
{
    return spinUntil(ready, ms, 1);
}

const QString kPcPrefix = QString::fromLatin1(media::channels::kPeerConnectionPrefix);

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reply to a call, waited for without polling: the loop ends as soon as it came.
media::NativeReply callNow(Driver &d, const QString &method, Json args = Json::object())
{
    QEventLoop loop;
    std::optional<media::NativeReply> out;
    d.half.invoke(method, std::move(args), [&](media::NativeReply r) {
        out = std::move(r);
        loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    if (!out)
        loop.exec();
    return out ? std::move(*out) : media::NativeReply::failed(QStringLiteral("no reply"));
}

struct PairFigures
{
    double joinMs = -1;
    double mouthToEarMs = -1;
    double playoutLatencyMs = -1;
    double outputGapsPct = -1;
};

// Two connections of one half: the first sends the tone, the second plays it. With `listener`,
// also the time from the tone switched on at its source to the sound server playing it.
PairFigures runPair(int jitterBufferMs, media::reference::SoundListener *listener)
{
    PairFigures out;
    Driver d(media::GstNativeHalf::Options{true, true, jitterBufferMs});
    if (callNow(d, QStringLiteral("initialize")).error)
        return out;
    callNow(d, QStringLiteral("selectAudioOutput"), Json{{"deviceId", "vebrin_out"}});
    const media::NativeReply media = callNow(
        d, QStringLiteral("getUserMedia"), Json{{"constraints", Json{{"audio", Json{{"deviceId", "test:tone:440"}}}}}});
    if (media.error)
        return out;
    const QString stream = str(media.value, "streamId");
    const QString track = str(media.value["audioTracks"][0], "id");

    QElapsedTimer join;
    join.start();
    const QString a =
        str(callNow(d, QStringLiteral("createPeerConnection"), Json{{"configuration", Json::object()}}).value,
            "peerConnectionId");
    const QString b =
        str(callNow(d, QStringLiteral("createPeerConnection"), Json{{"configuration", Json::object()}}).value,
            "peerConnectionId");
    std::map<QString, std::vector<Json>> held;
    std::map<QString, bool> described;
    QString remote;
    auto forward = [&](const QString &to, const Json &c) {
        d.half.invoke(QStringLiteral("addCandidate"), Json{{"peerConnectionId", to}, {"candidate", c}},
                      [](media::NativeReply) {});
    };
    d.onEvent = [&](const QString &channel, const Json &event) {
        const std::string name = event.value("event", std::string());
        if (name == "onTrack" && channel == kPcPrefix + b)
            remote = str(event["track"], "id");
        if (name != "onCandidate")
            return;
        const QString to = channel == kPcPrefix + a ? b : a;
        if (described[to])
            forward(to, event["candidate"]);
        else
            held[to].push_back(event["candidate"]);
    };
    auto describe = [&](const QString &pc) {
        described[pc] = true;
        for (const Json &c : held[pc])
            forward(pc, c);
    };
    callNow(d, QStringLiteral("addTrack"),
            Json{{"peerConnectionId", a}, {"trackId", track}, {"streamIds", Json::array({stream})}});
    const Json offer =
        callNow(d, QStringLiteral("createOffer"), Json{{"peerConnectionId", a}, {"constraints", Json::object()}}).value;
    callNow(d, QStringLiteral("setLocalDescription"), Json{{"peerConnectionId", a}, {"description", offer}});
    callNow(d, QStringLiteral("setRemoteDescription"), Json{{"peerConnectionId", b}, {"description", offer}});
    describe(b);
    const Json answer =
        callNow(d, QStringLiteral("createAnswer"), Json{{"peerConnectionId", b}, {"constraints", Json::object()}})
            .value;
    callNow(d, QStringLiteral("setLocalDescription"), Json{{"peerConnectionId", b}, {"description", answer}});
    callNow(d, QStringLiteral("setRemoteDescription"), Json{{"peerConnectionId", a}, {"description", answer}});
    describe(a);
    if (spinFine([&] { return !remote.isEmpty() && !d.half.remoteAudioSamples(remote, 1).empty(); }, 10000))
        out.joinMs = double(join.nsecsElapsed()) / 1e6;

    if (out.joinMs >= 0 && listener) {
        // The tone muted at its source until the output is silent, then switched on.
        callNow(d, QStringLiteral("mediaStreamTrackSetEnable"),
                Json{{"trackId", track}, {"enabled", false}, {"peerConnectionId", "local"}});
        if (listener->waitQuiet(0.005, 300, 3000)) {
            listener->arm(0.05);
            d.half.invoke(QStringLiteral("mediaStreamTrackSetEnable"),
                          Json{{"trackId", track}, {"enabled", true}, {"peerConnectionId", "local"}},
                          [](media::NativeReply) {});
            out.mouthToEarMs = listener->waitLoud(3000);
            if (out.mouthToEarMs >= 0)
                out.outputGapsPct = listener->quietShare(0.05, 2000);
            out.playoutLatencyMs = d.half.playoutLatencyMs();
        }
    }
    for (const QString &pc : {a, b})
        callNow(d, QStringLiteral("peerConnectionDispose"), Json{{"peerConnectionId", pc}});
    spinFor(100);
    return out;
}

double silqFrameUs()
{
    silq_isolator *isolator = silq_isolator_create(SILQ_MODE_DENOISE_VAD_GATE);
    if (!isolator)
        return -1;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> frame(silq_frame_samples());
    constexpr int kFrames = 3000;
    qint64 spent = 0;
    for (int i = 0; i < kFrames; ++i) {
        for (std::size_t s = 0; s < frame.size(); ++s)
            frame[s] =
                0.3f * std::sin(float(i * 480 + int(s)) * 2.0f * 3.14159265f * 440.0f / 48000.0f) + noise(random);
        QElapsedTimer t;
        t.start();
        silq_isolator_process_frame_f32(isolator, frame.data(), frame.size());
        spent += t.nsecsElapsed();
    }
    silq_isolator_destroy(isolator);
    return double(spent) / kFrames / 1000.0;
}

// The figure as "name value" and as a FIGURE line with its unit and target (a value of -1 was
// not measured).
void print(const char *name, double value, const char *unit = "ms", const std::string &target = "-")
{
    std::printf("%s %.1f\n", name, value);
    benchsupport::figure(name, benchsupport::missingIfNegative(value), unit, target);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    PrivateSound sound;
    if (const QString why = sound.start(); !why.isEmpty()) {
        std::fprintf(stderr, "no private sound server: %s\n", qPrintable(why));
        return 1;
    }
#ifdef VEBRIN_ROOM_FIGURES
    if (const QString why = roombench::makeMicrophone(); !why.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(why));
#endif
    // The two sides take turns within each run, so that a slower stretch of the machine weighs on
    // both alike.
    media::reference::SoundListener listener;
    std::map<int, std::vector<double>> join, bare;
    std::vector<double> playout, ear, gaps, floor;
    bool listening = false;
    for (int i = 0; i < runs; ++i) {
        for (const int jitterMs : {200, 50}) {
            // The half's "initialize" of the first run starts GStreamer for the listener as well.
            if (!listening && i == 0 && jitterMs == 50)
                listening = listener.start("vebrin_out.monitor");
            const PairFigures f = runPair(jitterMs, jitterMs == 50 && listening ? &listener : nullptr);
            if (f.joinMs >= 0)
                join[jitterMs].push_back(f.joinMs);
            if (f.mouthToEarMs >= 0) {
                ear.push_back(f.mouthToEarMs);
                playout.push_back(f.playoutLatencyMs);
                gaps.push_back(f.outputGapsPct);
            }
            if (const double b = media::reference::bareJoinToFirstAudioMs(jitterMs); b >= 0)
                bare[jitterMs].push_back(b);
            if (jitterMs == 50 && listening)
                if (const double f = media::reference::bareToneToOutputMs(listener, "vebrin_out"); f >= 0)
                    floor.push_back(f);
        }
    }
    std::printf("# two connections of the native half beside two bare webrtcbin elements, median of %d runs\n", runs);
    for (const int jitterMs : {200, 50}) {
        const char *suffix = jitterMs == 50 ? "_jb50" : "";
        const double ours = median(join[jitterMs]), reference = median(bare[jitterMs]);
        print(qPrintable(QStringLiteral("pair_join_to_first_audio_ms%1").arg(QLatin1String(suffix))), ours, "ms",
              jitterMs == 50 ? "<350" : "<500");
        print(qPrintable(QStringLiteral("bare_join_to_first_audio_ms%1").arg(QLatin1String(suffix))), reference);
        print(qPrintable(QStringLiteral("pair_to_bare_join_ratio%1").arg(QLatin1String(suffix))),
              reference > 0 && ours >= 0 ? ours / reference : -1, "x", "<=1.2");
    }
    print("pair_mouth_to_ear_ms", median(ear), "ms", "<200");
    print("pair_playout_latency_ms", median(playout));
    print("bare_tone_to_output_ms", median(floor));
    print("pair_output_gaps_pct", gaps.empty() ? -1 : *std::max_element(gaps.begin(), gaps.end()), "%");
    print("silq_frame_us", silqFrameUs(), "us", "<200");

#ifdef VEBRIN_ROOM_FIGURES
    const roombench::Figures room = roombench::measure(runs, listening ? &listener : nullptr);
    if (!room.skipped.isEmpty()) {
        std::printf("# no room figures: %s\n", qPrintable(room.skipped));
    } else {
        std::printf("# the program stack in a room of the media server, median of %d runs\n", runs);
        for (const int jitterMs : {200, 50}) {
            const char *suffix = jitterMs == 50 ? "_jb50" : "";
            const double ours = median(room.joinMs.count(jitterMs) ? room.joinMs.at(jitterMs) : std::vector<double>());
            const double reference = median(bare[jitterMs]);
            print(qPrintable(QStringLiteral("join_to_first_audio_ms%1").arg(QLatin1String(suffix))), ours, "ms",
                  jitterMs == 50 ? "<350" : "<500");
            print(qPrintable(QStringLiteral("room_to_bare_join_ratio%1").arg(QLatin1String(suffix))),
                  reference > 0 && ours >= 0 ? ours / reference : -1, "x", "<=1.2");
        }
        std::printf("joins_unheard %d/%d\n", room.joinsUnheard, 2 * runs);
        print("mouth_to_ear_ms", median(room.mouthToEarMs), "ms", "<200");
        print("mic_to_ear_ms", median(room.micToEarMs), "ms", "<=125");
        print("mic_to_ear_isolator_off_ms", median(room.micToEarBareMs));
        print("mic_feed_ms", median(room.micFeedMs));
        if (!room.micSkipped.isEmpty())
            std::printf("# mic-to-ear figures missing: %s\n", qPrintable(room.micSkipped));
        print("mic_to_ear_gaps_pct", room.micGapsPct, "%");
        std::printf("four_person_room_tones_heard %d/12\n", room.heardInFour);
        print("cpu_per_speaking_member_pct", room.cpuPerSpeakingPct, "%", "<=10");
        print("cpu_per_silent_member_pct", room.cpuPerSilentPct, "%", "<=6");
        print("janus_cpu_pct", room.serverCpuPct, "%", "<=10");
        print("janus_silent_cpu_pct", room.serverSilentCpuPct, "%");
        for (const auto &[label, part] :
             {std::pair{"speaking", room.threadsSpeaking}, std::pair{"silent", room.threadsSilent}}) {
            std::printf("# threads of the four-person room, %s, %% of one core:\n", label);
            for (const QString &line : part.split(u'\n', Qt::SkipEmptyParts))
                std::printf("#   %s\n", qPrintable(line));
        }
    }
#endif
    return join[50].empty() || ear.empty() ? 1 : 0;
}
