// What moves in the Sparks views, stepped frame by frame on manual timers: the wallet hero's
// shine, the fuel gauge's fill, a glowing level pill, the hardware rooms' loop and the card
// preview's turning border. Each draws no frame while hidden, with reduced motion or without the
// caller's timers.
#include <QtTest>

#include "core/base/json.h"
#include "features/servers/brazle_paint.h"
#include "features/sparks/glow_pictures.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/pack_tile.h"
#include "features/sparks/perk_previews.h"
#include "features/sparks/sparks_count.h"
#include "features/sparks/sparks_motion.h"
#include "features/sparks/wallet_views.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

struct MotionRig
{
    testsupport::ManualTimers timers;
    qint64 now = 5'000'000;

    MotionRig()
    {
        testsupport::app().setClock([this] { return now; });
    }
    ~MotionRig() { testsupport::app().setClock({}); }

    SparksMotion motion(bool reduced = false) const
    {
        return {&testsupport::app().timers(), &testsupport::app().clock(), reduced};
    }
    // Runs `ms` of frames of display tickers (16 ms) and shine clocks (33 ms) side by side.
    void runAll(int ms)
    {
        for (int t = 1; t <= ms; ++t) {
            ++now;
            for (const auto interval : {16ms, 33ms})
                if (t % int(interval.count()) == 0) {
                    const int due = timers.activeCount(interval);
                    for (int i = 0; i < due; ++i)
                        timers.fire(interval);
                }
        }
    }
    // Runs `ms` of frames at `interval`: every ticker of that interval once per step.
    void run(double ms, std::chrono::milliseconds interval = 16ms)
    {
        for (double done = 0; done < ms; done += double(interval.count())) {
            now += interval.count();
            const int due = timers.activeCount(interval);
            for (int i = 0; i < due; ++i)
                timers.fire(interval);
        }
    }
};

Server cardServer()
{
    return Server::fromJson(Json{{"id", "s1"}, {"name", "Night Owls"}, {"slug", "owls"}, {"member_count", 80}});
}

} // namespace

class TestSparksMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void easeOutCubic_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("end") << 1.0 << 1.0;
        QTest::newRow("quarter") << 0.25 << 0.6003;
        QTest::newRow("half") << 0.5 << 0.8751;
        QTest::newRow("before the start") << -1.0 << 0.0;
    }
    void easeOutCubic()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QVERIFY2(std::abs(sparks::easeOutCubic(x) - y) < 0.002, qPrintable(QString::number(sparks::easeOutCubic(x))));
    }

    // The shine sweeps once a cycle while the card shows, and stops when it hides.
    void heroShine()
    {
        MotionRig rig;
        SparksHero hero(1200, QStringLiteral("Hosting paid"), QStringLiteral("WALLET"), rig.motion());
        hero.resize(420, SparksHero::kHeight);
        QCOMPARE(rig.timers.activeCount(), 0); // nothing before it shows
        QCOMPARE(hero.count()->shown(), 0);
        hero.show();
        QVERIFY(hero.shining());
        QVERIFY(hero.count()->counting());
        QCOMPARE(hero.count()->countFont().pixelSize(), SparksHero::kCountSize);
        rig.runAll(450);
        QVERIFY(hero.count()->shown() > 0 && hero.count()->shown() < 1200);
        rig.runAll(550);
        QCOMPARE(hero.count()->shown(), 1200); // counted up in 900 ms
        QVERIFY(!hero.count()->counting());
        // A second in, the shine is a quarter through its cycle.
        QVERIFY2(std::abs(hero.phase() - 0.25) < 0.015, qPrintable(QString::number(hero.phase())));
        rig.runAll(3000);
        QVERIFY2(hero.phase() < 0.01 || hero.phase() > 0.99, qPrintable(QString::number(hero.phase())));
        hero.hide();
        QVERIFY(!hero.shining());
        QCOMPARE(rig.timers.activeCount(), 0);
        const double kept = hero.phase();
        rig.runAll(500);
        QCOMPARE(hero.phase(), kept);
        hero.show();
        rig.runAll(500);
        QVERIFY(hero.phase() != kept);
        // The card is drawn once; between frames only the band moves over it.
        const QImage one = hero.grab().toImage();
        rig.runAll(800);
        QVERIFY(hero.grab().toImage() != one);
        QCOMPARE(hero.picturesMade(), 1);
        // The spark breathes from its few glow pictures, never a blur per frame.
        QVERIFY(hero.spark().pictures() <= sparks::GlowSpark::kGlowSteps + 2);
    }

    // A busy pack tile's spinner turns on the frame ticker only while it is busy and shown.
    void packSpinner()
    {
        MotionRig rig;
        desktop::setReducedMotionForTesting(false);
        SparksPack pack;
        pack.key = QStringLiteral("s");
        pack.sparks = 100;
        SparksPackTile tile(testsupport::app(), pack, 0, [] {});
        tile.resize(tile.sizeHint());
        tile.setBusy(true);
        QVERIFY(!tile.spinning()); // not on screen yet
        tile.show();
        QVERIFY(tile.spinning());
        rig.run(250);
        const double quarter = tile.spinnerAngle();
        QVERIFY2(std::abs(quarter - 90) < 10, qPrintable(QString::number(quarter)));
        const QImage turned = tile.grab().toImage();
        rig.run(250);
        QVERIFY(tile.grab().toImage() != turned);
        tile.hide();
        QVERIFY(!tile.spinning());
        tile.show();
        tile.setBusy(false);
        QVERIFY(!tile.spinning());
        const double kept = tile.spinnerAngle();
        rig.run(200);
        QCOMPARE(tile.spinnerAngle(), kept);
        // Without motion the mark stands still.
        desktop::setReducedMotionForTesting(true);
        SparksPackTile still(testsupport::app(), pack, 0, [] {});
        still.setBusy(true);
        still.show();
        QVERIFY(!still.spinning());
        QCOMPARE(rig.timers.activeCount(), 0);
        desktop::setReducedMotionForTesting(std::nullopt);
    }

    void stillWithoutMotion_data()
    {
        QTest::addColumn<bool>("timers");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("reduced motion") << true << true;
        QTest::newRow("no timers given") << false << false;
    }
    // Without motion nothing asks for a frame and every view stands at its still value.
    void stillWithoutMotion()
    {
        QFETCH(bool, timers);
        QFETCH(bool, reduced);
        MotionRig rig;
        const SparksMotion motion = timers ? rig.motion(reduced) : SparksMotion{};
        QWidget page;
        auto *hero = new SparksHero(10, QStringLiteral("s"), QStringLiteral("l"), motion, &page);
        auto *gauge = new FuelGauge(15, 30, 7, QStringLiteral("15 days"), motion, &page);
        auto *badge = new SparksLevelBadge(sparks::defaultLadder()[7], {}, motion, &page);
        std::unique_ptr<QWidget> rooms(
            perkPreview(QStringLiteral("sparks_perk_better_hardware"), cardServer(), motion));
        std::unique_ptr<QWidget> cards(perkPreview(QStringLiteral("sparks_perk_animated_card"), cardServer(), motion));
        page.show();
        rooms->show();
        cards->show();
        QCOMPARE(rig.timers.activeCount(), 0);
        QVERIFY(!hero->shining());
        QCOMPARE(hero->count()->shown(), 10);
        QCOMPARE(gauge->shownFraction(), 0.5);
        QVERIFY(!badge->animating());
        for (const char *room : {"hardware_free", "hardware_plan"})
            QCOMPARE(rooms->findChild<QWidget *>(QLatin1String(room))->property("t").toDouble(), sparks::kStillRoomT);
        QCOMPARE(cards->findChild<QWidget *>(QStringLiteral("card_plan"))->property("turn").toDouble(),
                 brazle::kRestingTurn);
    }

    // The fill grows from empty over 900 ms when first shown, then moves from where it stands to
    // new days; the same days again start nothing.
    void gaugeFill()
    {
        MotionRig rig;
        FuelGauge gauge(15, 30, 7, QStringLiteral("15 days"), rig.motion());
        gauge.resize(320, 44);
        QCOMPARE(gauge.shownFraction(), 0.0);
        gauge.show();
        rig.run(448);
        const double half = gauge.shownFraction();
        QVERIFY2(half > 0.25 * 1.5 && half < 0.5, qPrintable(QString::number(half))); // eased: ahead of linear
        rig.run(600);
        QCOMPARE(gauge.shownFraction(), 0.5);
        QVERIFY(!gauge.filling());
        QCOMPARE(rig.timers.activeCount(), 0);
        gauge.setDays(15);
        QVERIFY(!gauge.filling());
        gauge.setDays(30);
        QVERIFY(gauge.filling());
        rig.run(16);
        QVERIFY(gauge.shownFraction() > 0.5 && gauge.shownFraction() < 1.0);
        rig.run(1000);
        QCOMPARE(gauge.shownFraction(), 1.0);
        gauge.setDays(3); // hidden meanwhile: it waits, it does not tick
        gauge.hide();
        QCOMPARE(rig.timers.activeCount(), 0);
        gauge.show();
        rig.run(1000);
        QCOMPARE(gauge.shownFraction(), 0.1);
    }

    void badgeGlow_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("glows");
        QTest::newRow("level 4 stays still") << 4 << false;
        QTest::newRow("level 5 breathes") << 5 << true;
        QTest::newRow("level 8 breathes") << 8 << true;
    }
    void badgeGlow()
    {
        QFETCH(int, level);
        QFETCH(bool, glows);
        MotionRig rig;
        SparksLevelBadge badge(sparks::defaultLadder()[level - 1], {.compact = true}, rig.motion());
        badge.show();
        QCOMPARE(badge.animating(), glows);
        rig.run(1000, 33ms);
        QCOMPARE(badge.phase() > 0.2, glows);
        if (glows) {
            QVERIFY(sparks::badgeGlowOpacity(badge.phase()) >= 0.25 && sparks::badgeGlowOpacity(badge.phase()) <= 0.45);
            badge.hide();
            QCOMPARE(rig.timers.activeCount(), 0);
        }
    }

    // Both rooms share one loop of 6 s that repeats; the card with the plan turns its border.
    void roomsAndCardLoop()
    {
        MotionRig rig;
        std::unique_ptr<QWidget> rooms(
            perkPreview(QStringLiteral("sparks_perk_better_hardware"), cardServer(), rig.motion()));
        QWidget *free = rooms->findChild<QWidget *>(QStringLiteral("hardware_free"));
        QWidget *plan = rooms->findChild<QWidget *>(QStringLiteral("hardware_plan"));
        QCOMPARE(free->property("t").toDouble(), 0.0);
        rooms->show();
        rig.run(1500);
        QVERIFY2(std::abs(free->property("t").toDouble() - 0.25) < 0.01, qPrintable(free->property("t").toString()));
        QCOMPARE(plan->property("t"), free->property("t"));
        rig.run(4500 + 800);
        QVERIFY(free->property("t").toDouble() < 0.25); // begun again
        const QImage before = plan->grab().toImage();
        rig.run(300);
        QVERIFY(plan->grab().toImage() != before);
        rooms->hide();
        QCOMPARE(rig.timers.activeCount(), 0);

        std::unique_ptr<QWidget> cards(
            perkPreview(QStringLiteral("sparks_perk_animated_card"), cardServer(), rig.motion()));
        cards->show();
        QCOMPARE(rig.timers.activeCount(), 1); // only the card with the plan moves
        QWidget *planCard = cards->findChild<QWidget *>(QStringLiteral("card_plan"));
        QVERIFY(cards->findChild<QWidget *>(QStringLiteral("card_free")));
        const double start = planCard->property("turn").toDouble();
        rig.run(900);
        QVERIFY2(std::abs(std::fmod(start + 0.25, 1.0) - planCard->property("turn").toDouble()) < 0.01,
                 qPrintable(planCard->property("turn").toString()));
    }
};

VEBRIN_TEST(TestSparksMotion)
#include "sparks_motion_test.moc"
