// What a viewer measures: smoothness between flows, render readings and the picker over several
// renderers, the status tracker's climbing rule and the status texts.
#include <QtTest>

#include "core/screen_share/viewer_status.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// Frames, delays, freezes and drops are running totals, with times in seconds. A test therefore
// builds two flows and looks at the difference; fields not named here keep their defaults.
ScreenShareViewerFlow flow(double frames, double delay, double squared, double freezes = 0, double frozen = 0,
                           double dropped = 0)
{
    ScreenShareViewerFlow f;
    f.framesDecoded = frames;
    f.totalInterFrameDelay = delay;
    f.totalSquaredInterFrameDelay = squared;
    f.freezeCount = freezes;
    f.totalFreezesDuration = frozen;
    f.framesDropped = dropped;
    return f;
}

// Track and incoming rate are the same for all renderers made here, so a pick between them can
// rest on pulls or on the order of adding.
Json renderer(const char *id, int pulls)
{
    return Json{{"id", id}, {"trackId", "t"}, {"pulls", pulls}, {"in", 30}};
}

} // namespace

// Most tests compare a later state with an earlier one: flows in pairs, renderers over successive
// takes, byte totals over successive samples. The picker and the tracker keep that earlier state
// themselves, so the order and number of calls are part of what is tested.
class TestViewerStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smoothness_data()
    {
        QTest::addColumn<double>("frames");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("squared");
        QTest::addColumn<QString>("label"); // empty: none
        // 30 gaps of exactly 1/30 s: the variance rounds below 0 and counts as 0.
        QTest::newRow("steady 30 fps") << 130.0 << 1.0 << 30.0 * (1.0 / 30) * (1.0 / 30)
                                       << "gaps 33.3±0.0ms freezes 1 (250ms) dropped 2";
        // With no frame added there is nothing to divide the delay by, so there is no reading at
        // all.
        QTest::newRow("no new frames") << 100.0 << 0.0 << 0.0 << "";
        // 40 after 100 means the later totals do not continue the earlier ones; the result is
        // empty and not negative.
        QTest::newRow("counters went back") << 40.0 << 0.0 << 0.0 << "";
    }
    void smoothness()
    {
        QFETCH(double, frames);
        QFETCH(double, delay);
        QFETCH(double, squared);
        QFETCH(QString, label);
        // The label shows differences: freezes 3 - 2 = 1, frozen 0.75 - 0.5 s = 250 ms, dropped 7
        // - 5 = 2. The mean gap is 1.0 s over 30 new frames, 33.3 ms.
        const auto s = ScreenShareViewerSmoothness::between(flow(100, 0, 0, 2, 0.5, 5),
                                                            flow(frames, delay, squared, 3, 0.75, 7));
        QCOMPARE(s ? s->debugLabel() : QString(), label);
        QVERIFY(!ScreenShareViewerSmoothness::between(std::nullopt, flow(10, 1, 1)));
    }

    void flowReadsTextsAndMissing()
    {
        // Digits in a text count as a number, while "x" and a missing key both read as 0, so one
        // bad field does not cost the others.
        const auto f = ScreenShareViewerFlow::fromReportValues(
            Json{{"framesDecoded", "120"}, {"packetsLost", "x"}, {"pliCount", 3}});
        QCOMPARE(f.framesDecoded, 120.0);
        QCOMPARE(f.packetsLost, 0.0);
        QCOMPARE(f.pliCount, 3.0);
        QCOMPARE(f.freezeCount, 0.0);
    }

    // Skipped and repeated frames are added up and must exceed a limit. The rows fit 5% of the
    // incoming frames but at least 3: for 100 the limit is 5, for 40 it is 3 and not 2, for 10 it
    // is 3 again. Reaching the limit is not enough.
    void uneven_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("repeated");
        QTest::addColumn<bool>("uneven");
        QTest::newRow("5 of 100 is not above 5") << 100 << 4 << 1 << false;
        QTest::newRow("4 of 40 is above 3") << 40 << 3 << 1 << true;
        QTest::newRow("3 of 10 is not above 3") << 10 << 2 << 1 << false;
    }
    void uneven()
    {
        QFETCH(int, in);
        QFETCH(int, skipped);
        QFETCH(int, repeated);
        QFETCH(bool, uneven);
        const auto r = ScreenShareRenderReading::fromReportValues(
            Json{{"in", in}, {"skipped", QString::number(skipped).toStdString()}, {"repeated", repeated}});
        QCOMPARE(r.uneven(), uneven);
    }

    // Two renderers: the one pulled more is read; when it stops it is read 13 takes, then the other.
    void pickerFollowsTheBusierRenderer()
    {
        ScreenShareRenderPicker picker;
        QVERIFY(!picker.take().second);
        // The tile is added first on purpose, so that "full" can win just by its higher pulls.
        picker.add(renderer("tile", 30));
        picker.add(renderer("full", 60));
        auto [isNew, map] = picker.take();
        QVERIFY(isNew);
        QCOMPARE(map->at("id").get<std::string>(), "full");
        // From here on "full" is not added any more. It was read in take 1 and is still read in
        // takes 2 to 13, with the flag down because the pick has not changed.
        for (int take = 2; take <= 13; ++take) {
            picker.add(renderer("tile", 30));
            auto [fresh, picked] = picker.take();
            QCOMPARE(picked->at("id").get<std::string>(), "full");
            QVERIFY(!fresh);
        }
        // Take 14 is the first to give up the silent renderer, and the flag goes up again because
        // the pick changed.
        picker.add(renderer("tile", 30));
        auto [fresh, picked] = picker.take();
        QCOMPARE(picked->at("id").get<std::string>(), "tile");
        QVERIFY(fresh);
        // On a tie the one added first stays picked.
        ScreenShareRenderPicker tie;
        tie.add(renderer("a", 10));
        tie.add(renderer("b", 10));
        QCOMPARE(tie.take().second->at("id").get<std::string>(), "a");
    }

    // Declared 4000 kbit/s: the rates of successive samples (bytes per second follow) and the
    // climbing flag after each.
    void climbing_data()
    {
        QTest::addColumn<QList<int>>("kbps");
        QTest::addColumn<QList<bool>>("climbing");
        // The first sample has nothing to rise from. 1200 is 20% above 1000 and sets the flag;
        // 3400 is 85% of the declared 4000 and clears it although the rate is still rising.
        QTest::newRow("a rise sets it, 3400 clears it")
            << QList<int>{1000, 1200, 1300, 3400} << QList<bool>{false, true, true, false};
        // 1210 is less than 1% above 1200 and counts as flat. With 1200 and 1190 that makes three
        // flat samples, and the third clears the flag.
        QTest::newRow("three flat samples clear it")
            << QList<int>{1000, 1200, 1210, 1200, 1190} << QList<bool>{false, true, true, true, false};
        // 1210 is 2.5% above the 1180 just before it but under 1% above the earlier 1200, so the
        // comparison is with the previous sample and not with the highest. The count starts over
        // there, and three more flat samples are needed.
        QTest::newRow("a 2% rise keeps it and resets the count")
            << QList<int>{1000, 1200, 1190, 1180, 1210, 1200, 1200, 1200}
            << QList<bool>{false, true, true, true, true, true, true, false};
    }
    void climbing()
    {
        QFETCH(QList<int>, kbps);
        QFETCH(QList<bool>, climbing);
        ScreenShareViewerStatusTracker tracker;
        const QList<ScreenShareLayerInfo> layers{{1920, 1080, 4'000'000}, {960, 540, 1'400'000}};
        qint64 bytes = 0;
        // The first call just sets the starting total and gives no status.
        QVERIFY(!tracker.next(bytes, std::nullopt, 30, 1080, layers, 1080, 1920, std::nullopt, 1920));
        for (int i = 0; i < kbps.size(); ++i) {
            // The tracker gets a running total and takes one call as one second: 1000 kbit/s adds
            // 125,000 bytes.
            bytes += qint64(kbps[i]) * 1000 / 8;
            const auto s = tracker.next(bytes, std::nullopt, 30, 1080, layers, 1080, 1920, std::nullopt, 1920);
            QVERIFY(s);
            QCOMPARE(s->kbps, qint64(kbps[i]));
            // The row's two lists must be equally long, because the index runs over kbps. The
            // message names the sample that failed.
            QVERIFY2(s->climbing == climbing[i], qPrintable(QString::number(i)));
        }
    }

    void smallerThanPublishedIsClimbing()
    {
        ScreenShareViewerStatusTracker tracker;
        const QList<ScreenShareLayerInfo> layers{{1920, 1080, 5'000'000}, {960, 540, 1'400'000}};
        (void)tracker.next(0, std::nullopt, 30, 540, layers, 1080, 1920, std::nullopt, 960);
        const auto s = tracker.next(175'000, std::nullopt, 30, 540, layers, 1080, 1920, std::nullopt, 960);
        QVERIFY(s && s->climbing); // 1400 kbit/s is all the 540p layer sends, but it is not the top
        // A picture size of 0 gives no status, even though more bytes have arrived.
        QVERIFY(!tracker.next(200'000, std::nullopt, 30, 0, layers, 1080, 1920, std::nullopt, 0));
    }

    void labels_data()
    {
        QTest::addColumn<int>("kbps");
        QTest::addColumn<QString>("summary");
        // The unit changes at 1000 exactly: 999 stays in kbps, while 1000 is written as 1.0 Mbps
        // with one decimal.
        QTest::newRow("under 1000") << 999 << "720p · 15 fps · 999 kbps";
        QTest::newRow("1000") << 1000 << "720p · 15 fps · 1.0 Mbps";
        QTest::newRow("4210") << 4210 << "720p · 15 fps · 4.2 Mbps";
    }
    void labels()
    {
        QFETCH(int, kbps);
        QFETCH(QString, summary);
        ScreenShareViewerStatus s;
        s.width = 1280;
        s.height = 720;
        s.fps = 15;
        s.kbps = kbps;
        QCOMPARE(s.summary(), summary);
    }

    void reportText()
    {
        ScreenShareViewerStatus s;
        s.width = 1920;
        s.height = 1080;
        s.fps = 30;
        s.kbps = 4210;
        s.climbing = true;
        s.smoothness = ScreenShareViewerSmoothness{33.33, 4.1, 0, 0, 0};
        // The members are positional, in the order the report prints them: in, shown, skipped,
        // repeated, pulls, gap, spread, convert.
        s.render = ScreenShareRenderReading{30, 30, 0, 0, 60, 16.7, 2.0, 1.2};
        QCOMPARE(s.report(), QStringLiteral("1920x1080 30fps 4210kbps climbing gaps 33.3±4.1ms freezes 0 (0ms) "
                                            "dropped 0 | render in 30 shown 30 skipped 0 repeated 0 pulls 60 gap "
                                            "16.7±2.0ms convert 1.2ms"));
        QVERIFY(!s.uneven());
        // Without the render reading, unevenness can come from the smoothness alone. A spread of
        // 8.5 ms counts as uneven, while the 4.1 ms above did not.
        s.render.reset();
        s.smoothness->spreadMs = 8.5;
        QVERIFY(s.uneven());
    }
};

VEBRIN_TEST(TestViewerStatus)
#include "viewer_status_test.moc"
