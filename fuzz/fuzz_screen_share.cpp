// Outside input into the screen share's readers and guards: the first byte picks what the rest is.
//   0: a peer's "vebrin.screen_share" attribute; one that reads must survive its own encoding.
//   1: viewer summaries on "vebrin.screen_share_metrics", one per line (its first byte naming the
//      sender), into the sharer's inbox and its sanitiser.
//   2: viewer status texts on "vebrin.screen_share_viewer", one per line, into the inbox.
//   3: a JSON array of sender statistics reports ({"id", "type", "values"}), one sample per
//      element of the outer array, into the samplers, the sender log, the metrics and the guards.
//   4: a JSON array of receiver readings and renderer reports into the viewer's status tracker,
//      render picker, viewer summary and logs.
// Every sanitizer report, escaping exception and broken invariant (a layer over 16384 px or 10^6
// kbit/s, more than 8 viewers kept, a summary key outside the list or a number that is not
// finite, a status line longer than its cap or holding a control character, a route outside the
// five labels, a guard's settings off the preset and rate lists, an audio level not 128, 64 or 32,
// a negative received rate) is a finding.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cmath>
#include <cstdlib>

#include "core/base/json.h"
#include "core/screen_share/share_announcement.h"
#include "core/screen_share/share_guards.h"
#include "core/screen_share/share_logs.h"
#include "core/screen_share/share_metrics.h"
#include "core/screen_share/share_stats.h"
#include "core/screen_share/stat_values.h"
#include "core/screen_share/viewer_metrics.h"
#include "core/screen_share/viewer_status.h"

using namespace screen_share;

namespace {

// Calls abort() itself instead of using assert, so the checks also hold in builds that define
// NDEBUG. An abort is no exception, so the catch at the entry point cannot swallow it.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Walks arrays and objects down to their numbers. Integers need no test, since only a
// floating-point value can be infinite or NaN.
void allFinite(const Json &value)
{
    if (value.is_number_float())
        check(std::isfinite(value.get<double>()));
    // The guard also ends the recursion: iterating a plain Json number yields that same number, so
    // without it the function would call itself forever.
    if (value.is_structured())
        for (const Json &v : value)
            allFinite(v);
}

void attribute(const QByteArray &bytes)
{
    // fromUtf8 turns invalid byte sequences into replacement characters, so the parser meets them
    // as ordinary text.
    const auto a = ScreenShareAnnouncement::parse(QString::fromUtf8(bytes));
    if (!a)
        return;
    check(!a->layers.isEmpty());
    // The bitrate is held in bit/s and its cap in kbit/s, hence the factor 1000: a cap of 10^6
    // kbit/s lets a layer have up to 10^9 bit/s.
    for (const ScreenShareLayerInfo &l : a->layers)
        check(l.width >= 0 && l.height >= 0 && l.width <= ScreenShareAnnouncement::kMostSide &&
              l.height <= ScreenShareAnnouncement::kMostSide && l.bitrate <= ScreenShareAnnouncement::kMostKbps * 1000);
    // Both sides are optionals, so this fails when the encoded text is refused as well as when it
    // reads back as something different.
    check(ScreenShareAnnouncement::parse(a->encode()) == a);
}

void summaries(const QByteArray &bytes)
{
    static const QStringList kAllowed{
        "seconds", "paused_seconds", "width", "height", "fps", "kbps", "spread_ms", "climbing_samples",
        "freezes", "freezes_without_loss", "freezes_quiet", "frozen_ms", "dropped", "loss_pct", "plis",
        "pixel_ratio", "skipped", "repeated", "shown", "pull_gap_ms", "convert_ms", "platform", "route"};
    // A new inbox for each input keeps a finding reproducible from its bytes alone.
    ShareViewerInbox inbox;
    qint64 now = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // The time is made up and moves by 700 for each line that is not empty, so the result does
        // not hang on the real clock.
        now += 700;
        // Gives the senders "0" to "11", more than the 8 viewers that may be kept, so the limit
        // can be reached. A line starting with 'A' (65) comes from sender "5".
        const QString sender = QString::number(uchar(line[0]) % 12);
        (void)inbox.takeMetrics(sender, line.mid(1), true, now);
        // The sanitiser also gets the line directly, so it is tested whatever the inbox makes of
        // the same bytes.
        if (const auto parsed = json::parse(line.mid(1)))
            if (const auto clean = sanitiseViewerMetrics(*parsed)) {
                // Cleaning must be stable: a second pass over a cleaned summary may neither change
                // nor refuse it.
                check(sanitiseViewerMetrics(*clean) == clean);
                for (auto it = clean->begin(); it != clean->end(); ++it)
                    check(kAllowed.contains(QString::fromStdString(it.key())));
            }
    }
    check(inbox.viewers().size() <= ShareViewerInbox::kMostViewers);
    for (const Json &v : inbox.viewers()) {
        allFinite(v);
        // empty() is true for null, {} and [], so a kept viewer must hold at least one entry.
        check(!v.empty());
    }
}

