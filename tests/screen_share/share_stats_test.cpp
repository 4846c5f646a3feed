// A share's statistics sample read from its sender's reports: the sender line (the Part's example
// first line, a layer switched off, the loss against a previous sample), the round-trip time and
// estimate from nominated or first pairs, the route, and the capture's frame rate.
#include <QtTest>

#include "core/screen_share/share_stats.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// The id matters for candidates: a pair names its local candidate by that id, and screenShareRoute
// follows it. The values are taken by value and moved into the report.
media::StatsReport report(const char *id, const char *type, Json values)
{
    return {QString::fromLatin1(id), QString::fromLatin1(type), 0, std::move(values)};
}

} // namespace

// JSON values as a sender reports them become small samples, and the samples become a log line, a
// rate or a route. ScreenShareStatsLog is the one object here that remembers anything between
// calls, so the two next() calls in firstLine() depend on their order.
class TestShareStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An encoding's "active" as a flag or as text; absent, unknown.
    void anEncodingSaysWhetherItIsActive_data()
    {
        QTest::addColumn<QByteArray>("active");
        QTest::addColumn<QString>("read");
        QTest::newRow("true") << QByteArray("true") << "active";
        QTest::newRow("false") << QByteArray("false") << "off";
        // The raw string keeps the quotes, so this parses to a JSON string and not to the boolean
        // of the first row.
        QTest::newRow("the text true") << QByteArray(R"("true")") << "active";
        QTest::newRow("the text false") << QByteArray(R"("false")") << "off";
        // The key is present with a JSON null, which has to read as unknown and not as off.
        QTest::newRow("absent") << QByteArray("null") << "unknown";
    }
    void anEncodingSaysWhetherItIsActive()
    {
        QFETCH(QByteArray, active);
        QFETCH(QString, read);
        const Json values{{"targetBitrate", 1000}, {"active", Json::parse(active.toStdString())}};
        const std::optional<bool> got = ScreenShareEncoderSample::fromReportValues(values).active;
        // The optional is tested before its value is read. That keeps "off" and "unknown" apart
        // and avoids dereferencing an empty optional.
        QCOMPARE(got ? (*got ? QStringLiteral("active") : QStringLiteral("off")) : QStringLiteral("unknown"), read);
    }

    void firstLine()
    {
        // One log serves both lines, because the second is worked out from the sample the first
        // call left behind.
        ScreenShareStatsLog log;
        // 1,500,000 bytes are 12,000,000 bits, which the line shows as 2400 kbps, so they are
        // spread over 5 seconds. The height is given as text to check that numbers in strings are
        // read too.
        const ShareLayerStats layer = ShareLayerStats::fromReportValues(Json{{"bytesSent", 1500000},
                                                                             {"frameWidth", 1280},
                                                                             {"frameHeight", "720"},
                                                                             {"framesPerSecond", 30},
                                                                             {"qualityLimitationReason", "none"}});
        // The averages are per encoded frame: 4200 / 150 gives qp28, and 0.45 s / 150 gives 3.0
        // ms. The target of 2,500,000 bit/s is printed as "of 2500".
        const ScreenShareEncoderSample enc = ScreenShareEncoderSample::fromReportValues(Json{{"qpSum", 4200},
                                                                                             {"framesEncoded", 150},
                                                                                             {"keyFramesEncoded", 1},
                                                                                             {"totalEncodeTime", 0.45},
                                                                                             {"targetBitrate", 2500000},
                                                                                             {"pliCount", 0}});
        // Time comes in seconds and the estimate in bits per second; the line shows 23 ms and 4100
        // kbps.
        const QList<Json> pairs{Json{{"currentRoundTripTime", 0.023}, {"availableOutgoingBitrate", 4100000}}};
        const ScreenShareNetworkSample net =
            ScreenShareNetworkSample::fromReportValues(pairs, {Json{{"packetsSent", 1400}, {"nackCount", 0}}}, {});
        // The first line counts everything since the track began.
        QCOMPARE(log.next({layer}, screenShareBweKbps(pairs), {enc}, net),
                 QStringLiteral("[ScreenShare] stats ? 1280x720 30fps 2400kbps of 2500 none qp28 key1 enc3.0ms bwe "
                                "4100kbps rtt 23ms lost 0.0% nack 0"));
        // The next one against it: 10 more packets lost of 1000 sent, a layer switched off.
        ShareLayerStats off = layer;
        // The layer and its encoder sample are matched by rid, so both copies need the same "h".
        off.rid = QStringLiteral("h");
        ScreenShareEncoderSample offEnc = enc;
        offEnc.rid = QStringLiteral("h");
        // An encoding known to be off prints as "h off" without size or rate, although the copied
        // layer still holds those numbers.
        offEnc.active = false;
        ScreenShareNetworkSample later = net;
        // These are running totals, hence the additions. The loss comes from the increase, 10 of
        // 1000 or 1.0%; from the totals, 10 of 2400, it would be 0.4%.
        later.packetsSent += 1000;
        later.packetsLost += 10;
        later.nackCount = 4;
        // With no time here and no estimate in the call below, "rtt" and "bwe" drop out of the
        // line instead of showing 0.
        later.rttMs.reset();
        // The byte and frame counters did not move, so the rate is 0 kbps and the per-frame parts
        // qp, key and enc are left out. The target is not a counter and stays.
        QCOMPARE(log.next({layer, off}, std::nullopt, {enc, offEnc}, later),
                 QStringLiteral("[ScreenShare] stats ? 1280x720 30fps 0kbps of 2500 none, h off lost 1.0% nack 4"));
    }

    void pairsAndRoute_data()
    {
        QTest::addColumn<bool>("nominatedSecond");
        QTest::addColumn<qint64>("rtt");
        QTest::addColumn<qint64>("bwe");
        QTest::addColumn<QString>("route");
        QTest::newRow("none nominated: the first pair") << false << qint64(10) << qint64(1000) << "udp";
        // A relayed candidate is named after the relay's own protocol in lower case, so "TLS"
        // gives "relay-tls" and the "tcp" beside it is not shown.
        QTest::newRow("the nominated pair") << true << qint64(20) << qint64(2000) << "relay-tls";
    }
    void pairsAndRoute()
    {
        QFETCH(bool, nominatedSecond);
        QFETCH(qint64, rtt);
        QFETCH(qint64, bwe);
        QFETCH(QString, route);
        // The pair p0 comes first but has neither a time nor a candidate in the list, so "first"
        // has to mean the first usable pair. The candidates follow the pairs, so they must be
        // looked up by id over the whole list. p2 gives its time and its nominated flag as text.
        const QList<media::StatsReport> reports{
            report("p0", "candidate-pair", Json{{"localCandidateId", "x"}}), // no time, no candidate
            report("p1", "candidate-pair",
                   Json{{"currentRoundTripTime", 0.010},
                        {"availableOutgoingBitrate", 1000000},
                        {"localCandidateId", "l1"}}),
            report("p2", "candidate-pair",
                   Json{{"currentRoundTripTime", "0.020"},
                        {"availableOutgoingBitrate", 2000000},
                        {"localCandidateId", "l2"},
                        {"nominated", nominatedSecond ? "true" : "false"}}),
            report("l1", "local-candidate", Json{{"protocol", "UDP"}, {"candidateType", "host"}}),
            report("l2", "local-candidate",
                   Json{{"protocol", "tcp"}, {"candidateType", "relay"}, {"relayProtocol", "TLS"}}),
        };
        // Time and estimate need just the pairs' values. The route needs the full reports, because
        // it goes on from a pair to its local candidate.
        const QList<Json> pairs = reportValues(reports, QStringLiteral("candidate-pair"));
        QCOMPARE(ScreenShareNetworkSample::fromReportValues(pairs, {}, {}).rttMs, std::optional<qint64>(rtt));
        QCOMPARE(screenShareBweKbps(pairs), std::optional<qint64>(bwe));
        QCOMPARE(screenShareRoute(reports), std::optional<QString>(route));
    }

    void fallbacks()
    {
        // No pair with a time: the largest remote-inbound time.
        const auto net = ScreenShareNetworkSample::fromReportValues(
            {Json::object()}, {}, {Json{{"roundTripTime", 0.05}, {"packetsLost", 3}}, Json{{"roundTripTime", "0.08"}}});
        // 0.08 s in text form beats the number 0.05, so the times are compared as numbers and then
        // turned into 80 ms.
        QCOMPARE(net.rttMs, std::optional<qint64>(80));
        // The second report has no packetsLost and leaves the 3 of the first as it is.
        QCOMPARE(net.packetsLost, 3.0);
        // An unknown protocol gives no route; no reports give nothing at all.
        QVERIFY(!screenShareRoute({report("p", "candidate-pair", Json{{"localCandidateId", "l"}}),
                                   report("l", "local-candidate", Json{{"protocol", "sctp"}})}));
        // Empty input gives empty optionals and not zeros, so "not known" stays different from a
        // measured 0.
        QVERIFY(!screenShareBweKbps({}) && !screenShareSourceFps({}) && !screenShareRoute({}));
    }

    void sourceFps_data()
    {
        QTest::addColumn<QString>("value"); // JSON text of "framesPerSecond"
        QTest::addColumn<double>("fps");    // -1: none
        QTest::newRow("number") << "30" << 30.0;
        QTest::newRow("text with a fraction") << "\"29.97\"" << 29.97;
        QTest::newRow("not a number") << "\"fast\"" << -1.0;
        QTest::newRow("infinite as text") << "\"inf\"" << -1.0;
    }
    void sourceFps()
    {
        QFETCH(QString, value);
        QFETCH(double, fps);
        Json v = Json::parse(value.toStdString());
        // The audio source stands first with a rate of its own; without the check on "kind" the
        // answer would be 5.
        const QList<media::StatsReport> reports{
            report("a", "media-source", Json{{"kind", "audio"}, {"framesPerSecond", 5}}),
            report("v", "media-source", Json{{"kind", "video"}, {"framesPerSecond", v}})};
        const auto got = screenShareSourceFps(reports);
        // -1 in the table stands for no rate, so a value is expected exactly when the column is 0
        // or more.
        QCOMPARE(got.has_value(), fps >= 0);
        if (got)
            QCOMPARE(*got, fps);
    }
};

VEBRIN_TEST(TestShareStats)
#include "share_stats_test.moc"
