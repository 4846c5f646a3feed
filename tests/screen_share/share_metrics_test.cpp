// The share's metrics: series and counters, the sharer summary's key order and its idle samples,
// the feedback record's viewers, the viewer summary, its sanitiser and the sharer's inbox (4096
// bytes, a ninth viewer, not sharing, a sender's rate), and the periodic log lines.
#include <QtTest>

#include "core/screen_share/share_logs.h"
#include "core/screen_share/share_metrics.h"
#include "core/screen_share/viewer_metrics.h"
#include "test_registry.h"

using namespace screen_share;
using namespace std::chrono_literals;

namespace {

// Returns the keys in iteration order, so a comparison checks their order as well as their
// presence. The list expected in summaryKeyOrder() is not alphabetical, so it holds only while
// Json keeps the order of insertion.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// `bytes` is the layer's running total, not the amount of one sample: rates come from the
// difference between two calls, and a repeated total means that nothing was sent.
ShareLayerStats senderLayer(const char *rid, double bytes, double w, double h)
{
    ShareLayerStats s;
    s.rid = QString::fromLatin1(rid);
    s.bytesSent = bytes;
    s.frameWidth = w;
    s.frameHeight = h;
    s.framesPerSecond = 30;
    s.encoderImplementation = QStringLiteral("libvpx");
    s.qualityLimitationReason = QStringLiteral("none");
    return s;
}

// A viewer summary padded with a route label the sanitiser drops, `size` bytes long.
QByteArray summaryOf(qsizetype size)
{
    // The fixed text takes 59 bytes, 56 before the padding and 3 after it, so `size` must be at
    // least 59. A size of 100 gets 41 letters.
    QByteArray head = R"({"seconds":15,"platform":"linux","route":{"udp":15,"x":")";
    const QByteArray tail = R"("}})";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

} // namespace

