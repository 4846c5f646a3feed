// The share sound's summaries: loudness in dBFS and its all-zero form, the codec line cut to 160,
// the remote report found by id, local id, ssrc or the lone fallback, loss reported by each side,
// and the sanitiser of a viewer's "audio_in".
#include <QtTest>

#include "core/screen_share/share_audio_metrics.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// Builds one report of a sample. The values are taken by value and moved on, so callers can pass
// temporaries or keep their own copy.
media::StatsReport audioReport(const char *id, const char *type, Json values)
{
    return {QString::fromLatin1(id), QString::fromLatin1(type), 0, std::move(values)};
}

} // namespace

// Feeds hand-made reports to the outgoing and incoming collectors and compares the JSON they sum
// up to. The counters in the reports are running totals, so rates and loss come from the growth
// between samples and need at least two of them.
class TestShareAudioMetrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void peak_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("loudness");
        // 20 * log10(0.5) is -6.02, shown with one decimal.
        QTest::newRow("0.5") << 0.5 << R"("peak_dbfs":{"mean":-6.0})";
        QTest::newRow("0.0005") << 0.0005 << R"("peak_dbfs":{"mean":-66.0})";
        // The logarithm of zero has no finite value, so silence throughout is told by a flag in
        // place of a number.
        QTest::newRow("all zero") << 0.0 << R"("level_all_zero":true)";
    }
    void peak()
    {
        QFETCH(double, level);
        QFETCH(QString, loudness);
        // Bytes grow by 60000 for each 5 seconds: 60000 * 8 / 5 is 96000 bit/s, the mean of 96
        // kbps expected below. The outbound report names its source "m", which is where the level
        // is found.
        AudioOutMetricsCollector out;
        for (int i = 1; i <= 3; ++i)
            out.add({audioReport("o", "outbound-rtp", Json{{"bytesSent", 60000 * i}, {"mediaSourceId", "m"}}),
                     audioReport("m", "media-source", Json{{"kind", "audio"}, {"audioLevel", level}, {"totalAudioEnergy", 0},
                                                     {"totalSamplesDuration", 5.0 * i}})});
        const QString text = json::dumpText(out.toJson());
        QVERIFY2(text.contains(loudness), qPrintable(text));
        // Matching the start of the text also fixes the order of the keys: samples, then kbps.
        QVERIFY(text.startsWith(QStringLiteral(R"({"samples":3,"kbps":{"mean":96})")));
        QVERIFY(!text.contains(QStringLiteral("loss_pct"))); // sent with no loss
    }

    void nothingWithoutTheReport()
    {
        AudioOutMetricsCollector out;
        // A video report alone must not count as a sample of the sound.
        out.add({audioReport("v", "outbound-rtp", Json{{"kind", "video"}})});
        QCOMPARE(out.samples(), 0);
        AudioInMetricsCollector in;
        in.add({audioReport("i", "inbound-rtp", Json{{"packetsReceived", 10}})});
        in.add({audioReport("i", "inbound-rtp", Json{{"packetsReceived", 60}, {"packetsLost", "x"}})});
        // Received packets grow by 50 and the unreadable "x" adds no loss, hence 0.0. There is no
        // byte counter, so no kbps appears.
        QCOMPARE(json::dumpText(in.toJson()), QStringLiteral(R"({"samples":2,"loss_pct":0.0})"));
    }

    void remote_data()
    {
        QTest::addColumn<QString>("outbound"); // JSON of the outbound values
        QTest::addColumn<QString>("remote");   // JSON of the one remote report's values
        QTest::addColumn<bool>("found");
        // The id wins although the local id and the ssrc both point elsewhere.
        QTest::newRow("by remote id") << R"({"remoteId":"r"})" << R"({"localId":"other","ssrc":9})" << true;
        QTest::newRow("by local id") << R"({})" << R"({"localId":"o"})" << true;
        // The ssrc is a number on one side and text on the other; the two must still match.
        QTest::newRow("by ssrc as text") << R"({"ssrc":42})" << R"({"ssrc":"42"})" << true;
        QTest::newRow("lone fallback") << R"({})" << R"({})" << true;
        QTest::newRow("no fallback with a remote id") << R"({"remoteId":"elsewhere"})" << R"({})" << false;
    }
    void remote()
    {
        QFETCH(QString, outbound);
        QFETCH(QString, remote);
        QFETCH(bool, found);
        AudioOutMetricsCollector out;
        for (int i = 1; i <= 2; ++i) {
            // Parsed anew for each sample, and then the running totals are added. The texts must
            // be valid JSON, since the result is dereferenced unchecked.
            Json o = *json::parse(outbound.toUtf8());
            o["packetsSent"] = 1000 * i;
            Json r = *json::parse(remote.toUtf8());
            r["packetsLost"] = 10 * i;
            r["jitter"] = 0.004;
            out.add({audioReport("o", "outbound-rtp", o), audioReport("r", "remote-inbound-rtp", r)});
        }
        const Json j = out.toJson();
        // Loss and jitter both come from the remote report, so they appear or vanish together.
        // When it is found, 10 lost for each 1000 sent gives 1.0 percent.
        QCOMPARE(j.contains("loss_pct"), found);
        QCOMPARE(j.contains("jitter_ms"), found);
        if (found)
            QCOMPARE(j["loss_pct"].get<double>(), 1.0);
    }

    void codecLine()
    {
        AudioInMetricsCollector in;
        // 200 characters, well above the 160 that are kept.
        const std::string fmtp(200, 'a');
        in.add({audioReport("i", "inbound-rtp", Json{{"codecId", "c"}}),
                audioReport("c", "codec", Json{{"mimeType", "audio/opus"}, {"clockRate", 48000}, {"channels", "2"},
                                           {"sdpFmtpLine", fmtp}})});
        const Json j = in.toJson();
        QCOMPARE(j["fmtp"].get<std::string>().size(), std::size_t(160));
        // The channel count arrives as text and leaves as a number.
        QCOMPARE(j["channels"].get<int>(), 2);
        // What the collector writes must pass the sanitiser, or a viewer's own valid report would
        // lose its codec.
        QCOMPARE(sanitiseAudioInMetrics(j)->at("codec").get<std::string>(), "audio/opus");
    }

    void sanitise_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("good codec") << R"({"samples":3,"codec":"audio/opus","fmtp":"minptime=10;useinbandfec=1"})"
                                    << R"({"samples":3,"codec":"audio/opus","fmtp":"minptime=10;useinbandfec=1"})";
        // A bad field is dropped alone; the rest of the object stays.
        QTest::newRow("codec with a semicolon") << R"({"samples":3,"codec":"audio/op;us"})" << R"({"samples":3})";
        // 26 letters and 7 digits make 33 characters, one over the limit.
        QTest::newRow("subtype over 32") << R"({"samples":1,"codec":"audio/abcdefghijklmnopqrstuvwxyz0123456"})"
                                         << R"({"samples":1})";
        // The raw literal keeps the backslash, so it is the JSON parser that turns it into a real
        // line break.
        QTest::newRow("codec with a line break") << R"({"samples":1,"codec":"audio/opus\n"})" << R"({"samples":1})";
        // The text "true" is not the boolean, and "x" is no known key. With nothing left, the
        // result is empty and not an empty object.
        QTest::newRow("all zero kept only when true") << R"({"level_all_zero":"true","x":1})" << "";
        QTest::newRow("series kept finite parts") << R"({"kbps":{"mean":96,"min":"9"},"level_all_zero":true})"
                                                  << R"({"kbps":{"mean":96},"level_all_zero":true})";
    }
    void sanitise()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const auto clean = sanitiseAudioInMetrics(*json::parse(in.toUtf8()));
        QCOMPARE(clean ? json::dumpText(*clean) : QString(), out);
    }
};

VEBRIN_TEST(TestShareAudioMetrics)
#include "share_audio_metrics_test.moc"
