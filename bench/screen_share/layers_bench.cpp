// What a share's picture costs to send, one layer against three in the same run: the program's
// sending chain (the native half's capture of the test picture at 1280x720, 30 fps, its sender with
// one encoder or its simulcast sender of three) published on a share seat to a real media server
// on this machine, no viewer in this process. Printed as "name value":
//   one_layer_cpu_pct      processor time of the process (user + system) per second of media, as a
//                          percentage of one core, with one encoding
//   three_layers_cpu_pct   the same with three (a quarter, a half and the whole width)
//   three_over_one         their ratio
// Medians of the runs; the two kinds take turns so that a change of the machine's load falls on
// both. Janus comes from scripts/media.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "../support/figure.h"
#include "../support/room_member.h"

namespace {

using benchroom::spinFine;
using benchroom::spinFor;

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

media::RTCRtpEncoding encoding(const char *rid, double scale, qint64 bitrate, qint64 fps)
{
    media::RTCRtpEncoding e;
    e.rid = QString::fromLatin1(rid);
    e.scaleResolutionDownBy = scale;
    e.maxBitrate = bitrate;
    e.maxFramerate = fps;
    return e;
}

// One share of the test picture for `seconds` of media after a settling second or two; the
// process's processor time per second of it, % of one core (negative: it did not go out).
double measure(const QString &api, const QString &room, const svctest::Account &who, bool layers, int seconds)
{
    std::unique_ptr<TimerSource> timers = makeQtTimerSource();
    Clock clock;
    media::MediaPlugin plugin{*timers, clock};
    plugin.install(std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{true, true, 50}));
    media::room::PluginPeerLinks links{plugin};
    media::room::Room share{*timers, links};
    const media::StreamPtr picture = testsupport::await(plugin.mediaDevices().getUserMedia(
        Json{{"audio", false}, {"video", Json{{"deviceId", "test:camera"}, {"width", 1280}, {"height", 720}, {"frameRate", 30}}}}));
    if (!picture || picture->videoTracks().isEmpty())
        return -1;
    links.setLocalStream(picture);
    // What the sender plan gives a 720p30 share (motion): 320x180 at 375 kbit/s and 15 fps,
    // 640x360 at 875 kbit/s, the top at 3000 kbit/s (the two upper ones capped at 36 fps).
    if (layers)
        links.setVideoEncodings({encoding("q", 4, 375000, 15), encoding("h", 2, 875000, 36), encoding("f", 1, 3000000, 36)});
    bool published = false;
    QObject::connect(&share, &media::room::Room::connected, &share, [&share] { share.publish(false, true); });
    QObject::connect(&share, &media::room::Room::published, &share, [&published] { published = true; });
    const benchroom::Grant g = benchroom::grantFor(api, room, who);
    links.setServer(g.url);
    if (!share.connectTo(g.url, g.token, media::room::Room::Seat::share) || !spinFine([&] { return published; }, 15000))
        return -1;
    if (!layers) {
        const media::SenderPtr sender = testsupport::await(links.localSender(QStringLiteral("video")));
        if (sender) {
            media::RTCRtpParameters p = sender->parameters();
            if (!p.encodings.isEmpty()) {
                p.encodings.last().maxBitrate = 3000000;
                testsupport::await(sender->setParameters(p));
            }
        }
    }
    spinFor(2000); // the connection up, the encoders at their rates
    const double cpuFrom = processSeconds();
    QElapsedTimer wall;
    wall.start();
    spinFor(seconds * 1000);
    const double cpu = processSeconds() - cpuFrom;
    const double media = double(wall.nsecsElapsed()) / 1e9;
    // Every layer must have gone out for the figure to count.
    int sending = 0;
    for (const media::StatsReport &r : testsupport::await(links.localStats()))
        if (r.type == u"outbound-rtp" && r.values.value("kind", std::string()) == "video" &&
            r.values.value("framesEncoded", qint64(0)) > seconds * 10)
            ++sending;
    share.leave();
    spinFor(300);
    if (sending != (layers ? 3 : 1)) {
        std::fprintf(stderr, "only %d of the layers went out\n", sending);
        return -1;
    }
    return 100.0 * cpu / media;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 10;
    benchroom::MediaService ground(true);
    if (!ground.fx) {
        std::fprintf(stderr, "%s\n", qPrintable(ground.why));
        return 1;
    }
    svctest::ServiceFixture &fx = *ground.fx;
    const svctest::Account owner = fx.signUp(QStringLiteral("sharer"));
    const auto [api, room] = benchroom::makeVoiceRoom(fx, owner, QStringLiteral("Layers"));

    std::vector<double> one, three;
    for (int i = 0; i < runs; ++i) {
        if (const double v = measure(api, room, owner, false, seconds); v >= 0)
            one.push_back(v);
        if (const double v = measure(api, room, owner, true, seconds); v >= 0)
            three.push_back(v);
    }
    const double a = median(one), b = median(three);
    std::printf("one_layer_cpu_pct %.1f\n", a);
    std::printf("three_layers_cpu_pct %.1f\n", b);
    std::printf("three_over_one %.2f\n", a > 0 && b > 0 ? b / a : -1.0);
    benchsupport::figure("one_layer_cpu_pct", a, "%");
    benchsupport::figure("three_layers_cpu_pct", b, "%", "<80");
    benchsupport::figure("three_over_one", a > 0 && b > 0 ? b / a : benchsupport::kMissing, "x", "<=1.5");
    std::printf("# runs %d of %d s, measured %zu and %zu; build %s\n", runs, seconds, one.size(), three.size(),
                VEBRIN_BENCH_BUILD_TYPE);
    return 0;
}
