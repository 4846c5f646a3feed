// One statistics tick of a running share, as the 5 s loop runs it once the media stack answered:
// the sender's reports (three "outbound-rtp" layers, candidate pairs with their local candidates,
// remote-inbound and media-source reports: 30 in all) read into the layer, encoder and network
// samples, the estimate, capture rate and route; then the metrics collector, the overload and
// bandwidth checks, the audio guard and the sender log line. The counters move every tick as a
// loopback sender's would. Target: a tick under 2 ms (mean and worst are printed).
//   bench_screen_share_tick [ticks=20000]
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../support/build_kind.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/screen_share/share_guards.h"
#include "core/screen_share/share_metrics.h"
#include "core/screen_share/share_stats.h"

using namespace screen_share;

namespace {

struct Host final : ShareGuardHost
{
    ScreenShareSettings settings;
    std::optional<ScreenShareSettings> captureSettings() const override { return settings; }
    bool changeBusy() const override { return false; }
    std::optional<double> encodingScale(const std::optional<QString> &rid) const override
    {
        // Agrees with the widths in reportsAt: 1280 / 4 = 320 for "q" and 1280 / 2 = 640 for "h".
        // Any other rid, and an absent one, falls through to 1.0.
        return rid == QStringLiteral("q") ? 4.0 : rid == QStringLiteral("h") ? 2.0 : 1.0;
    }
    void setMeasuredCaptureSize(QSize) override {}
    void setLightLowerLayers(bool) override {}
    void applyGuardSettings(const ScreenShareSettings &s, const QString &) override { settings = s; }
    void console(const QString &) override {}
};

// Builds the full report list for one tick. Counters are totals since the start and grow linearly
// with the tick, so the difference between neighbouring ticks is steady, while rates and sizes
// stay fixed.
QList<media::StatsReport> reportsAt(int tick)
{
    QList<media::StatsReport> reports;
    const char *rids[] = {"q", "h", "f"};
    const int widths[] = {320, 640, 1280};
    for (int i = 0; i < 3; ++i) {
        // 30 frames a second over a 5 s tick makes 150. The sums below scale with it, so every
        // tick averages a QP of 28 and 4 ms of encoding per frame.
        const double frames = 150.0 * tick;
        reports.append({QStringLiteral("out%1").arg(i), QStringLiteral("outbound-rtp"), 0,
                        Json{{"rid", rids[i]},
                             {"bytesSent", 600000.0 * (i + 1) * tick},
                             {"frameWidth", widths[i]},
                             {"frameHeight", widths[i] * 9 / 16},
                             {"framesPerSecond", 30},
                             {"encoderImplementation", "SimulcastEncoderAdapter (libvpx, libvpx, libvpx)"},
                             {"qualityLimitationReason", "none"},
                             {"qpSum", 28 * frames},
                             {"framesEncoded", frames},
                             {"keyFramesEncoded", 1 + tick / 20},
                             {"totalEncodeTime", 0.004 * frames},
                             {"targetBitrate", 1500000 * (i + 1)},
                             {"pliCount", tick / 30},
                             {"firCount", 0},
                             {"packetsSent", 600 * (i + 1) * tick},
                             {"nackCount", tick / 10},
                             {"active", true}}});
    }
    // Eight pairs, each pointing at its own local candidate by id. Only pair 5 is nominated, and
    // its candidate is the one relay, over udp because 5 is odd. The available bitrate differs by
    // one bit per second from pair to pair, so values read from different pairs can be told apart.
    for (int i = 0; i < 8; ++i) {
        reports.append({QStringLiteral("pair%1").arg(i), QStringLiteral("candidate-pair"), 0,
                        Json{{"localCandidateId", QStringLiteral("local%1").arg(i).toStdString()},
                             {"nominated", i == 5},
                             {"currentRoundTripTime", 0.001 * (i + 1)},
                             {"availableOutgoingBitrate", 6000000 + i}}});
        reports.append({QStringLiteral("local%1").arg(i), QStringLiteral("local-candidate"), 0,
                        Json{{"protocol", i % 2 ? "udp" : "tcp"}, {"candidateType", i == 5 ? "relay" : "host"},
                             {"relayProtocol", "udp"}}});
    }
    for (int i = 0; i < 3; ++i)
        reports.append({QStringLiteral("ri%1").arg(i), QStringLiteral("remote-inbound-rtp"), 0,
                        Json{{"roundTripTime", 0.02}, {"packetsLost", tick / 50}}});
    reports.append({QStringLiteral("src"), QStringLiteral("media-source"), 0,
                    Json{{"kind", "video"}, {"framesPerSecond", "30"}}});
    // Pads with codec reports: 3 layers, 16 pair and candidate reports, 3 remote-inbound and 1
    // source make 23, so seven are added, codec23 to codec29. The result line prints "30 reports"
    // as fixed text, so both must change together.
    while (reports.size() < 30)
        reports.append({QStringLiteral("codec%1").arg(reports.size()), QStringLiteral("codec"), 0,
                        Json{{"mimeType", "video/VP8"}}});
    return reports;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchsupport::printBuildKind();
    // Text that is not a number reads as 0 and is raised to 10, not to the default. The minimum
    // also keeps the timing vectors non-empty, which print relies on.
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 20000;
    // The reports are made before the clock runs: the media stack hands them over ready.
    std::vector<QList<media::StatsReport>> inputs;
    inputs.reserve(size_t(ticks));
    for (int t = 1; t <= ticks; ++t)
        inputs.push_back(reportsAt(t));

    Host host;
    // Matches the top layer in the reports, 1280 x 720 at 30 frames a second.
    host.settings.resolution = QStringLiteral("720p");
    host.settings.maxFps = 30;
    // One of each serves all ticks, so whatever they keep from earlier ticks carries over as in a
    // running share. Making them inside the loop would time first ticks only.
    ShareGuards guards;
    ShareAudioBitrateGuard audio;
    ShareMetricsCollector metrics;
    ScreenShareStatsLog log;
    std::vector<double> times;
    std::vector<double> cpu; // this thread's processor time: a descheduled tick shows in wall time only
    // Reserved up front so that no push_back reallocates between the wall and processor readings
    // of a tick.
    times.reserve(size_t(ticks));
    cpu.reserve(size_t(ticks));
    qsizetype lineChars = 0;
    benchsupport::Stopwatch clock;
    for (const QList<media::StatsReport> &reports : inputs) {
        clock.start();
        const QList<Json> outbound = reportValues(reports, QStringLiteral("outbound-rtp"));
        QList<ShareLayerStats> stats;
        QList<ScreenShareEncoderSample> encoder;
        // Both lists are filled in one pass, so the same index means the same layer in each.
        for (const Json &o : outbound) {
            stats.append(ShareLayerStats::fromReportValues(o));
            encoder.append(ScreenShareEncoderSample::fromReportValues(o));
        }
        const QList<Json> pairs = reportValues(reports, QStringLiteral("candidate-pair"));
        const ScreenShareNetworkSample network = ScreenShareNetworkSample::fromReportValues(
            pairs, outbound, reportValues(reports, QStringLiteral("remote-inbound-rtp")));
        const std::optional<qint64> bwe = screenShareBweKbps(pairs);
        const std::optional<double> sourceFps = screenShareSourceFps(reports);
        // The processor reading is a constant, so the cost of taking a real one is not part of the
        // tick.
        metrics.add(stats, encoder, bwe, network, screenShareRoute(reports), sourceFps,
                    media::CpuMeter::Reading{12.0, 30.0});
        // An absent estimate stays absent instead of turning into 0, which would read as a link
        // with no bandwidth.
        const std::optional<double> bweReal = bwe ? std::optional<double>(double(*bwe)) : std::nullopt;
        checkScreenShareOverload(host, guards, stats, encoder, bweReal, sourceFps);
        (void)audio.next(bweReal);
        // The line is built but not written anywhere. Its length is summed and printed at the end,
        // so the work has a visible result.
        lineChars += log.next(stats, bwe, encoder, network).size();
        times.push_back(clock.wallMs());
        cpu.push_back(clock.cpuMs());
    }
    // Sorts the caller's vector in place, then reads the quantiles by index: with 20000 ticks the
    // median is element 10000 and p99 element 19800. With 10 ticks p99 is element 9, the same as
    // the worst. Tick order is lost, which is fine because the two vectors are never matched up.
    const auto print = [ticks](const char *what, std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double t : v)
            sum += t;
        std::printf("statistics tick (%s), 3 layers, 30 reports, %d ticks: mean %.3f ms, median %.3f ms, p99 %.3f ms, "
                    "worst %.3f ms (target under 2 ms)\n",
                    what, ticks, sum / double(v.size()), v[v.size() / 2], v[size_t(double(v.size()) * 0.99)], v.back());
        // Only the mean carries the 2 ms bound; the worst tick is recorded without one.
        benchsupport::figure(std::string("tick_") + what + "_mean_ms", sum / double(v.size()), "ms", "<2");
        benchsupport::figure(std::string("tick_") + what + "_worst_ms", v.back(), "ms");
    };
    print("wall", times);
    print("processor", cpu);
    // Each tick stands for 5 s of sharing, so 20000 ticks are summarised as a share of 100000 s.
    std::printf("summary keys %zu, log characters %lld\n", metrics.toJson(std::chrono::seconds(ticks * 5)).size(),
                static_cast<long long>(lineChars));
    return 0;
}