// Each slot builds its own collectors, and time is passed in as an argument (`now`, 61500ms) or
// implied by the number of samples. No slot waits or reads a clock, so the expected numbers are
// exact.
class TestShareMetrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void series_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("json");
        QTest::newRow("steady") << QList<double>{1700, 1700, 1700, 1700, 1700} << 0 << R"({"mean":1700})";
        // The ends are compared after rounding: 10.26 and 10.34 both become 10.3, the same as the
        // mean, so min and max are left out.
        QTest::newRow("one decimal hides close ends") << QList<double>{10.26, 10.34} << 1 << R"({"mean":10.3})";
        QTest::newRow("two decimals") << QList<double>{1.2345, 1.2345} << 2 << R"({"mean":1.23})";
        // The mean 10.5 rounds up to 11. Both ends differ from it, so they are written.
        QTest::newRow("integers with ends") << QList<double>{9, 12} << 0 << R"({"mean":11,"min":9,"max":12})";
        // With no finite value the series has no JSON at all, which the test turns into an empty
        // string; a mean of 0 would look like a real measurement.
        QTest::newRow("not finite is ignored") << QList<double>{qInf(), qQNaN()} << 0 << "";
    }
    void series()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, decimals);
        QFETCH(QString, json);
        MetricSeries s;
        for (double v : values)
            s.add(v);
        const auto out = s.toJson(decimals);
        QCOMPARE(out ? json::dumpText(*out) : QString(), json);
    }

    void counterResets()
    {
        // The first reading only sets a baseline. After the fall to 40, the next step is 70 - 40 =
        // 30, and the total holds that step alone: neither the first 100 nor the drop of 60 enters
        // it.
        MetricCounter c;
        QVERIFY(!c.next(100));
        QVERIFY(!c.next(40)); // a reset: the new baseline
        QCOMPARE(c.next(70), std::optional<double>(30));
        QCOMPARE(c.total(), 30.0);
    }

    void summaryKeyOrder()
    {
        ShareMetricsCollector m;
        m.audio = true;
        m.cores = 8;
        m.published = PublishedLayer{1920, 1080, 5000, 30};
        // The collector is given a shared pointer, and the test keeps its own so that it can
        // append after the last sample.
        auto down = std::make_shared<QStringList>(QStringList{"1080p60>1080p30+light"});
        m.overloadSteps = down;
        // An empty list of audio steps adds no key, so the key list below has an entry for
        // `stepped_down` only.
        m.audioSteps = std::make_shared<QStringList>();
        ScreenShareNetworkSample net;
        net.rttMs = 20;
        double bytes = 0;
        for (int i = 0; i < 3; ++i) {
            // The network and encoder figures are running totals too, so they grow on each pass.
            // Ten packets lost per 1000 sent give the loss_pct of 1.0 expected below.
            net.packetsSent += 1000;
            net.packetsLost += 10;
            bytes += 1062500; // 1700 kbit/s over 5 s
            ScreenShareEncoderSample e;
            e.rid = QStringLiteral("f");
            // 150 frames per pass are 30 fps over 5 s. The two sums below scale with the frame
            // count, so dividing them by the frames gives a QP of 30 and 4 ms of encoding per
            // frame.
            e.framesEncoded = 150.0 * (i + 1);
            e.qpSum = 30 * e.framesEncoded;
            e.totalEncodeTime = 0.004 * e.framesEncoded;
            e.targetBitrate = 2000000;
            m.add({senderLayer("f", bytes, 1920, 1080)}, {e}, 4000, net, QStringLiteral("udp"), 30.0,
                  media::CpuMeter::Reading{12.34, 40.0});
        }
        // An idle sample records only its count, CPU, route and layers.
        m.add({senderLayer("f", bytes, 1920, 1080)}, {}, 10, net, QStringLiteral("tcp"), 5.0, std::nullopt);
        m.addGaps(media::DesktopCaptureGaps{2, 100, 80, std::nullopt, std::nullopt, std::nullopt, 1, 300});
        down->append(QStringLiteral("1080p30>720p30")); // the guard's list as it grows
        // 61.5 s is expected as 61: the duration is cut to whole seconds, not rounded.
        const Json j = m.toJson(61500ms);
        QCOMPARE(keysOf(j),
                 QStringList({"seconds",     "samples", "idle_seconds", "published", "audio",      "encoder",
                              "width",       "height",  "layers",       "fps",       "source_fps", "capture_gaps",
                              "wifi_stalls", "kbps",    "target_kbps",  "qp",        "encode_ms",  "limited",
                              "bwe_kbps",    "rtt_ms",  "loss_pct",     "route",     "cpu",        "stepped_down"}));
        QCOMPARE(j["seconds"].get<int>(), 61);
        // One sample stands for 5 s, so the single idle sample gives 5.
        QCOMPARE(j["idle_seconds"].get<int>(), 5);
        // The idle sample must not enter the series: a rate of 0 would lower the mean and bring in
        // min and max.
        QCOMPARE(json::dumpText(j["kbps"]), QStringLiteral(R"({"mean":1700})"));
        QCOMPARE(json::dumpText(j["target_kbps"]), QStringLiteral(R"({"mean":2000})")); // 2 Mbit/s in kbit/s
        QCOMPARE(j["qp"].get<double>(), 30.0);
        QCOMPARE(j["encode_ms"].get<double>(), 4.0);
        QCOMPARE(j["loss_pct"].get<double>(), 1.0);
        // The route is counted for idle samples as well, hence the one "tcp" beside three "udp".
        QCOMPARE(json::dumpText(j["route"]), QStringLiteral(R"({"udp":3,"tcp":1})"));
        // The idle sample came without a CPU reading and leaves the means alone; 12.34 is shown
        // with one decimal.
        QCOMPARE(json::dumpText(j["cpu"]),
                 QStringLiteral(R"({"app":{"mean":12.3},"machine":{"mean":40.0},"cores":8})"));
        // This entry is written with zeros even when there was no stall to count.
        QCOMPARE(json::dumpText(j["wifi_stalls"]), QStringLiteral(R"({"count":0,"total_ms":0})"));
        // One step was in the list at the start and one was appended after the last sample.
        // Finding both shows that the list is read in toJson(), not copied when it was set.
        QCOMPARE(j["stepped_down"].size(), std::size_t(2));
    }

    void feedbackRecord_data()
    {
        QTest::addColumn<int>("viewers");
        QTest::addColumn<int>("reported");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("twelve keep eight") << 12 << 8;
    }
    void feedbackRecord()
    {
        QFETCH(int, viewers);
        QFETCH(int, reported);
        QList<Json> list;
        // Each summary carries its index, so the last one kept tells which were kept: with twelve
        // given it must be 7, the end of the first eight.
        for (int i = 0; i < viewers; ++i)
            list << Json{{"seconds", i}};
        const Json r = screenShareFeedbackMetrics(Json{{"seconds", 40}}, list);
        // This is the number kept, not the number given: 8 for twelve viewers.
        QCOMPARE(r["viewers_reported"].get<int>(), reported);
        // With no viewers the list is left out instead of being written empty, so it may be read
        // only when `reported` is above 0.
        QCOMPARE(r.contains("viewers"), reported > 0);
        if (reported)
            QCOMPARE(r["viewers"].back()["seconds"].get<int>(), reported - 1);
    }

    // Being named in the list is not enough for a key to be copied. A map keeps its numeric
    // entries, so "note" goes, while the string "udp" and the array are dropped whole.
    void copyNumbers()
    {
        const Json out = copyMetricNumbers(*json::parse(R"({"fps":{"mean":30,"note":"x"},"route":"udp","w":[1]})"),
                                           {"fps", "route", "w"});
        QCOMPARE(json::dumpText(out), QStringLiteral(R"({"fps":{"mean":30}})"));
    }

    void sanitise_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The platform must match exactly, so "Linux" is dropped where "linux" would stay; in the
        // route the unknown label "x" goes and "udp" remains.
        QTest::newRow("capital platform, odd route") << R"({"seconds":3,"platform":"Linux","route":{"udp":3,"x":1}})"
                                                     << R"({"seconds":3,"route":{"udp":3}})";
        // A bad field costs only itself: the string "30" and the unknown "extra" are dropped, and
        // the good fields beside them stay.
        QTest::newRow("strings in number places") << R"({"fps":"30","freezes":2,"extra":5,"platform":"web"})"
                                                  << R"({"freezes":2,"platform":"web"})";
        // When no field survives, the result is nullopt and not an empty map, so a caller can tell
        // that there is nothing to store.
        QTest::newRow("nothing left") << R"({"fps":"x"})"
                                      << "";
        QTest::newRow("not a map") << R"([1])"
                                   << "";
    }
    void sanitise()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const auto clean = sanitiseViewerMetrics(*json::parse(in.toUtf8()));
        QCOMPARE(clean ? json::dumpText(*clean) : QString(), out);
    }

    void inbox()
    {
        ShareViewerInbox inbox;
        qint64 now = 0;
        QVERIFY(!inbox.takeMetrics(QStringLiteral("v1"), summaryOf(100), false, now)); // not sharing
        QVERIFY(inbox.takeMetrics(QStringLiteral("v1"), summaryOf(4096), true, now));
        // The limit is inclusive: 4096 bytes passed above and one byte more is refused. The
        // refused v2 takes no place, so v2 to v8 can still join v1 below to make eight.
        QVERIFY(!inbox.takeMetrics(QStringLiteral("v2"), summaryOf(4097), true, now));
        QVERIFY(!inbox.takeMetrics(QString(), summaryOf(100), true, now));
        for (int i = 2; i <= 8; ++i)
            QVERIFY(inbox.takeMetrics(QStringLiteral("v%1").arg(i), summaryOf(100), true, now));
        QVERIFY(!inbox.takeMetrics(QStringLiteral("v9"), summaryOf(100), true, now)); // a ninth viewer
        now += 2000;
        QVERIFY(inbox.takeMetrics(QStringLiteral("v1"), R"({"seconds":30})", true, now)); // the first eight update
        // The update replaced v1's summary and added no entry. Below, `seconds` stands alone, so
        // the old platform and route were not merged in.
        QCOMPARE(inbox.viewers().size(), 8);
        QCOMPARE(json::dumpText(inbox.viewers().first()), QStringLiteral(R"({"seconds":30})"));
        // A sender that floods is cut to its bucket: 4 at once, then one a second.
        int kept = 0;
        // All twenty calls carry the same time, so the bucket gains nothing between them and only
        // its first 4 pass.
        for (int i = 0; i < 20; ++i)
            kept += inbox.takeStatus(QStringLiteral("s"), "1280x720 15fps 900kbps", true, now) ? 1 : 0;
        QCOMPARE(kept, 4);
        // One second later the same sender has one more line to spend.
        QVERIFY(inbox.takeStatus(QStringLiteral("s"), "x", true, now + 1000));
        // The status line: cut to 512 bytes, control characters replaced, only while sharing.
        const auto line =
            inbox.takeStatus(QStringLiteral("t"), QByteArray("a\nb\x1b") + QByteArray(600, 'c'), true, now);
        // The prefix is 24 characters and "a b" makes 27; the newline became a space, so a viewer
        // cannot start a new line in the sharer's log.
        QCOMPARE(line->left(27), QStringLiteral("[ScreenShare] viewer t: a b"));
        // The cut applies to the viewer's 604 bytes, not to the prefix, which comes on top of the
        // 512.
        QCOMPARE(line->size(), 24 + 512);
        QVERIFY(!inbox.takeStatus(QStringLiteral("u"), "x", false, now));
    }

    void viewerSummary()
    {
        // Each add() stands for one second, so the five samples below give `seconds` 5, the paused
        // one included.
        ViewerMetricsCollector v(QStringLiteral("linux"), 1.25);
        ScreenShareViewerStatus s;
        s.width = 1280;
        s.height = 720;
        s.fps = 15;
        s.kbps = 1000;
        s.packetsReceived = 100;
        s.smoothness = ScreenShareViewerSmoothness{66.7, 3.0, 0, 0, 0};
        v.add(s, QStringLiteral("udp"));
        ScreenShareViewerStatus lossy = s;
        lossy.packetsLost = 2;
        // Without smoothness the sample still counts for loss, fps and route but adds no spread.
        lossy.smoothness.reset();
        v.add(lossy, QStringLiteral("udp"));
        // A freeze in the window after the lossy sample is not one without loss.
        ScreenShareViewerStatus frozen = s;
        frozen.smoothness = ScreenShareViewerSmoothness{66.7, 20.0, 1, 400, 3};
        v.add(frozen, QStringLiteral("udp"));
        // A default status with no route counts as a pause: it raises `seconds` and
        // `paused_seconds` and adds no zero to fps or kbps.
        ScreenShareViewerStatus pause;
        v.add(pause, std::nullopt);
        ScreenShareViewerStatus afterPause = s;
        afterPause.smoothness = ScreenShareViewerSmoothness{66.7, 50.0, 5, 900, 0}; // spans the pause: ignored
        v.add(afterPause, QStringLiteral("udp"));
        const Json j = v.toJson();
        // The spread comes from two samples, (3 + 20) / 2 = 11.5, since the 50.0 after the pause
        // is ignored, as are its 5 freezes. Loss is 2 packets against 400 received in four
        // samples, which rounds to 0.5.
        QCOMPARE(json::dumpText(j),
                 QStringLiteral(R"({"seconds":5,"paused_seconds":1,"width":1280,"height":720,"fps":{"mean":15},)"
                                R"("kbps":{"mean":1000},"spread_ms":{"mean":11.5,"min":3.0,"max":20.0},"freezes":1,)"
                                R"("frozen_ms":400,"dropped":3,"loss_pct":0.5,"route":{"udp":4},"platform":"linux",)"
                                R"("pixel_ratio":1.25})"));
        // The sharer's sanitiser must accept each top-level key the viewer writes. A key added to
        // the collector alone would be dropped there and make the sizes differ.
        QCOMPARE(sanitiseViewerMetrics(j)->size(), j.size());
    }

    void logLines()
    {
        ScreenShareViewerStatsLog viewer;
        ShareReceiverStats stats = ShareReceiverStats::fromReportValues(Json{{"framesDecoded", 150},
                                                                             {"framesPerSecond", 30},
                                                                             {"frameWidth", 1920},
                                                                             {"frameHeight", 1080},
                                                                             {"decoderImplementation", "libvpx"}});
        ScreenShareViewerFlow flow;
        flow.framesDecoded = 150;
        flow.totalInterFrameDelay = 5;
        // The sum of squares for 150 equal gaps of 1/30 s is 150 / 900.
        flow.totalSquaredInterFrameDelay = 150.0 / 900;
        // The first call counts decoded frames from zero, 150 over 5 s, but it has no earlier flow
        // to compare with, so the part with the gaps is missing.
        QCOMPARE(viewer.next(stats, flow),
                 std::optional<QString>("[ScreenShare] viewer 1920x1080 30fps decoded 30/s dropped 0 libvpx"));
        stats.framesDecoded = 300;
        flow.framesDecoded = 300;
        flow.totalInterFrameDelay = 10;
        flow.totalSquaredInterFrameDelay = 300.0 / 900;
        // Only the growth since the last call counts: 5 s over 150 frames is 33.3 ms, and the
        // squares grew by exactly as much as equal gaps give, so the spread is 0.0.
        QCOMPARE(viewer.next(stats, flow),
                 std::optional<QString>("[ScreenShare] viewer 1920x1080 30fps decoded 30/s "
                                        "dropped 0 libvpx gaps 33.3±0.0ms freezes 0 (0ms) dropped 0"));
        QVERIFY(!viewer.next(std::nullopt, std::nullopt));

        ScreenShareAudioInboundLog in;
        QVERIFY(!in.next({1000, 5, 0.5}));
        // 12000 new bytes are 96 kbit over one second. The missing level and the unchanged
        // concealed count are left out of the line.
        QCOMPARE(in.next({13000, 5, std::nullopt}), std::optional<QString>("[ShareAudioIn] recv 96kbps"));
        // The concealed figure is the growth from 5 to 25, not the total.
        QCOMPARE(in.next({25000, 25, 0.25}),
                 std::optional<QString>("[ShareAudioIn] recv 96kbps level 0.250 concealed +20"));

        ScreenShareAudioStatsLog out;
        QVERIFY(!out.next(std::nullopt, {0, 128000, std::nullopt}));
        // The microphone has its first sample here and so no rate yet, shown as "?", while the
        // share already has a baseline from the call before.
        QCOMPARE(out.next(OutboundAudioSample{0, 64000, 0.034}, {12000, 128000, 0.21}),
                 std::optional<QString>("[ShareAudio] share 96kbps target 128kbps level 0.210 | mic ?kbps target "
                                        "64kbps level 0.034 SPEAKING"));
        // The share's bytes did not move, which gives 0kbps and not "?"; the microphone's 3875
        // bytes are 31 kbit. SPEAKING is expected again although the level fell from 0.034 to
        // 0.001.
        QCOMPARE(out.next(OutboundAudioSample{3875, 64000, 0.001}, {12000, 128000, std::nullopt}),
                 std::optional<QString>("[ShareAudio] share 0kbps target 128kbps | mic 31kbps target 64kbps level "
                                        "0.001 SPEAKING"));
    }
};

VEBRIN_TEST(TestShareMetrics)
#include "share_metrics_test.moc"
