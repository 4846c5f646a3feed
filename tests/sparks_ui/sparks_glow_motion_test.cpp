// The glowing Sparks views in motion: the shine's 4 s cycle and where it runs (only on the pack
// looks that breathe, only on screen, never without motion), the tile's 160 ms hover, the count
// that eases up to its value in 900 ms, and the glows made once and only composited.
#include <QPainter>
#include <QtTest>

#include "core/sparks/sparks_records.h"
#include "features/sparks/glow_pictures.h"
#include "features/sparks/pack_tile.h"
#include "features/sparks/sparks_count.h"
#include "features/sparks/sparks_shine.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// The tile tests pass the look as a separate index, so packs that differ by key alone are enough
// here.
SparksPack packOf(const QString &key)
{
    SparksPack p;
    p.key = key;
    p.sparks = 550;
    p.amount = 4990;
    p.currency = QStringLiteral("usd");
    return p;
}

// Manual timers and a clock that moves with every frame fired.
struct Frames
{
    testsupport::ManualTimers timers;
    // In milliseconds, since run() adds step.count() to it.
    qint64 now = 5'000'000;

    // The default false pins motion on, so a test doesn't follow the machine's own setting. That
    // differs from std::nullopt, which the destructor passes. Build a Frames before the view it
    // drives: a SparksCount already shows its value right after construction when motion is
    // reduced, so the setting has to be in place by then.
    explicit Frames(std::optional<bool> reducedMotion = false)
    {
        desktop::setReducedMotionForTesting(reducedMotion);
        // The lambda holds this, so a Frames has to outlive the views that read the clock. The
        // tests declare it first, and locals are destroyed in reverse order.
        testsupport::app().setClock([this] { return now; });
    }
    ~Frames()
    {
        // The app is shared between tests. Without this the next one would call a clock whose
        // Frames is gone.
        testsupport::app().setClock({});
        desktop::setReducedMotionForTesting(std::nullopt);
    }
    // Fires frames of `step` until `ms` have passed (or no frame is pending); the ms that passed.
    int run(std::chrono::milliseconds step, int ms)
    {
        // Counts whole steps, so the result can pass ms: a step of 16 with ms 200 returns 208 if
        // frames keep coming. A result below ms means the view stopped asking for frames, which is
        // how the tests time the end of an animation.
        int passed = 0;
        while (passed < ms) {
            // The clock moves before the timer fires, so a callback reads the time of its own
            // frame. If nothing fired, the step is taken back and the clock stays at the last real
            // frame.
            now += step.count();
            if (!timers.fire(step)) {
                now -= step.count();
                break;
            }
            passed += int(step.count());
        }
        return passed;
    }
};

} // namespace

