// The pet's animations: one timer, armed for the next frame change only; none while hidden,
// minimised or (the egg) under reduced motion; a trick's done call once, at 8/12 s.
#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "core/context/app_context.h"
#include "kit/desktop/reduced_motion.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/pets/pet_sprite.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

// Time stands still unless a test moves it: m_now is the application's clock and ManualTimers
// holds the pending timers, so a test first advances m_now, then fires the timer by hand, then
// calls settle() before it looks at the widget.
class TestPetAnimation : public QObject
{
    Q_OBJECT

    qint64 m_now = 1'000'000;

    // One pass may post further events, so a single processEvents() could leave the animation half
    // resumed; checks on the timer count come after this call.
    void settle()
    {
        // Shows and paints hand their resume on through the event queue.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_now = 1'000'000;
        // The lambda reads m_now through this at each call, so a test can move time by plain
        // assignment. It also ties the application to this object, which is why cleanup() replaces
        // the clock.
        testsupport::app().setClock([this] { return m_now; });
        installPetPictures(testsupport::app());
        desktop::setReducedMotionForTesting(false);
    }
    void cleanup()
    {
        testsupport::app().setClock({});
        // An empty value drops the forced setting, so a choice made by one test doesn't reach the
        // next.
        desktop::setReducedMotionForTesting(std::nullopt);
    }

    // Walks one eight-frame run at 12 frames a second: on time, late, finished, then restarted
    // with another trick.
    void armsOnlyForTheNextFrame()
    {
        // Declared before the animation is built so that its timers are recorded here. The window
        // comes after timers and done, so it is destroyed first, while both are still alive.
        testsupport::ManualTimers timers;
        int done = 0;
        QWidget window;
        auto *anim = new PetAnimation(
            testsupport::app(), PetCoat::ginger, QStringLiteral("spin"), 120, [&done] { ++done; }, {}, 12, &window);
        QCOMPARE(timers.activeCount(), 0); // not on show yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QCOMPARE(timers.activeCount(), 1);
        QCOMPARE(timers.started().back(), 84ms); // frame 1 begins at 1000/12 ms, rounded up

        m_now += 84;
        QVERIFY(timers.fireNext());
        settle();
        QCOMPARE(anim->clock().frame(), 1);
        QCOMPARE(anim->cell(), PetCell::trick(QStringLiteral("spin"), 1));
        QCOMPARE(timers.activeCount(), 1);
        // Frame 2 begins at 2000/12 = 166.7 ms, rounded up to 167, and 84 ms have passed, which
        // leaves 83. The wait is counted from the start of the run, so rounding doesn't add up
        // over the frames.
        QCOMPARE(timers.started().back(), 83ms); // frame 2 at 167 ms

        // A late timer (a busy machine) skips to the frame of now and arms for the one after.
        m_now += 83 + 200;
        QVERIFY(timers.fireNext());
        settle();
        // Now 367 ms into the run: 367 * 12 / 1000 = 4.4, so frame 4. Frame 5 begins at 417 ms,
        // hence the 50 ms wait below.
        QCOMPARE(anim->clock().frame(), 4);
        QCOMPARE(timers.activeCount(), 1);
        QCOMPARE(timers.started().back(), 50ms);

        // Past frame 7 (8/12 s after the start): done, once, and no further timer.
        m_now = 1'000'000 + 667;
        // Ends when no timer is left to fire; an animation that kept arming after its last frame
        // would never let this loop finish.
        while (timers.fireNext())
            settle();
        QCOMPARE(done, 1);
        QVERIFY(anim->clock().done());
        QCOMPARE(timers.activeCount(), 0);
        settle();
        QCOMPARE(done, 1);

        // Another trick plays again from frame 0.
        anim->setTrick(QStringLiteral("purr"));
        settle();
        // The clock still stands at 667 ms, the end of the first run, so frame 0 shows that the
        // new trick counts from its own start.
        QCOMPARE(anim->clock().frame(), 0);
        QCOMPARE(anim->cell(), PetCell::trick(QStringLiteral("purr"), 0));
        QCOMPARE(timers.activeCount(), 1);
    }