void statuses(const QByteArray &bytes)
{
    ShareViewerInbox inbox;
    qint64 now = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        // Here empty lines move the time on too, and the next call passes them as an empty text
        // from an empty sender name.
        now += 300;
        const auto text = inbox.takeStatus(line.isEmpty() ? QString() : QString::number(uchar(line[0]) % 5), line.mid(1),
                                           true, now);
        if (!text)
            continue;
        // The inbox may answer with up to 32 UTF-16 units more than the status cap.
        check(text->size() <= 32 + ShareViewerInbox::kMostStatus);
        // The control category includes line feed, tab and escape, so a peer's text cannot break a
        // log line or send terminal codes.
        for (QChar c : *text)
            check(c.category() != QChar::Other_Control);
    }
}

// The host the guards act on, kept in memory. Settings a guard applies become what
// captureSettings() returns next, so steps build on each other from sample to sample. It never
// reports a change in progress.
struct Host final : ShareGuardHost
{
    ScreenShareSettings settings;
    std::optional<ScreenShareSettings> captureSettings() const override { return settings; }
    bool changeBusy() const override { return false; }
    std::optional<double> encodingScale(const std::optional<QString> &) const override { return 2.0; }
    void setMeasuredCaptureSize(QSize) override {}
    void setLightLowerLayers(bool) override {}
    void applyGuardSettings(const ScreenShareSettings &s, const QString &) override
    {
        static const QStringList kPresets{"360p", "720p", "1080p", "1440p"};
        // The checks come before the assignment, so settings off the lists are never stored.
        check(kPresets.contains(s.resolution));
        check(s.maxFps == 15 || s.maxFps == 30 || s.maxFps == 60);
        settings = s;
    }
    void console(const QString &) override {}
};

QList<media::StatsReport> reportsOf(const Json &sample)
{
    QList<media::StatsReport> reports;
    for (const Json &r : json::Leading(&sample, 64)) {
        media::StatsReport report;
        // A missing id or type becomes an empty string and the report is kept, so incomplete
        // reports reach the samplers too.
        report.id = statText(r, "id").value_or(QString());
        report.type = statText(r, "type").value_or(QString());
        if (const Json *values = json::member(r, "values"))
            report.values = *values;
        reports.append(report);
    }
    return reports;
}

// The guards, collector and log live through all samples, as their results depend on earlier ones;
// the order of the outer array is the order in time.
void senderSamples(const Json &samples)
{
    Host host;
    // Starts from the highest preset and rate on the host's lists, which leaves the guards lower
    // steps to take.
    host.settings.resolution = QStringLiteral("1440p");
    host.settings.maxFps = 60;
    ShareGuards guards;
    ShareAudioBitrateGuard audio;
    ShareMetricsCollector metrics;
    ScreenShareStatsLog log;
    for (const Json &sample : json::Leading(&samples, 256)) {
        const QList<media::StatsReport> reports = reportsOf(sample);
        QList<ShareLayerStats> stats;
        QList<ScreenShareEncoderSample> encoder;
        const QList<Json> outbound = reportValues(reports, QStringLiteral("outbound-rtp"));
        // Both lists grow together, so the same index in stats and encoder stands for the same
        // outbound report.
        for (const Json &o : outbound) {
            stats.append(ShareLayerStats::fromReportValues(o));
            encoder.append(ScreenShareEncoderSample::fromReportValues(o));
        }
        const QList<Json> pairs = reportValues(reports, QStringLiteral("candidate-pair"));
        const ScreenShareNetworkSample network = ScreenShareNetworkSample::fromReportValues(
            pairs, outbound, reportValues(reports, QStringLiteral("remote-inbound-rtp")));
        const std::optional<qint64> bwe = screenShareBweKbps(pairs);
        const std::optional<double> sourceFps = screenShareSourceFps(reports);
        const std::optional<QString> route = screenShareRoute(reports);
        if (route)
            check(QStringList({"udp", "tcp", "relay-udp", "relay-tcp", "relay-tls"}).contains(*route));
        if (sourceFps)
            check(std::isfinite(*sourceFps));
        metrics.add(stats, encoder, bwe, network, route, sourceFps, std::nullopt);
        // The guards take the estimate as a double. A missing one stays missing and does not turn
        // into 0, which would read as a measured bandwidth of nothing.
        const std::optional<double> bweReal = bwe ? std::optional<double>(double(*bwe)) : std::nullopt;
        checkScreenShareOverload(host, guards, stats, encoder, bweReal, sourceFps);
        if (const auto level = audio.next(bweReal))
            check(*level == 128 || *level == 64 || *level == 32);
        (void)log.next(stats, bwe, encoder, network);
    }
    // The guards count their own steps, so the totals are copied once the last sample is through
    // and before toJson() is called.
    metrics.overloadSteps = guards.overload.steps;
    metrics.bandwidthSteps = guards.bandwidth.steps;
    // A fixed length of 123.456 seconds takes the place of a measured one, so equal input gives an
    // equal summary.
    const Json summary = metrics.toJson(std::chrono::milliseconds(123456));
    allFinite(summary);
    // Both keys must be there even when the array was empty and no sample was added.
    check(summary.contains("seconds") && summary.contains("samples"));
}

