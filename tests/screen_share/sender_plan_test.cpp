// The sender plan: per-encoding scale, rates and minimum for 1 to 3 encodings, the even-size
// scale search, what is written over the sender's parameters, and applying it to a sender that
// accepts, refuses or fails.
#include <QtTest>

#include "await.h"
#include "core/boot_support/screen_share_log.h"
#include "core/screen_share/sender_plan.h"
#include "log_capture.h"
#include "share_test_types.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// The profiles here are all tuned for motion, yet the tests below expect "maintain-resolution" to
// reach the sender.
ScreenShareProfile profileOf(const QString &resolution, int fps)
{
    return ScreenShareProfile::resolve(fps, ScreenShareOptimizeFor::motion, resolution);
}

// A sender that answers with `answer`, or throws when `fails`; keeps what it was sent.
class ScriptedSender final : public ScreenShareSender
{
public:
    // What parameters() reports. setParameters does not write back to it, so it stays as the test
    // filled it.
    media::RTCRtpParameters current;
    // Empty until setParameters is called, which tells a skipped sender from one that was asked.
    std::optional<media::RTCRtpParameters> sent;
    bool answer = true;
    bool fails = false;

    media::RTCRtpParameters parameters() const override { return current; }
    QCoro::Task<bool> setParameters(media::RTCRtpParameters parameters) override
    {
        // Recorded before the throw, so a failing call counts as asked too.
        sent = parameters;
        // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task,
        // not at the call itself.
        if (fails)
            throw std::runtime_error("native half gone");
        co_return answer;
    }
};

// Each encoding gets its own rid and ssrc, "0" and 1000, "1" and 1001 and so on, so a mix-up
// between encodings shows. The rates stay unset.
media::RTCRtpParameters encodingsOf(int count)
{
    media::RTCRtpParameters p;
    for (int i = 0; i < count; ++i) {
        media::RTCRtpEncoding e;
        e.rid = QString::number(i);
        e.ssrc = 1000 + i;
        p.encodings.append(e);
    }
    return p;
}

} // namespace

