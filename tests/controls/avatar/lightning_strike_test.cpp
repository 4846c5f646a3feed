// The avatar's lightning strike: which counters play and restart it, its 1400 ms timeline (and
// 350 ms with reduced motion), the shapes' scale with the size, and the view: a layer over the
// window reaching above the avatar while it plays, the avatar hidden under its pop, nothing left
// between plays.
#include <QGraphicsColorizeEffect>
#include <QtTest>

#include "core/cosmetics/avatar_strike.h"
#include "kit/cosmetics/lightning_strike.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;
namespace strike = cosmetics::avatar_strike;

namespace {

// A 420 by 420 window holding one strike view, with time that moves only in step(). The timers and
// the clock value are declared before the window, so the window and the view inside it are
// destroyed first, while what the view was given still exists.
struct Rig
{
    testsupport::ManualTimers timers;
    qint64 now = 5'000'000;
    QWidget window;
    cosmetics::LightningStrike *view = nullptr;

    explicit Rig(int trigger, int size = 60)
    {
        // The clock belongs to the shared test app and the lambda reads this object's `now`, so a
        // Rig must stay where it was built and its destructor must take the clock off again.
        testsupport::app().setClock([this] { return now; });
        window.resize(420, 420);
        auto *avatar = new QWidget;
        // A plain QWidget paints nothing of its own. Filled with this palette colour it becomes a
        // solid square that the pixel comparisons can tell from the window.
        avatar->setAutoFillBackground(true);
        avatar->setFixedSize(size, size);
        QPalette pal = avatar->palette();
        pal.setColor(QPalette::Window, QColor(0x30, 0x60, 0x90));
        avatar->setPalette(pal);
        view = new cosmetics::LightningStrike(avatar, size, trigger, timers, testsupport::app().clock(), &window);
        // Leaves room for the bolt above the avatar: at size 60 the centre is at y 330 and the
        // bolt's top at 330 - 144 = 186, inside the window.
        view->setGeometry(180, 300, size, size);
        window.show();
    }
    // The clock's lambda points into this object and the motion override is global, so both are
    // undone before the next test can meet them.
    ~Rig()
    {
        testsupport::app().setClock({});
        desktop::setReducedMotionForTesting(std::nullopt);
    }
    // Counts over the Rig's whole life, not per play. One full play takes about 88 frames, so
    // several fit under the limit in step().
    int frames = 0;
    // One 16 ms frame; false when no frame was asked for (or after far more frames than a play has).
    bool step()
    {
        // Ends the `while (rig.step())` loops, which would otherwise hang the test if the view
        // kept asking for frames.
        if (++frames > 1000)
            return false;
        // The clock moves before the timer fires, so the frame's handler already reads the new
        // time.
        now += 16;
        return timers.fire(16ms);
    }
    // Frames until t reaches `t` (or the play stops).
    void playTo(double t)
    {
        // t is tested before a step is taken, so a point already reached costs no frame. One frame
        // adds 16 / 1400, about 0.011, which is the most the stop can lie past the wanted point.
        while (view->t() < t && step()) {
        }
    }
    bool layerShown() const { return view->layer() && view->layer()->isVisible(); }
    // The view hides the avatar with a graphics effect and not with hide(), so isVisible() would
    // not show it. An avatar that has an effect of its own also counts as hidden here.
    bool childHidden() const { return view->child()->graphicsEffect() != nullptr; }
};

} // namespace