void viewerSamples(const Json &samples)
{
    ScreenShareViewerStatusTracker tracker;
    ScreenShareRenderPicker picker;
    ViewerMetricsCollector metrics(QStringLiteral("linux"), 1.0);
    ScreenShareViewerStatsLog log;
    ScreenShareAudioInboundLog audio;
    const QList<ScreenShareLayerInfo> layers{{1920, 1080, 5000000}, {960, 540, 1400000}};
    for (const Json &s : json::Leading(&samples, 256)) {
        for (const Json &r : json::leading(s, "renderers", 8))
            picker.add(r);
        const auto [isNew, picked] = picker.take();
        // The bound is 104 entries after each take, however many samples came before, so the
        // picker cannot simply keep all it is given.
        check(picker.size() <= 8 * 13);
        std::optional<ScreenShareRenderReading> reading;
        if (picked)
            reading = ScreenShareRenderReading::fromReportValues(*picked);
        std::optional<ScreenShareViewerFlow> flow;
        if (const Json *f = json::member(s, "flow"))
            flow = ScreenShareViewerFlow::fromReportValues(*f);
        const Json *in = json::member(s, "inbound");
        // Without "inbound" an empty object is read instead, so the sample still runs through the
        // tracker and both logs.
        const Json inbound = in ? *in : Json::object();
        const auto side = [&inbound](const char *key) {
            // The clamp comes before the cast because converting a double outside int's range is
            // undefined: 1e300 becomes 20000 and -5 becomes -1.
            return int(std::clamp(statNumber(inbound, key), -1.0, 20000.0));
        };
        // The byte count is limited to 10^15, which fits a qint64. The frame rate goes in without
        // limits, so the tracker meets extreme values there.
        const auto status = tracker.next(qint64(std::clamp(statNumber(inbound, "bytesReceived"), 0.0, 1.0e15)), flow,
                                         statNumber(inbound, "framesPerSecond"), side("frameHeight"), layers, 1080,
                                         1920, reading, side("frameWidth"));
        if (status) {
            // The byte count may fall between samples, say from 5000 to 1000, and the rate worked
            // out from it must still not be negative.
            check(status->kbps >= 0);
            (void)status->report();
            (void)status->summary();
            (void)status->uneven();
            metrics.add(*status, QStringLiteral("udp"), isNew);
        }
        (void)log.next(ShareReceiverStats::fromReportValues(inbound), flow);
        (void)audio.next(InboundAudioSample::fromReportValues(inbound));
    }
    const Json summary = metrics.toJson();
    allFinite(summary);
    // Ties the two ends together: a summary the viewer writes must be one the sharer's sanitiser
    // accepts, even when no status was ever added.
    check(sanitiseViewerMetrics(summary).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte is needed as the selector. An input of one byte is allowed and gives the
    // chosen reader empty data.
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        // The remainder maps every byte value to a reader: 7 gives 2, the status texts, and a
        // remainder of 4 falls to the default.
        switch (data[0] % 5) {
        case 0:
            attribute(rest);
            break;
        case 1:
            summaries(rest);
            break;
        case 2:
            statuses(rest);
            break;
        case 3:
            // Text that is not JSON ends the run quietly, as refusing it is a valid answer.
            if (const std::optional<Json> samples = json::parse(rest))
                senderSamples(*samples);
            break;
        default:
            if (const std::optional<Json> samples = json::parse(rest))
                viewerSamples(*samples);
            break;
        }
    } catch (...) {
        // No exception is an accepted answer here, not even a parse error: the readers must report
        // bad input through their return values.
        std::abort();
    }
    return 0;
}