// Follows a plan through its three steps: senderPlan computes it, planToParameters writes it over
// the sender's parameters, and applyScreenShareSenderPlan does both against a sender and logs the
// outcome.
class TestSenderPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An entry reads as scale divisor, maximum bitrate, maximum frame rate and, where there is
    // one, the minimum bitrate. Lowest layer first, top layer last. The top layer gets a fifth
    // more frames than the profile, 30 becoming 36, and a minimum of 40 % of its maximum, 5000k
    // giving 2000k. Only the top layer has a minimum.
    void plan_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("encodings");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QString>("plan");
        const QSize fullHd(1920, 1080);
        QTest::newRow("1080p30 on three") << "1080p" << 30 << 3 << fullHd
                                          << "[SenderEncodingPlan(/4.00 600k 15fps), SenderEncodingPlan(/2.00 1400k "
                                             "36fps), SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
        QTest::newRow("1080p30 on one") << "1080p" << 30 << 1 << fullHd
                                        << "[SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
        // With fewer encodings than layers the top ones are kept, so the full picture is still
        // sent.
        QTest::newRow("1080p30 on two drops the lowest")
            << "1080p" << 30 << 2 << fullHd
            << "[SenderEncodingPlan(/2.00 1400k 36fps), SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
        // 360p has no lower layers to offer, but the sender still has three encodings, so the two
        // below the top are filled with cheap quarter-size ones.
        QTest::newRow("360p30 on three gets fillers")
            << "360p" << 30 << 3 << QSize(640, 360)
            << "[SenderEncodingPlan(/4.00 150k 15fps), SenderEncodingPlan(/4.00 150k 15fps), "
               "SenderEncodingPlan(/1.00 1000k 36fps min 400k)]";
        // Here the fillers run at 18, the top layer's own rate (15 × 1.2), where the row above has
        // them at 15 below a top of 36.
        QTest::newRow("360p15 fillers at the top rate")
            << "360p" << 15 << 3 << QSize(640, 360)
            << "[SenderEncodingPlan(/4.00 90k 18fps), SenderEncodingPlan(/4.00 90k 18fps), "
               "SenderEncodingPlan(/1.00 600k 18fps min 240k)]";
        QTest::newRow("1080p60 at 72") << "1080p" << 60 << 1 << fullHd
                                       << "[SenderEncodingPlan(/1.00 12000k 72fps min 4800k)]";
        // The scale does not drop below 1, which would enlarge the picture; the rates remain those
        // of the 1080p profile.
        QTest::newRow("capture smaller than the layer stays at 1")
            << "1080p" << 30 << 1 << QSize(1280, 720) << "[SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
        QTest::newRow("no encodings asked counts as one")
            << "1080p" << 30 << 0 << fullHd << "[SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
    }
    void plan()
    {
        QFETCH(QString, resolution);
        QFETCH(int, fps);
        QFETCH(int, encodings);
        QFETCH(QSize, source);
        QFETCH(QString, plan);
        // Compared as text, so a failure prints both plans in full.
        QCOMPARE(planText(senderPlan(profileOf(resolution, fps), encodings, source)), plan);
    }

    // Fillers send at most 150 kbit/s, however fast the top layer.
    void fillerCeiling()
    {
        // At 15 % of the top rate, which gives the 90k of 600k in the table above, 1500k would
        // come to 225k; the ceiling holds it at 150k.
        const QList<SenderEncodingPlan> plan = senderPlan(profileOf(QStringLiteral("360p"), 60), 3, QSize(640, 360));
        QCOMPARE(plan[0].maxBitrate, 150000);
        QCOMPARE(plan[1].maxBitrate, 150000);
        QCOMPARE(plan[2].maxBitrate, 1500000);
        QCOMPARE(plan[2].minBitrate, 600000);
    }

    // The factor is the source width over the first even width, counted up from the layer's, at
    // which the height is even too.
    void evenScale_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("layer");
        QTest::addColumn<double>("factor");
        QTest::newRow("quarter") << QSize(1920, 1080) << QSize(480, 270) << 4.0;
        QTest::newRow("1440 to 1080") << QSize(2560, 1440) << QSize(1920, 1080) << 2560.0 / 1920.0;
        // Width 340 gives a height of about 191.2, so 191, which is odd; 341 is odd itself; 342
        // gives about 192.3, so 192, and is taken.
        QTest::newRow("first even: 342x192") << QSize(1366, 768) << QSize(340, 192) << 1366.0 / 342.0;
        // Width 1280 gives a height of about 719.2, so 719, which is odd; the next even width,
        // 1282, gives 720.
        QTest::newRow("odd source") << QSize(1365, 767) << QSize(1280, 720) << 1365.0 / 1282.0;
        // The layer is turned to match the source, 960x540, before the ratio is taken.
        QTest::newRow("portrait layer, landscape source") << QSize(1920, 1080) << QSize(540, 960) << 2.0;
        // An empty layer must not lead to a division by zero; the picture is left at full size.
        QTest::newRow("an empty layer") << QSize(1280, 720) << QSize(0, 0) << 1.0;
        QTest::newRow("as large as the source") << QSize(1280, 720) << QSize(1280, 720) << 1.0;
        QTest::newRow("larger than the source") << QSize(1280, 720) << QSize(1920, 1080) << 1.0;
        // 4x3 and 5x4 are the only sizes on the way, neither even: the plain ratio.
        QTest::newRow("nothing even") << QSize(5, 4) << QSize(4, 3) << 1.25;
    }
    void evenScale()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, layer);
        QFETCH(double, factor);
        const double r = evenScaleDownBy(source, layer);
        QCOMPARE(r, factor);
    }

    // Planned encodings take the plan; every encoding loses the unset values; the preference
    // holds for the whole sender.
    void parameters()
    {
        // Four encodings against a plan for two: the first two are overwritten, the last two lie
        // beyond the plan. Zeros and empty strings are put in on purpose, as these are the "unset"
        // values that must come out as absent.
        media::RTCRtpParameters p = encodingsOf(4);
        p.encodings[0].ssrc = 0;
        p.encodings[0].rid = QString();
        p.encodings[1].scalabilityMode = QString();
        p.encodings[1].minBitrate = 123;
        p.encodings[3].ssrc = 0;
        p.encodings[3].minBitrate = 0;
        p.encodings[3].scalabilityMode = QStringLiteral("L1T2");
        // The fields are scale, maximum bitrate, maximum frame rate and minimum bitrate; a minimum
        // of 0 means that the plan has none.
        const QList<SenderEncodingPlan> plan{{4.0, 600000, 15, 0}, {1.0, 5000000, 36, 2000000}};
        const media::RTCRtpParameters out = planToParameters(p, plan);
        QCOMPARE(out.degradationPreference, QStringLiteral("maintain-resolution"));
        QCOMPARE(out.encodings.size(), 4);
        const media::RTCRtpEncoding &low = out.encodings[0];
        QCOMPARE(low.scaleResolutionDownBy, std::optional<double>(4.0));
        QCOMPARE(low.maxBitrate, std::optional<qint64>(600000));
        QCOMPARE(low.maxFramerate, std::optional<qint64>(15));
        QVERIFY(!low.minBitrate);
        QVERIFY(!low.ssrc);
        QVERIFY(!low.rid);
        const media::RTCRtpEncoding &top = out.encodings[1];
        // The plan's minimum replaces the 123 set above.
        QCOMPARE(top.minBitrate, std::optional<qint64>(2000000));
        QVERIFY(!top.scalabilityMode);
        // Real identifiers pass through unchanged; only the zero and empty ones are removed.
        QCOMPARE(top.ssrc, std::optional<qint64>(1001));
        QCOMPARE(top.rid, std::optional<QString>("1"));
        // Beyond the plan: untouched rates, but the unset values go too.
        QCOMPARE(out.encodings[2], p.encodings[2]);
        QVERIFY(!out.encodings[3].ssrc);
        QVERIFY(!out.encodings[3].minBitrate);
        QCOMPARE(out.encodings[3].scalabilityMode, std::optional<QString>("L1T2"));
        QVERIFY(!out.encodings[3].maxBitrate);
        // A planned encoding without a minimum keeps the one it had.
        const media::RTCRtpParameters kept = planToParameters(p, {{1.0, 1, 1, 0}, {1.0, 1, 1, 0}});
        QCOMPARE(kept.encodings[1].minBitrate, std::optional<qint64>(123));
    }

    // The first two rows stop before the sender is asked, the last three after. A refusal and an
    // exception both give false and differ only in the log line.
    void apply_data()
    {
        QTest::addColumn<bool>("hasSender");
        QTest::addColumn<int>("encodings");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("line");
        QTest::newRow("no sender") << false << 3 << true << false << false
                                   << "[ScreenShare] sender plan skipped: track has no sender";
        QTest::newRow("no encodings") << true << 0 << true << false << false
                                      << "[ScreenShare] sender plan skipped: sender has no encodings";
        QTest::newRow("accepted") << true << 3 << true << false << true
                                  << "[ScreenShare] sender plan applied=true source=1920x1080 maintainResolution "
                                     "plan=[SenderEncodingPlan(/4.00 600k 15fps), SenderEncodingPlan(/2.00 1400k "
                                     "36fps), SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
        QTest::newRow("refused") << true << 1 << false << false << false
                                 << "[ScreenShare] sender plan applied=false source=1920x1080 maintainResolution "
                                    "plan=[SenderEncodingPlan(/1.00 5000k 36fps min 2000k)]";
        // The exception ends inside the function under test: the caller gets false, and its text
        // goes to the log.
        QTest::newRow("failed") << true << 1 << true << true << false
                                << "[ScreenShare] sender plan failed: native half gone";
    }
    void apply()
    {
        QFETCH(bool, hasSender);
        QFETCH(int, encodings);
        QFETCH(bool, answer);
        QFETCH(bool, fails);
        QFETCH(bool, result);
        QFETCH(QString, line);
        // Created even for the row without a sender, so that `sent` can be checked in each row;
        // only the argument below becomes null.
        auto sender = std::make_shared<ScriptedSender>();
        sender->current = encodingsOf(encodings);
        sender->answer = answer;
        sender->fails = fails;
        // Has to exist before the call, or the line would be logged unseen.
        testsupport::LogCapture log;
        const bool applied = testsupport::await(applyScreenShareSenderPlan(
            hasSender ? sender : nullptr, profileOf(QStringLiteral("1080p"), 30), QSize(1920, 1080)));
        QCOMPARE(applied, result);
        QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join(QLatin1Char('\n'))));
        // The sender is asked only when it has encodings, with the plan written in.
        QCOMPARE(sender->sent.has_value(), hasSender && encodings > 0);
        if (sender->sent)
            QCOMPARE(sender->sent->degradationPreference, QStringLiteral("maintain-resolution"));
    }
};

VEBRIN_TEST(TestSenderPlan)
#include "sender_plan_test.moc"