    // Covers two separate causes: the animation itself being hidden, and its window being
    // minimised while the animation was not hidden by a call.
    void noTimerWhileHiddenOrMinimised()
    {
        testsupport::ManualTimers timers;
        QWidget window;
        auto *anim =
            new PetAnimation(testsupport::app(), PetCoat::cream, QStringLiteral("dance"), 80, {}, {}, 12, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QCOMPARE(timers.activeCount(), 1);

        anim->hide();
        settle();
        QCOMPARE(timers.activeCount(), 0);
        QVERIFY(!timers.fireNext());
        anim->show();
        settle();
        QCOMPARE(timers.activeCount(), 1);

        window.showMinimized();
        settle();
        // The window system may report the new state late, so this waits for it before the timer
        // count is checked.
        QTRY_VERIFY(window.isMinimized());
        settle();
        QCOMPARE(timers.activeCount(), 0);
        QVERIFY(!anim->clock().mayRun());
    }

    // A name without a sheet row must end in the empty cell and no timer, and not in an exception
    // out of the constructor.
    void unknownTrickDrawsNothing()
    {
        testsupport::ManualTimers timers;
        QWidget window;
        auto *anim =
            new PetAnimation(testsupport::app(), PetCoat::ginger, QStringLiteral("joke"), 80, {}, {}, 12, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QCOMPARE(anim->cell(), PetCell{});
        QCOMPARE(timers.activeCount(), 0);
        const QImage shot = anim->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Samples every fourth pixel. A pixel passes if it is transparent or equals the top left
        // corner, so a plain background is accepted but a drawn picture is not.
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                QVERIFY(qAlpha(shot.pixel(x, y)) == 0 || shot.pixel(x, y) == shot.pixel(0, 0));
    }

    void spriteHitsOnlyTheKitten()
    {
        struct Below : QWidget
        {
            int presses = 0;
            // Qt offers a mouse press to the parent when the child ignores it, so this counts the
            // presses that the hit area let through.
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        } below;
        below.resize(200, 200);
        auto *hit = new PetSpriteHit(new PetSprite(testsupport::app(), PetCoat::ginger, PetCell::sit(), 100), &below);
        hit->setGeometry(0, 0, 100, 100);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        QSignalSpy clicks(hit, &PetSpriteHit::clicked);
        // The hit rectangle checked below spans x from 22 to 78 for a 100 px sprite: 10 falls
        // outside it and goes to the parent, 50 falls inside and becomes a click.
        QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(10, 50)); // 10 % of the width: the margin
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(below.presses, 1);
        QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(below.presses, 1);
        QCOMPARE(petSpriteHitRect(QSizeF(100, 100)), QRectF(22, 18, 56, 79));
    }

    // The last column is the expected number of armed timers; any one of the three conditions is
    // enough to bring it to 0.
    void eggLoopsUnlessDimmedOrStill_data()
    {
        QTest::addColumn<bool>("dimmed");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<int>("timers");
        QTest::newRow("plays") << false << true << false << 1;
        QTest::newRow("dimmed") << true << true << false << 0;
        QTest::newRow("not animated") << false << false << false << 0;
        QTest::newRow("reduced motion") << false << true << true << 0;
    }
    void eggLoopsUnlessDimmedOrStill()
    {
        QFETCH(bool, dimmed);
        QFETCH(bool, animate);
        QFETCH(bool, reduced);
        QFETCH(int, timers);
        // Set before the egg is built, so its first decision to play already sees the value.
        desktop::setReducedMotionForTesting(reduced);
        testsupport::ManualTimers manual;
        QWidget window;
        auto *egg = new PetEggImage(testsupport::app(), PetEggStage::wobble, 100, dimmed, animate, {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QCOMPARE(manual.activeCount(), timers);
        QCOMPARE(egg->plays(), timers == 1);
        if (timers == 0) {
            QCOMPARE(egg->cell(), PetCell::egg(PetEggStage::wobble, 0));
            return;
        }
        // The loop wraps after frame 7: at 700 ms the frame is 8 mod 8 = 0 again, at 750 ms 1.
        m_now += 750;
        QVERIFY(manual.fireNext());
        settle();
        QCOMPARE(egg->cell(), PetCell::egg(PetEggStage::wobble, 1));
        // Asking for reduced motion stops it on frame 0 at the next update.
        desktop::setReducedMotionForTesting(true);
        // These are the same dimmed and animate values as in the "plays" row, so reduced motion
        // alone accounts for the stop.
        egg->setState(PetEggStage::crack, false, true);
        settle();
        QCOMPARE(manual.activeCount(), 0);
        QCOMPARE(egg->cell(), PetCell::egg(PetEggStage::crack, 0));
    }
};

VEBRIN_TEST(TestPetAnimation)
#include "pet_animation_test.moc"