// The first tests feed exact times and sizes to the timeline and shape functions, without a
// window. Those with a Rig then check that the view follows the same numbers frame by frame.
class TestLightningStrike : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and data row, so the results don't depend on the motion setting of
    // the machine. A test that wants reduced motion sets it again before it triggers a play.
    void init() { desktop::setReducedMotionForTesting(false); }
    void cleanup() { desktop::setReducedMotionForTesting(std::nullopt); }

    // A counter is compared with the last one given, not with the highest so far. After 6, a 4
    // plays nothing but is remembered, so the 5 that follows plays.
    void countersThatPlay()
    {
        strike::Timeline tl(5);
        QVERIFY(!tl.playing()); // the counter it starts with never plays
        QVERIFY(tl.setTrigger(6, false));
        QVERIFY(tl.running());
        QCOMPARE(tl.t(), 0.0);
        tl.advance(700);
        QCOMPARE(tl.t(), 0.5);
        QVERIFY(!tl.setTrigger(6, false)); // the same counter again
        QVERIFY(!tl.setTrigger(4, false)); // a lower one
        QCOMPARE(tl.t(), 0.5);
        QVERIFY(tl.setTrigger(5, false)); // above the previous one, 4
        tl.advance(350);
        QVERIFY(tl.setTrigger(7, false)); // restarts halfway
        QCOMPARE(tl.t(), 0.0);
        // The end is exact: 1399 ms still plays, and the 1400th ends the play with t resting at 1.
        tl.advance(1399);
        QVERIFY(tl.playing());
        tl.advance(1);
        QVERIFY(!tl.playing());
        QCOMPARE(tl.t(), 1.0);
    }

    void reducedMotionPlaysTheEnd()
    {
        // Reduced motion enters the same timeline at 0.42 and covers the remaining 0.58 in 350 ms.
        // Half of that time gives 0.42 + 0.29 = 0.71.
        strike::Timeline tl(0);
        QVERIFY(tl.setTrigger(1, true));
        QCOMPARE(tl.t(), 0.42);
        tl.advance(175);
        QVERIFY(qFuzzyCompare(tl.t(), 0.71));
        tl.advance(175);
        QVERIFY(!tl.playing());
    }

    void stoppedHalfwayRests()
    {
        strike::Timeline tl(0);
        tl.setTrigger(1, false);
        // 560 of 1400 ms is t = 0.4. After stop() further time is ignored; playing() stays true
        // because the play never reached its end, while running() tells that it no longer moves.
        tl.advance(560);
        tl.stop();
        tl.advance(500);
        QCOMPARE(tl.t(), 0.4);
        QVERIFY(tl.playing());
        QVERIFY(!tl.running());
    }

    // The spec's timeline of one play, at its edges.
    void frames_data()
    {
        // Times are in ms of a 1400 ms play. A fade of -1 leaves the fade unchecked, and a pop of
        // -1 asks only for a scale above 1.
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("fork");
        QTest::addColumn<double>("fade");
        QTest::addColumn<double>("pop");
        QTest::addColumn<bool>("flash");
        QTest::addColumn<int>("sparks");
        QTest::newRow("start") << 0.0 << 0.0 << 0.0 << 1.0 << 1.0 << false << 0;
        // The fork starts once 0.4 of the bolt is drawn: 0.4 * 392 = 156.8 ms. From there it grows
        // over the remaining 0.6 and is complete together with the bolt.
        QTest::newRow("the fork starts at 157") << 156.8 << 0.4 << 0.0 << 1.0 << 1.0 << false << 0;
        QTest::newRow("no flash yet at 364")
            << 364.0 << 364 / 392.0 << (364 / 392.0 - 0.4) / 0.6 << 1.0 << 1.0 << false << 0;
        QTest::newRow("the flash starts after 364")
            << 370.0 << 370 / 392.0 << (370 / 392.0 - 0.4) / 0.6 << 1.0 << 1.0 << true << 0;
        QTest::newRow("drawn at 392") << 392.0 << 1.0 << 1.0 << 1.0 << 1.0 << true << 0;
        QTest::newRow("no sparks yet at 420") << 420.0 << 1.0 << 1.0 << 1.0 << -1.0 << true << 0;
        QTest::newRow("sparks from 420") << 434.0 << 1.0 << 1.0 << 1.0 << -1.0 << true << 16;
        QTest::newRow("the largest pop at 630") << 630.0 << 1.0 << 1.0 << 1.0 << 1.12 << true << 16;
        // 805 is midway between 630, where the bolt is still at full strength, and 980, where it
        // is gone.
        QTest::newRow("halfway through the fade") << 805.0 << 1.0 << 1.0 << 0.5 << -1.0 << true << 16;
        QTest::newRow("the pop ends at 868") << 868.0 << 1.0 << 1.0 << -1.0 << 1.0 << true << 16;
        QTest::newRow("faded and no flash at 980") << 980.0 << 1.0 << 1.0 << 0.0 << 1.0 << false << 16;
    }
    void frames()
    {
        QFETCH(double, ms);
        QFETCH(double, draw);
        QFETCH(double, fork);
        QFETCH(double, fade);
        QFETCH(double, pop);
        QFETCH(bool, flash);
        QFETCH(int, sparks);
        // The strike functions take the fraction of the play, not ms: 420 ms becomes 0.3.
        const double t = ms / strike::kPlayMs;
        QVERIFY(qAbs(strike::drawFraction(t) - draw) < 1e-9);
        QVERIFY(qAbs(strike::forkFraction(t) - fork) < 1e-9);
        if (fade >= 0)
            QVERIFY(qAbs(strike::boltFade(t) - fade) < 1e-9);
        if (pop >= 0)
            QVERIFY2(qAbs(strike::popScale(t) - pop) < 1e-9, qPrintable(QString::number(strike::popScale(t))));
        else
            QVERIFY(strike::popScale(t) > 1);
        QCOMPARE(strike::flash(t, 60).has_value(), flash);
        const strike::Shape shape = strike::shapeFor(1, QPointF(100, 100), 60);
        QCOMPARE(strike::sparkStrokes(shape, t, QPointF(100, 100), 60).size(), qsizetype(sparks));
    }

    void sparksFlyOutAndFade()
    {
        const QPointF c(0, 0);
        const strike::Shape shape = strike::shapeFor(3, c, 100);
        // Both moments lie after 0.3, when all the sparks are out, so the two lists have the same
        // length and can be compared index by index.
        const auto early = strike::sparkStrokes(shape, 0.35, c, 100);
        const auto late = strike::sparkStrokes(shape, 0.99, c, 100);
        for (qsizetype i = 0; i < early.size(); ++i) {
            const double reach = std::hypot(late[i].to.x(), late[i].to.y());
            QVERIFY(reach > std::hypot(early[i].to.x(), early[i].to.y()));
            // At size 100 a spark starts at most 45 from the centre and is shorter than 150, so no
            // end lies beyond 195.
            QVERIFY(reach <= 0.45 * 100 + 1.5 * 100 + 1e-9);
            QVERIFY(late[i].opacity < early[i].opacity);
            QVERIFY(late[i].width < early[i].width);
        }
        // The flash lasts from 0.26 to 0.70. 0.22 after its start is halfway, where half of its
        // opacity is left.
        const auto flashAt = strike::flash(0.26 + 0.22, 100);
        QVERIFY(flashAt);
        QCOMPARE(flashAt->radius, 95.0);
        QCOMPARE(flashAt->opacity, 0.5);
    }

    void shapesScaleWithTheSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("above");
        // The bolt starts 2.4 sizes above the centre: 2.4 * 60 = 144.
        QTest::newRow("100") << 100 << 240.0;
        QTest::newRow("60") << 60 << 144.0;
        QTest::newRow("80") << 80 << 192.0;
    }
    void shapesScaleWithTheSize()
    {
        QFETCH(int, size);
        QFETCH(double, above);
        const QPointF c(500, 500);
        const strike::Shape s = strike::shapeFor(6, c, size);
        QCOMPARE(c.y() - s.bolt.front().y(), above);
        QVERIFY(qAbs(s.bolt.front().x() - c.x()) <= 0.4 * size);
        QCOMPARE(s.bolt.back(), c);
        // The bolt has nine points in eight equal steps of height, 18 px each at size 60. Only x
        // varies from play to play, so the bolt always runs downwards.
        for (int i = 1; i <= 7; ++i) {
            QCOMPARE(s.bolt[i].y(), s.bolt.front().y() + (c.y() - s.bolt.front().y()) * i / 8.0);
            QVERIFY(s.bolt[i].y() > s.bolt[i - 1].y());
        }
        QCOMPARE(s.fork[0], s.bolt[3]);
        for (const strike::SparkLine &line : s.sparks) {
            QVERIFY(line.angle >= 0 && line.angle < 2 * M_PI);
            QVERIFY(line.length >= 0.6 && line.length < 1.5);
        }
        QCOMPARE(s.fork[2] - s.fork[0], QPointF(0.55 * size, 0.6 * size));
        // One play draws one bolt; the next play another.
        QCOMPARE(strike::shapeFor(6, c, size).bolt, s.bolt);
        // The counter decides the bolt's form, so a repaint within one play gives the same bolt
        // and the next play a new one.
        QVERIFY(strike::shapeFor(7, c, size).bolt != s.bolt);
    }

    void viewPlaysOnlyForARisingCounter()
    {
        Rig rig(5);
        QVERIFY(!rig.view->playing());
        // At rest the view asks for no frame, so there is no timer to fire.
        QVERIFY(!rig.step());
        QVERIFY(!rig.layerShown());

        rig.view->setTrigger(6);
        QVERIFY(rig.view->playing());
        QVERIFY(rig.layerShown());
        // The layer reaches the bolt's top, 144 px above the centre of a 60 px avatar: outside the
        // avatar's own box.
        const QPoint top = rig.view->mapTo(&rig.window, rig.view->boltTop().toPoint());
        QCOMPARE(rig.view->mapTo(&rig.window, rig.view->centre().toPoint()).y() - top.y(), 144);
        QVERIFY(rig.view->layer()->geometry().contains(top));
        // Taken at t = 0, with the layer already shown but nothing of the bolt drawn, so the later
        // difference is the bolt itself and not the layer's appearance.
        const QImage before = rig.window.grab().toImage();
        rig.playTo(0.2);
        const QImage during = rig.window.grab().toImage();
        // The bolt is drawn above the avatar, where nothing of the avatar is.
        const QRect above = QRect(QPoint(top.x() - 40, top.y()), QPoint(top.x() + 80, rig.view->y() - 1))
                                .intersected(rig.window.rect());
        int changed = 0;
        for (int y = above.top(); y <= above.bottom(); ++y)
            for (int x = above.left(); x <= above.right(); ++x)
                changed += before.pixel(x, y) != during.pixel(x, y) ? 1 : 0;
        QVERIFY2(changed > 100, qPrintable(QString::number(changed)));
        testsupport::saveLive(QStringLiteral("lightning_strike_t20"), &rig.window);

        rig.playTo(0.45);
        QVERIFY(rig.childHidden()); // the popped picture covers it
        testsupport::saveLive(QStringLiteral("lightning_strike_t45"), &rig.window);
        const double halfway = rig.view->t();
        rig.view->setTrigger(6);
        QCOMPARE(rig.view->t(), halfway);
        QVERIFY(rig.step());
        QVERIFY(rig.view->t() > halfway);

        // Back at t = 0 the pop's scale is 1 again, so the avatar itself must show at once and not
        // stay hidden from the play that was cut off.
        rig.view->setTrigger(7); // restarts
        QCOMPARE(rig.view->t(), 0.0);
        QVERIFY(!rig.childHidden());
        int frames = 0;
        while (rig.step())
            ++frames;
        // 1400 / 16 is 87.5 and the integer division gives 87, so 87 to 89 frames leave room for
        // the rounding at both ends.
        QVERIFY2(frames >= 1400 / 16 && frames <= 1400 / 16 + 2, qPrintable(QString::number(frames)));
        QVERIFY(!rig.view->playing());
        QVERIFY(!rig.layerShown());
        QVERIFY(!rig.childHidden());
    }

    void reducedMotionViewEndsIn350Ms()
    {
        desktop::setReducedMotionForTesting(true);
        Rig rig(0, 100);
        rig.view->setTrigger(1);
        // 0.42 is 588 ms on the full timeline, between the bolt's completion at 392 and the pop's
        // end at 868, so the avatar is covered from the very first frame.
        QCOMPARE(rig.view->t(), 0.42);
        QVERIFY(rig.childHidden()); // the pop is under way
        int frames = 0;
        while (rig.step())
            ++frames;
        QVERIFY2(frames >= 350 / 16 && frames <= 350 / 16 + 2, qPrintable(QString::number(frames)));
        QVERIFY(!rig.layerShown());
    }

    // An avatar with room for a hat above it: the strike lands on the avatar, not the room's middle.
    void landsOnTheAvatarBox()
    {
        Rig rig(0);
        rig.view->setAvatarBox(QRectF(0, 20, 60, 40));
        // The box's centre is 20 + 40 / 2 = 40 down, while the middle of the 60 px view would be
        // 30.
        QCOMPARE(rig.view->centre(), QPointF(30, 40));
        const QImage before = rig.window.grab().toImage();
        rig.view->setTrigger(1);
        rig.playTo(0.45);
        const QImage during = rig.window.grab().toImage();
        const QPoint centre = rig.view->mapTo(&rig.window, QPoint(30, 40));
        QVERIFY(before.pixel(centre) != during.pixel(centre)); // the flash is on it
        // The bolt's height still follows the size of 60 (2.4 * 60 = 144) and not the 40 px height
        // of the box.
        QCOMPARE(rig.view->mapTo(&rig.window, rig.view->boltTop().toPoint()).y(), centre.y() - 144);
    }

    void anAvatarsOwnEffectIsKept()
    {
        Rig rig(0);
        auto *own = new QGraphicsColorizeEffect;
        rig.view->child()->setGraphicsEffect(own);
        // A widget holds one graphics effect and deletes the old one when another is set. The
        // guarded pointer turns null if the view replaced this one during the play.
        QPointer<QGraphicsEffect> guard(own);
        rig.view->setTrigger(1);
        while (rig.step()) {
        }
        QVERIFY(guard);
        QCOMPARE(rig.view->child()->graphicsEffect(), own);
    }

    void stoppedViewKeepsItsFrame()
    {
        Rig rig(0);
        rig.view->setTrigger(1);
        rig.playTo(0.5);
        rig.view->stop();
        // No frame is asked for any more, yet the layer stays up, because the play was halted and
        // not ended.
        QVERIFY(!rig.step());
        QVERIFY(rig.view->playing());
        QVERIFY(rig.layerShown());
    }
};

VEBRIN_TEST(TestLightningStrike)
#include "lightning_strike_test.moc"
