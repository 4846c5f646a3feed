// Figures of the media stack, printed one per line as "name value":
//   join_to_first_audio_ms  a bare pair of connections of the native half, from the first
//                           connection's creation to the first sample played on the other side
//   mouth_to_ear_ms         a muted tone switched on, to its first loud frame reaching the remote
//                           mixer, plus the latency the pipeline reports from there to playout
//   silq_frame_us           the voice isolator's time per 480-sample frame (voice-gated mode)
// Plays into a private PulseAudio.   build/bench/bench_media [runs=5]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>

#include <silq.h>

#include "media_fixture.h"

using namespace mediatest;

namespace {

const QString kPcPrefix = QString::fromLatin1(media::channels::kPeerConnectionPrefix);

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct PairFigures
{
    double joinMs = -1;
    double mouthToEarMs = -1;
};

PairFigures runPair()
{
    PairFigures out;
    Driver d(media::GstNativeHalf::Options{true, true});
    if (d.call(QStringLiteral("initialize")).error)
        return out;
    const media::NativeReply media =
        d.call(QStringLiteral("getUserMedia"), Json{{"constraints", Json{{"audio", Json{{"deviceId", "test:tone:440"}}}}}});
    if (media.error)
        return out;
    const QString stream = str(media.value, "streamId");
    const QString track = str(media.value["audioTracks"][0], "id");

    QElapsedTimer join;
    join.start();
    const QString a = str(d.call(QStringLiteral("createPeerConnection"), Json{{"configuration", Json::object()}}).value, "peerConnectionId");
    const QString b = str(d.call(QStringLiteral("createPeerConnection"), Json{{"configuration", Json::object()}}).value, "peerConnectionId");
    std::map<QString, std::vector<Json>> held;
    std::map<QString, bool> described;
    auto forward = [&](const QString &to, const Json &c) {
        d.half.invoke(QStringLiteral("addCandidate"), Json{{"peerConnectionId", to}, {"candidate", c}}, [](media::NativeReply) {});
    };
    d.onEvent = [&](const QString &channel, const Json &event) {
        if (event.value("event", std::string()) != "onCandidate")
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
    d.call(QStringLiteral("addTrack"), Json{{"peerConnectionId", a}, {"trackId", track}, {"streamIds", Json::array({stream})}});
    const Json offer = d.call(QStringLiteral("createOffer"), Json{{"peerConnectionId", a}, {"constraints", Json::object()}}).value;
    d.call(QStringLiteral("setLocalDescription"), Json{{"peerConnectionId", a}, {"description", offer}});
    d.call(QStringLiteral("setRemoteDescription"), Json{{"peerConnectionId", b}, {"description", offer}});
    describe(b);
    const Json answer = d.call(QStringLiteral("createAnswer"), Json{{"peerConnectionId", b}, {"constraints", Json::object()}}).value;
    d.call(QStringLiteral("setLocalDescription"), Json{{"peerConnectionId", b}, {"description", answer}});
    d.call(QStringLiteral("setRemoteDescription"), Json{{"peerConnectionId", a}, {"description", answer}});
    describe(a);
    QString remote;
    spinUntil(
        [&] {
            for (const auto &e : d.events)
                if (e.channel == kPcPrefix + b && e.event.value("event", std::string()) == "onTrack")
                    remote = str(e.event["track"], "id");
            return !remote.isEmpty() && !d.half.remoteAudioSamples(remote, 1).empty();
        },
        10000);
    if (!remote.isEmpty())
        out.joinMs = double(join.nsecsElapsed()) / 1e6;
    else
        return out;

    // The tone muted at the source, then switched on: the time to its first loud frame remotely.
    d.call(QStringLiteral("mediaStreamTrackSetEnable"), Json{{"trackId", track}, {"enabled", false}, {"peerConnectionId", "local"}});
    spinUntil([&] { return rms(d.half.remoteAudioSamples(remote, 480)) < 0.001; }, 3000);
    spinFor(300);
    QElapsedTimer ear;
    ear.start();
    d.half.invoke(QStringLiteral("mediaStreamTrackSetEnable"), Json{{"trackId", track}, {"enabled", true}, {"peerConnectionId", "local"}},
                  [](media::NativeReply) {});
    const bool heard = spinUntil([&] { return rms(d.half.remoteAudioSamples(remote, 240)) > 0.05; }, 3000);
    if (heard) {
        out.mouthToEarMs = double(ear.nsecsElapsed()) / 1e6 + std::max(0.0, d.half.playoutLatencyMs());
    }
    for (const QString &pc : {a, b})
        d.call(QStringLiteral("peerConnectionDispose"), Json{{"peerConnectionId", pc}});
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
            frame[s] = 0.3f * std::sin(float(i * 480 + int(s)) * 2.0f * 3.14159265f * 440.0f / 48000.0f) + noise(random);
        QElapsedTimer t;
        t.start();
        silq_isolator_process_frame_f32(isolator, frame.data(), frame.size());
        spent += t.nsecsElapsed();
    }
    silq_isolator_destroy(isolator);
    return double(spent) / kFrames / 1000.0;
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
    std::vector<double> join, ear;
    for (int i = 0; i < runs; ++i) {
        const PairFigures f = runPair();
        if (f.joinMs >= 0)
            join.push_back(f.joinMs);
        if (f.mouthToEarMs >= 0)
            ear.push_back(f.mouthToEarMs);
    }
    std::printf("# a bare pair of connections of the native half, median of %d runs\n", runs);
    std::printf("pair_join_to_first_audio_ms %.1f\n", median(join));
    std::printf("pair_mouth_to_ear_ms %.1f\n", median(ear));
    std::printf("silq_frame_us %.1f\n", silqFrameUs());
    return join.empty() || ear.empty() ? 1 : 0;
}