class TestSparksGlowMotion : public QObject
{
    Q_OBJECT

private slots:
    void shinePhaseCycles_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("phase");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("a quarter") << 1000.0 << 0.25;
        QTest::newRow("end of the cycle") << 3990.0 << 0.9975;
        // A full cycle gives 0, not 1, so the phase stays in the range from 0 up to but not
        // including 1. The next row wraps too: 6000 ms is 2000 ms into the second cycle, 2000 /
        // 4000 = 0.5.
        QTest::newRow("restarts at 0") << 4000.0 << 0.0;
        QTest::newRow("second cycle") << 6000.0 << 0.5;
    }
    void shinePhaseCycles()
    {
        QFETCH(double, ms);
        QFETCH(double, phase);
        QCOMPARE(sparks::shinePhase(ms), phase);
    }

    void shineTicksUntilStopped()
    {
        Frames frames;
        QList<double> phases;
        QObject owner;
        SparksShine shine(
            testsupport::app().timers(), testsupport::app().clock(), [&](double phase) { phases << phase; }, &owner);
        QVERIFY(!shine.running());
        shine.start();
        QCOMPARE(frames.run(SparksShine::kFrame, 33 * 30), 33 * 30);
        // One phase per frame fired and none from start() itself: 990 ms at 33 ms a frame is 30.
        QCOMPARE(phases.size(), 30);
        QCOMPARE(shine.phase(), 33 * 30 / 4000.0);
        // Round the cycle: the phase starts over rather than passing 1.
        frames.run(SparksShine::kFrame, 33 * 100);
        // By now 130 frames have passed, 4290 ms. Wrapped, the phase is 290 / 4000 = 0.0725, under
        // the bound of 0.0825; unwrapped it would be 1.0725.
        QVERIFY(shine.phase() < 33 * 130 / 4000.0 - 0.99);
        QVERIFY(*std::max_element(phases.cbegin(), phases.cend()) < 1);
        shine.stop();
        QCOMPARE(frames.run(SparksShine::kFrame, 33), 0);
        // Still the 30 + 100 phases from before stop(), so stopping reports no last phase.
        QCOMPARE(phases.size(), 130);
    }

    void tileShinesOnlyWhereItBreathes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<bool>("shines");
        QTest::newRow("the single look stays still") << 0 << false << false;
        QTest::newRow("second look") << 1 << false << true;
        QTest::newRow("featured") << 2 << false << true;
        QTest::newRow("past the last look") << 7 << false << true;
        QTest::newRow("without motion") << 2 << true << false;
    }
    void tileShinesOnlyWhereItBreathes()
    {
        QFETCH(int, index);
        QFETCH(bool, reduced);
        QFETCH(bool, shines);
        Frames frames(reduced);
        // The key is the same in each row, so whether the tile shines follows from the index and
        // the motion setting.
        SparksPackTile tile(testsupport::app(), packOf(QStringLiteral("m")), index, [] {});
        QCOMPARE(tile.shines(), shines);
        QVERIFY(!tile.shineRunning()); // nothing runs off screen
        tile.resize(tile.sizeHint());
        tile.show();
        QCOMPARE(tile.shineRunning(), shines);
        frames.run(SparksShine::kFrame, 33 * 10);
        // Ten frames of 33 ms make 330 ms. A tile that doesn't shine has no frame pending, so
        // run() ends at once and the phase stays 0.
        QCOMPARE(tile.phase(), shines ? 330 / 4000.0 : 0.0);
        tile.setBusy(true); // the progress mark stands in for the art
        QVERIFY(!tile.shineRunning());
        tile.setBusy(false);
        QCOMPARE(tile.shineRunning(), shines);
        tile.hide();
        QVERIFY(!tile.shineRunning());
    }

    void prizeGlowBreathesTwiceACycle()
    {
        // The values checked fit a base of 0.32, plus 0.08 per look up to look 3, plus up to 0.08
        // for the breath. Look 3 at its height gives 0.32 + 0.24 + 0.08 = 0.64; look 1 at phase
        // 0.5, between breaths, gives 0.40. Look 9 counts as look 3.
        QCOMPARE(sparks::prizeGlowAlpha(0, 0), 0.32);
        QCOMPARE(sparks::prizeGlowAlpha(3, 0.25), 0.32 + 0.24 + 0.08);
        QCOMPARE(sparks::prizeGlowAlpha(3, 0.75), sparks::prizeGlowAlpha(3, 0.25));
        QVERIFY(std::abs(sparks::prizeGlowAlpha(1, 0.5) - 0.4) < 1e-9);
        QCOMPARE(sparks::prizeGlowAlpha(9, 0), sparks::prizeGlowAlpha(3, 0));
        // The art's glow is laid on faded: the middle of the art is brighter at the breath's height.
        auto middle = [](double phase) {
            QImage image(150, 129, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            sparks::paintPackPrize(p, QRectF(0, 0, 150, 129), 2, QColor(0xE8, 0xC9, 0x8A), phase);
            p.end();
            return qAlpha(image.pixel(48, 38)); // on the glow, between the spark's points
        };
        QVERIFY(middle(0.25) > middle(0.0));
        QCOMPARE(middle(0.25), middle(0.75));
    }

    void hoverGrowsOverItsTime_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("with motion") << false;
        QTest::newRow("without motion") << true;
    }
    void hoverGrowsOverItsTime()
    {
        QFETCH(bool, reduced);
        Frames frames(reduced);
        // Look 0 has no shine, so the frames counted below belong to the hover.
        SparksPackTile tile(testsupport::app(), packOf(QStringLiteral("s")), 0, [] {});
        tile.resize(tile.sizeHint());
        tile.show();
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(&tile, &enter);
        if (reduced) {
            // Without motion the enter event itself sets the full hover; no frame has run yet.
            QCOMPARE(tile.hoverProgress(), 1.0);
            QCOMPARE(tile.scale(), 1.04);
            QCOMPARE(frames.run(16ms, 16), 0); // no frame runs
        } else {
            QCOMPARE(tile.hoverProgress(), 0.0);
            QCOMPARE(frames.run(16ms, 80), 80);
            // The growth is linear: 80 of 160 ms is 0.5, and the scale is 1 + 0.04 x 0.5 = 1.02.
            QCOMPARE(tile.hoverProgress(), 0.5);
            QCOMPARE(tile.scale(), 1.02);
            QCOMPARE(frames.run(16ms, 200), 80); // it stops once grown
            QCOMPARE(tile.hoverProgress(), 1.0);
            QCOMPARE(tile.scale(), 1.04);
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&tile, &leave);
        if (!reduced) {
            QCOMPARE(frames.run(16ms, 48), 48);
            // Leaving runs the same 160 ms backwards: 1 - 48 / 160 = 0.7. The remaining 112 ms are
            // what the next run() returns before the frames stop.
            QVERIFY(std::abs(tile.hoverProgress() - 0.7) < 1e-9);
            QCOMPARE(frames.run(16ms, 200), 112);
        }
        QCOMPARE(tile.hoverProgress(), 0.0);
        QCOMPARE(tile.scale(), 1.0);
    }

    // The casts keep each value's type equal to its column's, which Qt Test requires of a row.
    void countEasesUp_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<double>("ms");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("start") << qint64(0) << qint64(1000) << 0.0 << qint64(0);
        // easeOutCubic(0.5) = 0.875
        QTest::newRow("halfway is well past half") << qint64(0) << qint64(1000) << 450.0 << qint64(875);
        QTest::newRow("end") << qint64(0) << qint64(1000) << 900.0 << qint64(1000);
        QTest::newRow("after the end") << qint64(0) << qint64(1000) << 5000.0 << qint64(1000);
        // The same curve downwards: 1000 - 1000 x 0.875 = 125.
        QTest::newRow("down to a lower value") << qint64(1000) << qint64(0) << 450.0 << qint64(125);
        QTest::newRow("from the number shown") << qint64(500) << qint64(1500) << 900.0 << qint64(1500);
    }
    void countEasesUp()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(double, ms);
        QFETCH(qint64, shown);
        QCOMPARE(sparks::countShown(from, to, ms), shown);
    }

    void countWidgetCountsAndRecounts()
    {
        Frames frames;
        SparksCount count(testsupport::app().timers(), testsupport::app().clock(), 1000, 64);
        QCOMPARE(count.objectName(), QStringLiteral("sparks_balance"));
        QCOMPARE(count.countFont().pixelSize(), 64);
        QCOMPARE(count.countFont().weight(), QFont::Black);
        QCOMPARE(count.sizeHint().height(), 64);
        // The accessible name carries the final value at once, while the number drawn still stands
        // at 0.
        QCOMPARE(count.accessibleName(), QStringLiteral("1000"));
        QCOMPARE(count.shown(), 0);
        QCOMPARE(frames.run(16ms, 160), 0); // nothing counts before it shows
        count.show();
        frames.run(16ms, 448);
        QCOMPARE(count.shown(), sparks::countShown(0, 1000, 448));
        // 900 is no multiple of 16, so the count ends on the first frame past it: 57 frames, 912
        // ms, less the 448 already run, is 464.
        QCOMPARE(frames.run(16ms, 2000), 464); // stops once there
        QCOMPARE(count.shown(), 1000);
        QVERIFY(!count.counting());
        // A new value counts from the number on show.
        count.setValue(2000);
        frames.run(16ms, 160);
        const qint64 midway = count.shown();
        QCOMPARE(midway, sparks::countShown(1000, 2000, 160));
        // Changed in mid-count, the value starts a fresh 900 ms from the number on show, so it
        // doesn't jump, even when the direction turns.
        count.setValue(500);
        frames.run(16ms, 448);
        QCOMPARE(count.shown(), sparks::countShown(midway, 500, 448));
        frames.run(16ms, 2000);
        QCOMPARE(count.shown(), 500);
        QCOMPARE(count.accessibleName(), QStringLiteral("500"));
    }

    void countWithoutMotionShowsItsValue()
    {
        Frames frames(true);
        SparksCount count(testsupport::app().timers(), testsupport::app().clock(), 1200, 76);
        // Full value straight after construction, before any show().
        QCOMPARE(count.shown(), 1200);
        count.setValue(30);
        QCOMPARE(count.shown(), 30);
        QCOMPARE(frames.run(16ms, 16), 0);
    }

    void glowSparkBreathesFromFewPictures()
    {
        // One breath a cycle, starting halfway up, where the pack prize's glow takes two.
        QCOMPARE(sparks::breathOf(0), 0.5);
        QCOMPARE(sparks::breathOf(0.25), 1.0);
        QCOMPARE(sparks::breathOf(0.75), 0.0);
        sparks::GlowSpark spark;
        QCOMPARE(spark.circle(), 128.0);
        auto glowAt = [&](double phase) {
            // The image has room for the glow's reach on both sides of the circle. The pixel read
            // lies 10 px above the circle's top edge.
            const int side = int(spark.circle() + 2 * spark.reach());
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            spark.paint(p, QPointF(side / 2.0, side / 2.0), phase);
            p.end();
            // Outside the circle only the glow shows.
            return qAlpha(image.pixel(side / 2, side / 2 - int(spark.circle() / 2) - 10));
        };
        QVERIFY(glowAt(0.25) > glowAt(0.75));
        QVERIFY(glowAt(0.75) > 0);
        for (int i = 0; i < 100; ++i)
            glowAt(i / 100.0);
        // A hundred different phases share a bounded set of pictures, so the breath is drawn from
        // steps and not from a picture per phase.
        QVERIFY(spark.pictures() <= sparks::GlowSpark::kGlowSteps + 2);
    }

    void textGlowIsMadeOncePerCharacter()
    {
        QFont font;
        font.setPixelSize(64);
        font.setWeight(QFont::ExtraBold);
        const QColor gold(0xE8, 0xC9, 0x8A);
        sparks::TextGlow glow(font, gold, {{0.9, 24}, {0.6, 8}});
        QVERIFY(glow.matches(font, gold, {{0.9, 24}, {0.6, 8}}));
        // Changing just the first number of each pair is enough to end the match.
        QVERIFY(!glow.matches(font, gold, {{0.35, 24}, {0.2, 8}}));
        QImage image(400, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        glow.paint(p, QPointF(40, 100), QStringLiteral("+120"));
        glow.paint(p, QPointF(40, 100), QStringLiteral("+210"));
        p.end();
        // Eight characters are painted but four are distinct, so the second text adds no picture.
        QCOMPARE(glow.pictures(), 4); // "+", "1", "2", "0"
        // A glow of the colour reaches past the text's line box, above and below it.
        const QFontMetricsF metrics(font);
        // The tight box is measured from the baseline, so its top is negative and 100 + top is the
        // ink's upper edge in the image. The x below is the middle of the "1" in "+120", one "+"
        // advance after the start at 40.
        const QRectF one = metrics.tightBoundingRect(QStringLiteral("1"));
        const int x = 40 + int(metrics.horizontalAdvance(QStringLiteral("+")) + one.center().x());
        for (const int y : {100 + int(one.top()) - 6, 100 + 6}) { // above the ink and under the baseline
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            QVERIFY2(c.alpha() > 10, qPrintable(QString::number(y)));
            QVERIFY(c.red() >= c.blue()); // gold, not grey
        }
        // The glow ends: a corner far from the text stays fully transparent.
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    }
};

VEBRIN_TEST(TestSparksGlowMotion)
#include "sparks_glow_motion_test.moc"
